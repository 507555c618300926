// A sanitizer's report in a program a test started reaches that test and fails it, once; a
// program that does nothing wrong leaves no report.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "ProcessTest.h"

namespace {

// The sanitizers this build has (LUMITICK_SANITIZE), and what each one's report says.
struct Probe {
    const char* mode;      // the probe's argument
    const char* sanitizer; // as in -fsanitize=
    const char* says;
};
constexpr Probe kProbes[] = {
    {"overflow", "address", "ERROR: AddressSanitizer: heap-buffer-overflow"},
    {"leak", "address", "ERROR: LeakSanitizer: detected memory leaks"},
    {"undefined", "undefined", "runtime error: signed integer overflow"},
    {"race", "thread", "WARNING: ThreadSanitizer: data race"},
};

bool Built(const char* sanitizer)
{
    return std::string(SANITIZERS).find(sanitizer) != std::string::npos;
}

class SanitizerReports : public ProcessTest {
protected:
    // The probe's standard error into a file: a report there must not reach the test's output,
    // where ctest would take it for one of the test's own.
    ChildOptions Quiet()
    {
        ChildOptions options;
        options.errorFile = dir + "/probe.err";
        return options;
    }

    // Checks the reports with failures caught instead of reported; how many it caught, and
    // their text.
    int CaughtFailures(std::string* text)
    {
        ::testing::TestPartResultArray caught;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &caught);
            CheckSanitizerReports();
        }
        for (int i = 0; i < caught.size(); i++)
            *text += caught.GetTestPartResult(i).message();
        return caught.size();
    }
};

TEST_F(SanitizerReports, EachReportFailsTheTestThatStartedTheProgramOnce)
{
    int probed = 0;
    for (const Probe& probe : kProbes) {
        if (!Built(probe.sanitizer))
            continue;
        SCOPED_TRACE(probe.mode);
        probed++;
        Run({SANITIZER_PROBE, probe.mode}, Quiet());
        std::string failure;
        ASSERT_EQ(CaughtFailures(&failure), 1);
        EXPECT_NE(failure.find(probe.says), std::string::npos) << failure;
        std::string again;
        EXPECT_EQ(CaughtFailures(&again), 0) << again;
    }
    EXPECT_GT(probed, 0) << "built with " << SANITIZERS;
}

TEST_F(SanitizerReports, AProgramThatDoesNothingWrongLeavesNone)
{
    EXPECT_EQ(Run({SANITIZER_PROBE, "clean"}, Quiet()).status, 0);
    std::string failure;
    EXPECT_EQ(CaughtFailures(&failure), 0) << failure;
}

TEST_F(SanitizerReports, AProgramStartedThroughAShellGetsTheLogsToo)
{
    if (!Built("address"))
        return; // the shell form is the same for every sanitizer; one is enough
    Run({"sh", "-c", SanitizerAssignments() + "'" + SANITIZER_PROBE + "' overflow"}, Quiet());
    std::string failure;
    EXPECT_EQ(CaughtFailures(&failure), 1);
    EXPECT_NE(failure.find("AddressSanitizer"), std::string::npos) << failure;
}

} // namespace
