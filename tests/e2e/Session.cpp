#include "Session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

// Spawns argv with stdout into a pipe (returned in *out) and stderr into a file.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& boot, int* out,
            const std::string& errorFile, const std::vector<std::string>& extraEnvironment = {})
{
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    std::vector<std::string> environment;
    std::vector<std::string> own = extraEnvironment;
    own.push_back("LUMITICK_BOOT=" + boot);
    // Ours replace the inherited ones of the same name.
    const auto ours = [&own](const std::string& variable) {
        for (const std::string& mine : own)
            if (variable.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0)
                return true;
        return false;
    };
    for (char** variable = environ; *variable != nullptr; variable++)
        if (!ours(*variable))
            environment.push_back(*variable);
    environment.insert(environment.end(), own.begin(), own.end());
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& arg : copy)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    *out = pipes[0];
    return pid;
}

int ExitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

void Session::SetUp()
{
    char pattern[] = "/tmp/lumitick-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    boot = dir + "/boot";
    // Shown nowhere, wherever the tests run (a later --presenter in the flags wins).
    desktopCommand = {DESKTOP_PROGRAM, "--boot",      boot,      "--install",
                      CLOCK_IMAGE,     "--presenter", "headless"};
}

void Session::TearDown()
{
    if (fDesktop > 0) {
        kill(fDesktop, SIGTERM);
        ExitStatus(fDesktop);
    }
    std::filesystem::remove_all(dir);
}

bool Session::StartDesktop(const std::vector<std::string>& flags,
                           const std::vector<std::string>& environment)
{
    int out = -1;
    std::vector<std::string> argv = desktopCommand;
    argv.insert(argv.end(), flags.begin(), flags.end());
    fDesktop = Spawn(argv, boot, &out, dir + "/desktop.err", environment);
    if (fDesktop < 0)
        return false;
    // The desktop says "ready" once its socket answers; reading blocks until then (or until it
    // exits and the pipe ends).
    std::string said;
    char c;
    while (said.find("desktop: ready\n") == std::string::npos && read(out, &c, 1) == 1)
        said += c;
    close(out);
    return said.find("desktop: ready\n") != std::string::npos;
}

int Session::StopDesktop()
{
    if (fDesktop < 0)
        return -1;
    EXPECT_EQ(Lumictl({"quit"}).status, 0);
    const int status = ExitStatus(fDesktop);
    fDesktop = -1;
    std::ifstream errors(dir + "/desktop.err");
    desktopErrors = std::string(std::istreambuf_iterator<char>(errors), {});
    return status;
}

int Session::Terminate()
{
    if (fDesktop < 0)
        return -1;
    kill(fDesktop, SIGTERM);
    const int status = ExitStatus(fDesktop);
    fDesktop = -1;
    return status;
}

bool Session::DesktopAnswers(double seconds)
{
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // lumictl says 3 while no desktop answers on the volume.
    while (Lumictl({"count-items"}).status == 3) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string Session::DesktopMaps() const
{
    if (fDesktop < 0)
        return "";
    std::ifstream maps("/proc/" + std::to_string(fDesktop) + "/maps");
    return std::string(std::istreambuf_iterator<char>(maps), {});
}

Session::Result Session::Run(const std::vector<std::string>& argv)
{
    Result result;
    int out = -1;
    const pid_t pid = Spawn(argv, boot, &out, dir + "/tools.err");
    if (pid < 0)
        return result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out, buffer, sizeof(buffer))) > 0)
        result.out.append(buffer, static_cast<size_t>(got));
    close(out);
    result.status = ExitStatus(pid);
    return result;
}

Session::Result Session::Lumictl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {LUMICTL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

std::string Session::ToolErrors() const
{
    std::ifstream errors(dir + "/tools.err");
    return std::string(std::istreambuf_iterator<char>(errors), {});
}

int Session::ItemCount()
{
    const Result result = Lumictl({"count-items"});
    return result.status == 0 ? std::atoi(result.out.c_str()) : -1;
}
