/*
 * Finds and launches applications by signature. A process-wide table, guarded by one mutex, maps
 * each registered signature to a boot path and a launcher; FindApp and Launch ask it first and
 * turn to the installed applications only when it has no entry. Launch hands the outcome to a
 * helper that reports failures on standard error and passes the status through. Launchers are
 * copied out of the table and run without its lock.
 */
#include <Roster.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <Entry.h>
#include <Message.h>

#include "app/AppRegistry.h"
#include "app/InstalledApps.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

struct App {
    std::string bootPath;
    AppLauncher launcher;
    int32 launches = 0;
};

struct Registry {
    std::mutex lock;
    std::map<std::string, App> apps;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry; // lives until exit: launchers may run late
    return *registry;
}

} // namespace

// The path must begin with "/boot/": rfind with position 0 matches only at the start, so
// "/boot/apps/X" passes while "/boot" and "/data/boot/X" are refused. Registering a signature
// again replaces its entry, launch count included. An empty launcher is accepted here and refused
// at launch.
status_t AppRegistry::Register(const char* signature, const char* bootPath, AppLauncher launcher)
{
    if (signature == NULL || signature[0] == '\0' || bootPath == NULL ||
        std::string(bootPath).rfind("/boot/", 0) != 0)
        return B_BAD_VALUE;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.apps[signature] = App{bootPath, std::move(launcher), 0};
    return B_OK;
}

void AppRegistry::Unregister(const char* signature)
{
    if (signature == NULL)
        return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.apps.erase(signature);
}

void AppRegistry::Clear()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.apps.clear();
}

// Both outputs are optional and stay untouched when nothing is found. They are copied under the
// lock, so the caller's copies outlast a later Unregister or Clear.
bool AppRegistry::Find(const char* signature, std::string* bootPath, AppLauncher* launcher)
{
    if (signature == NULL)
        return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto it = registry.apps.find(signature);
    if (it == registry.apps.end())
        return false;
    if (bootPath != NULL)
        *bootPath = it->second.bootPath;
    if (launcher != NULL)
        *launcher = it->second.launcher;
    return true;
}

int32 AppRegistry::LaunchCount(const char* signature)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // The keys are std::string, which must not be built from NULL, so a NULL signature goes
    // straight to the "not found" result and counts as 0.
    auto it = signature != NULL ? registry.apps.find(signature) : registry.apps.end();
    return it == registry.apps.end() ? 0 : it->second.launches;
}

// The signature must not be NULL. The entry may have been unregistered while its launcher ran;
// then nothing is counted.
void AppRegistry::NoteLaunched(const char* signature)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto it = registry.apps.find(signature);
    if (it != registry.apps.end())
        it->second.launches++;
}

} // namespace platform

namespace {
const BRoster kRoster;
} // namespace

// The address of a static object is a constant, so this pointer is set before any dynamic
// initializer runs.
const BRoster* be_roster = &kRoster;

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

status_t BRoster::FindApp(const char* signature, entry_ref* app) const
{
    if (signature == NULL || app == NULL)
        return B_BAD_VALUE;
    std::string path;
    platform::InstalledApp installed;
    // A registered application hides an installed one with the same signature, in the same order
    // as LaunchSignature looks them up.
    if (platform::AppRegistry::Find(signature, &path, NULL))
        return get_ref_for_path(path.c_str(), app);
    if (platform::FindInstalledApp(signature, &installed))
        return get_ref_for_path(installed.bootPath.c_str(), app);
    return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

namespace {

// What a launch that found nothing or could not start says, in one line on standard error as
// the desktop's other refusals do: whoever chose the menu item sees no window and no reason.
status_t SayWhyNotLaunched(const char* signature, status_t status)
{
    if (status != B_OK) {
        std::string shown;
        // Control characters become '?', so a signature with a newline still gives a single line,
        // and at most 255 bytes are shown. The unsigned cast lets bytes from 0x80 up through: as a
        // signed char, 0xC3 would be negative and so count as below 0x20.
        for (const char* c = signature; *c != '\0' && shown.size() < 255; c++)
            shown += static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f ? '?' : *c;
        fprintf(stderr, "%s: cannot launch %s: %s\n", program_invocation_short_name, shown.c_str(),
                platform::DescribeStatus(status).c_str());
    }
    return status;
}

// Finds the application of the signature and starts it.
status_t LaunchSignature(const char* signature, BMessage* initialMessage, team_id* team)
{
    platform::AppLauncher launcher;
    platform::InstalledApp installed;
    if (!platform::AppRegistry::Find(signature, NULL, &launcher)) {
        // Installed on the boot volume: its command, if it has one, runs as a process of its
        // own; without one, the image runs in this process.
        if (!platform::FindInstalledApp(signature, &installed))
            return B_LAUNCH_FAILED_APP_NOT_FOUND;
        if (installed.command.empty())
            return platform::LaunchAppImage(installed.bootPath, initialMessage, team);
        return platform::StartCommand(installed.command, team);
    }
    if (!launcher)
        return B_LAUNCH_FAILED_EXECUTABLE;
    team_id started = -1;
    // The registry lock is not held here, so a launcher may itself register, find or launch
    // applications; the mutex is not recursive.
    const status_t status = launcher(initialMessage, &started);
    if (status != B_OK)
        return status;
    // Only a successful start through a registered launcher is counted; the installed commands and
    // images above return before this.
    platform::AppRegistry::NoteLaunched(signature);
    if (team != NULL)
        *team = started;
    return B_OK;
}

} // namespace

status_t BRoster::Launch(const char* signature, BMessage* initialMessage, team_id* team) const
{
    // The check has to come before SayWhyNotLaunched, which reads the signature without testing
    // it.
    if (signature == NULL)
        return B_BAD_VALUE;
    return SayWhyNotLaunched(signature, LaunchSignature(signature, initialMessage, team));
}
