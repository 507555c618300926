// Outside programs for end-to-end tests: start one with its own environment, run one for its
// output, and poll (with a bound) while one catches up. Every helper is header-only and small.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// Whether `name` is a program on the PATH.
inline bool HaveProgram(const char* name)
{
    return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
inline std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asks `done` again and again until it holds or about `seconds` have passed: for an outside
// program (an X server, a terminal) that catches up in its own time. Whether it held.
inline bool PollUntil(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A started program, killed (SIGKILL) when it is still running at the end.
class Child {
public:
    // argv[0] is the program; `environment` entries ("NAME=value") are added. `outFd`, when not
    // negative, becomes the child's descriptor `outFdInChild`. Its standard error goes to
    // `errorFile` when one is named.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
          int outFd = -1, int outFdInChild = -1, const std::string& errorFile = "")
    {
        fPid = fork();
        if (fPid == 0) {
            for (const std::string& e : environment)
                putenv(const_cast<char*>(e.c_str()));
            if (outFd >= 0 && outFd != outFdInChild)
                dup2(outFd, outFdInChild);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            if (!errorFile.empty()) {
                const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (error >= 0)
                    dup2(error, 2);
            }
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child()
    {
        if (fPid > 0 && !fDone) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return fPid; }
    // Whether it has not ended yet (it is not reaped here).
    bool Running() const
    {
        siginfo_t info = {};
        return !fDone &&
               waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    void Signal(int signal) const { kill(fPid, signal); }
    // The wait status once it ended within the bound; -1 if it did not.
    int Wait(double seconds = 20)
    {
        int status = -1;
        const bool ended = PollUntil(
            [&] {
                const pid_t got = waitpid(fPid, &status, WNOHANG);
                return got == fPid;
            },
            seconds);
        fDone = ended;
        return ended ? status : -1;
    }

private:
    pid_t fPid = -1;
    bool fDone = false;
};

} // namespace e2e
