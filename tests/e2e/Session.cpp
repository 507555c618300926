/*
 * Runs the desktop as a child process on a boot volume of the test's own and drives it through
 * separate runs of lumictl and other programs. SetUp has to come first, since it fixes the
 * volume's path and the command line that StartDesktop uses. StartDesktop keeps a pointer to the
 * running child, and the methods that end it pass the wait status through Ended, which clears that
 * pointer. Standard error goes to files in the test's folder, read back as text when asked for.
 */
#include "Session.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

void Session::SetUp()
{
    ProcessTest::SetUp();
    boot = dir + "/boot";
    // Shown nowhere, wherever the tests run (a later --presenter in the flags wins).
    desktopCommand = {DESKTOP_PROGRAM, "--boot",      boot,      "--install",
                      CLOCK_IMAGE,     "--presenter", "headless"};
}

void Session::TearDown()
{
    // Still set only when the test did not end the desktop itself, for instance after a failed
    // assertion. The exit status is not looked at here.
    if (fDesktop != nullptr)
        fDesktop->Stop(SIGTERM);
    fDesktop = nullptr;
    ProcessTest::TearDown();
}

bool Session::StartDesktop(const std::vector<std::string>& flags,
                           const std::vector<std::string>& environment)
{
    std::vector<std::string> argv = desktopCommand;
    argv.insert(argv.end(), flags.begin(), flags.end());
    ChildOptions options;
    options.environment = environment;
    options.environment.push_back("LUMITICK_BOOT=" + boot);
    options.captureOutput = true;
    options.errorFile = dir + "/desktop.err";
    fDesktop = &Start(argv, options);
    // The desktop says "ready" once its socket answers; reading waits until then (or until it
    // exits and the pipe ends).
    std::string said;
    const bool ready = fDesktop->ReadUntil("lumitick-desktop: ready\n", &said);
    fDesktop->CloseOutput();
    return ready;
}

int Session::Ended(int waitStatus)
{
    // Cleared so that TearDown does not stop the same child again and a second StopDesktop returns
    // -1. The callers wait for the child before they get here, so its errors are written by the
    // time the file is read.
    fDesktop = nullptr;
    desktopErrors = ReadText(dir + "/desktop.err");
    return ExitCode(waitStatus);
}

int Session::StopDesktop()
{
    if (fDesktop == nullptr)
        return -1;
    EXPECT_EQ(Lumictl({"quit"}).status, 0);
    return Ended(fDesktop->Wait());
}

int Session::WaitForEnd()
{
    if (fDesktop == nullptr)
        return -1;
    return Ended(fDesktop->Wait());
}

int Session::Terminate()
{
    return StopWith(SIGTERM);
}

int Session::StopWith(int signal)
{
    if (fDesktop == nullptr)
        return -1;
    return Ended(fDesktop->Stop(signal));
}

int Session::WaitForDesktop()
{
    if (fDesktop == nullptr)
        return -1;
    return Ended(fDesktop->Wait());
}

bool Session::DesktopAnswers(double seconds)
{
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // lumictl says 3 while no desktop answers on the volume.
    while (Lumictl({"count-items"}).status == 3) {
        // Looked at only after a try that ended with 3, so even a bound of 0 asks once. A status
        // other than 3, a failure included, counts as an answer.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string Session::DesktopMaps() const
{
    if (fDesktop == nullptr)
        return "";
    return ReadText("/proc/" + std::to_string(fDesktop->Pid()) + "/maps");
}

Session::Result Session::Run(const std::vector<std::string>& argv)
{
    ChildOptions options;
    options.environment = {"LUMITICK_BOOT=" + boot};
    options.errorFile = dir + "/tools.err";
    return ProcessTest::Run(argv, options);
}

Session::Result Session::Lumictl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {LUMICTL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

std::string Session::ToolErrors() const
{
    return ReadText(dir + "/tools.err");
}

int Session::ItemCount()
{
    const Result result = Lumictl({"count-items"});
    // atoi stops at the newline, so "1\n" gives 1. The -1 tells a failed request from an empty
    // tray, which gives 0.
    return result.status == 0 ? std::atoi(result.out.c_str()) : -1;
}
