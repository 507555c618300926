// Outside programs for end-to-end tests (an X server, a terminal, their tools): start one with
// its own environment, run one for its output, read what one wrote, and poll (with a bound)
// while one catches up. They start through ChildProcess, as every program a test starts.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace e2e {

// Whether `name` is a program on the PATH.
inline bool HaveProgram(const char* name)
{
    return ::HaveProgram(name);
}

// A started program, in the form these tests write it: the environment, a descriptor the child
// gets (`outFd` as `outFdInChild`) and the file for its standard error as arguments. It is a
// ChildProcess, and so gets the sanitizer logs of the ProcessTest that runs.
class Child : public ChildProcess {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
          int outFd = -1, int outFdInChild = -1, const std::string& errorFile = "")
        : ChildProcess(argv, Options(environment, outFd, outFdInChild, errorFile))
    {
    }

private:
    static ChildOptions Options(const std::vector<std::string>& environment, int outFd,
                                int outFdInChild, const std::string& errorFile)
    {
        ChildOptions options;
        options.environment = environment;
        options.passFd = outFd;
        options.passFdAs = outFdInChild;
        options.errorFile = errorFile;
        return options;
    }
};

// The standard output of a shell command.
inline std::string Output(const std::string& command)
{
    return ShellOutput(command);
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

} // namespace e2e
