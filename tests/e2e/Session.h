// A desktop session on a fresh boot volume, driven from outside as a user would: the desktop as
// a child process, and `lumitick` and `lumictl` run against it. Their sanitizer reports fail the
// test (ProcessTest).
#pragma once

#include <string>
#include <vector>

#include "ProcessTest.h"

class Session : public ProcessTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the desktop (with the clock's image installed, and `flags` after that) and returns
    // once its control socket answers; false when it exited first. `environment` entries
    // ("NAME=value") are added to the desktop's.
    bool StartDesktop(const std::vector<std::string>& flags = {},
                      const std::vector<std::string>& environment = {});
    // Asks the running desktop to quit and returns its exit status.
    int StopDesktop();
    // Stops it with SIGTERM instead and returns its exit status.
    int Terminate();
    // Waits for a desktop that ends by itself and returns its exit status.
    int WaitForEnd();

    using Result = RunResult;
    // Whether a desktop answers on this session's volume within the bound: for one that was
    // started elsewhere (in a terminal).
    bool DesktopAnswers(double seconds = 60);
    // Runs a program to its end with LUMITICK_BOOT set to this session's volume.
    Result Run(const std::vector<std::string>& argv);
    Result Lumictl(const std::vector<std::string>& args);
    int ItemCount();
    // What lumitick and lumictl wrote on standard error so far.
    std::string ToolErrors() const;
    // The files the running desktop has mapped (its /proc maps), "" when none runs.
    std::string DesktopMaps() const;

    std::string boot;          // the boot volume inside `dir`
    std::string desktopErrors; // the desktop's standard error so far (after StopDesktop)
    // How StartDesktop starts it: the build's desktop with the build's clock image by default.
    std::vector<std::string> desktopCommand;

private:
    // The desktop's end: its exit status, its standard error read.
    int Ended(int waitStatus);

    ChildProcess* fDesktop = nullptr;
};
