// The fixture of tests that start programs: a fresh folder for the test (`dir`), the programs it
// starts ended with it, and their sanitizer reports read: any report fails the test, with the
// report in the failure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SanitizerLogs.h"

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Ends the programs still running (the last started first; SIGTERM, then SIGKILL after 10
    // seconds), fails on their sanitizer reports and removes `dir`.
    void TearDown() override;

    // Starts a program that runs beside the test; it lives until the test ends it or ends.
    ChildProcess& Start(const std::vector<std::string>& argv, const ChildOptions& options = {});
    // Runs a program to its end.
    RunResult Run(const std::vector<std::string>& argv, const ChildOptions& options = {},
                  double seconds = 120);
    // For a program that a test starts some other way (a script run in a terminal): shell
    // assignments ("NAME='value' ...") that send its sanitizer reports to this test, and the
    // path of a file in `dir` for its standard error, read for reports too.
    std::string SanitizerAssignments() const;
    std::string ErrorFile(const std::string& name);
    // Fails the test on every report written so far; a report fails it once.
    void CheckSanitizerReports();

    std::string dir;

private:
    std::unique_ptr<SanitizerLogs> fLogs;
    std::vector<std::unique_ptr<ChildProcess>> fChildren;
};
