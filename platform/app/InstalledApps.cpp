#include "app/InstalledApps.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <Message.h>
#include <image.h>

#include "storage/BootVolume.h"
#include "support/ErrorTexts.h"

extern char** environ;

namespace platform {

namespace {

// Far more than any number of applications needs; a bigger file is damaged.
constexpr size_t kMaxFile = 4 * 1024 * 1024;

// The file is small; it is read whole on every lookup so that an install by another process
// shows at once. B_OK with an empty message when there is none or it is damaged; the error when
// something is there that cannot be read (no regular file, not this user's to read), which is
// then never written over.
status_t ReadAll(BMessage* apps)
{
    BootFileContent content;
    const status_t status = ReadBootFile(kInstalledAppsPath, kMaxFile, &content);
    if (status == B_ENTRY_NOT_FOUND)
        return B_OK;
    // What is wrong with it is said once per process: every lookup reads it again.
    static std::atomic<bool> sSaid{false};
    std::string why;
    if (status != B_OK)
        why = content.kind[0] != '\0' ? std::string("is a ") + content.kind + ", not a file"
                                      : "cannot be read: " + DescribeStatus(status);
    else if (content.size > content.bytes.size())
        why = "is damaged (bigger than " + std::to_string(kMaxFile) + " bytes)";
    else if (apps->Unflatten(content.bytes.data(), static_cast<ssize_t>(content.bytes.size())) !=
             B_OK)
        why = "is damaged (it holds no message)";
    if (why.empty())
        return B_OK;
    if (!sSaid.exchange(true)) {
        std::string host;
        HostPathFor(kInstalledAppsPath, &host, false);
        fprintf(stderr,
                "%s: the roster's registry %s %s; the applications it named are not known "
                "until they are installed again\n",
                program_invocation_short_name, host.c_str(), why.c_str());
    }
    apps->MakeEmpty();
    return status;
}

} // namespace

status_t RecordInstalledApp(const InstalledApp& app)
{
    if (app.signature.empty() || app.bootPath.rfind("/boot/", 0) != 0)
        return B_BAD_VALUE;
    BMessage old;
    BMessage apps;
    const status_t read = ReadAll(&old);
    if (read != B_OK)
        return read;
    BMessage entry;
    for (int32 i = 0; old.FindMessage("app", i, &entry) == B_OK; i++) {
        const char* signature = NULL;
        if (entry.FindString("signature", &signature) == B_OK && app.signature != signature)
            apps.AddMessage("app", &entry);
    }
    entry.MakeEmpty();
    entry.AddString("signature", app.signature.c_str());
    entry.AddString("path", app.bootPath.c_str());
    if (!app.command.empty())
        entry.AddString("command", app.command.c_str());
    apps.AddMessage("app", &entry);

    std::vector<char> bytes(static_cast<size_t>(apps.FlattenedSize()));
    const status_t status = apps.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    if (status != B_OK)
        return status;
    return ReplaceBootFile(kInstalledAppsPath, bytes.data(), bytes.size());
}

bool FindInstalledApp(const char* signature, InstalledApp* app)
{
    if (signature == NULL)
        return false;
    BMessage apps;
    if (ReadAll(&apps) != B_OK)
        return false;
    BMessage entry;
    for (int32 i = 0; apps.FindMessage("app", i, &entry) == B_OK; i++) {
        const char* found = NULL;
        const char* path = NULL;
        if (entry.FindString("signature", &found) != B_OK || strcmp(found, signature) != 0 ||
            entry.FindString("path", &path) != B_OK)
            continue;
        if (app != NULL) {
            app->signature = found;
            app->bootPath = path;
            const char* command = NULL;
            app->command = entry.FindString("command", &command) == B_OK ? command : "";
        }
        return true;
    }
    return false;
}

namespace {

// Spawns the host program `command` in this process's boot volume (LUMITICK_BOOT names it).
status_t Spawn(const std::string& command, pid_t* pid)
{
    if (command.empty() || command[0] != '/')
        return B_LAUNCH_FAILED_EXECUTABLE;
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != NULL; variable++) {
        if (strncmp(*variable, "LUMITICK_BOOT=", 14) != 0)
            environment.push_back(*variable);
    }
    environment.push_back("LUMITICK_BOOT=" + BootVolumeRoot());
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(NULL);
    std::string program = command;
    char* argv[] = {program.data(), NULL};
    // The program starts with no signal blocked, whatever the launching thread blocks (the
    // desktop's threads leave its interrupts to one thread of its own).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int spawned = posix_spawn(pid, program.c_str(), NULL, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? B_OK : B_LAUNCH_FAILED_EXECUTABLE;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

status_t StartCommand(const std::string& command, team_id* team)
{
    pid_t pid = -1;
    const status_t status = Spawn(command, &pid);
    if (status != B_OK)
        return status;
    // Its end is collected by a thread of its own, which waits for this one child alone: the
    // program's other children keep their statuses for whoever waits for them.
    try {
        std::thread([pid] { WaitFor(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until this process ends.
    }
    if (team != NULL)
        *team = static_cast<team_id>(pid);
    return B_OK;
}

status_t RunCommand(const std::string& command, int* exitStatus)
{
    pid_t pid = -1;
    const status_t status = Spawn(command, &pid);
    if (status != B_OK)
        return status;
    *exitStatus = WaitFor(pid);
    return B_OK;
}

status_t LaunchAppImage(const std::string& bootPath, const BMessage* initialMessage, team_id* team)
{
    using Entry = status_t (*)(const BMessage*);
    static std::mutex lock;
    static std::map<std::string, Entry> entries; // the images loaded so far, by boot path
    Entry entry = NULL;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = entries.find(bootPath);
        if (found == entries.end()) {
            const image_id image = load_add_on(bootPath.c_str());
            void* symbol = NULL;
            if (image < 0)
                return B_LAUNCH_FAILED_EXECUTABLE;
            if (get_image_symbol(image, kAppImageEntry, B_SYMBOL_TYPE_TEXT, &symbol) != B_OK) {
                unload_add_on(image);
                return B_LAUNCH_FAILED_EXECUTABLE;
            }
            found = entries.emplace(bootPath, reinterpret_cast<Entry>(symbol)).first;
        }
        entry = found->second;
    }
    // The entry may take its time and start windows: called without the lock.
    BMessage copy;
    if (initialMessage != NULL)
        copy = *initialMessage;
    const status_t status = entry(initialMessage != NULL ? &copy : NULL);
    if (status == B_OK && team != NULL)
        *team = static_cast<team_id>(getpid());
    return status;
}

} // namespace platform
