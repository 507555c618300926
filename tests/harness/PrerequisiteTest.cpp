// A test that lacks a prerequisite skips with the reason outside CI and fails with it under
// CI=true, in a real test program run as ctest runs it.
#include <gtest/gtest.h>

#include <string>

#include "ProcessTest.h"

namespace {

class Prerequisite : public ProcessTest {};

TEST_F(Prerequisite, SkipsWithTheReasonOutsideCiAndFailsUnderIt)
{
    const struct {
        const char* ci; // the CI variable, nullptr: unset
        int status;
        const char* says;
    } cases[] = {
        {nullptr, 0, "[  SKIPPED ] Probe.LacksAFrobnicator"},
        {"false", 0, "[  SKIPPED ] Probe.LacksAFrobnicator"},
        {"true", 1, "missing prerequisite (under CI=true this fails)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ci != nullptr ? c.ci : "unset");
        ChildOptions options;
        // An empty CI is not "true" either; unset is what env -u does.
        std::vector<std::string> argv = {"env", "-u", "CI"};
        if (c.ci != nullptr)
            argv.push_back(std::string("CI=") + c.ci);
        argv.push_back(PREREQUISITE_PROBE);
        const RunResult result = Run(argv, options);
        EXPECT_EQ(result.status, c.status) << result.out;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("the frobnicator is not installed (apt-get install frobnicator)"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("ran on without its prerequisite"), std::string::npos)
            << result.out;
    }
}

} // namespace
