// Every way a desktop session ends is a shutdown: the updater's window, open and edited, is
// asked to quit as its close box asks, and its record is on the disk afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "presenters/ClockSession.h"

namespace {

struct Ending {
    const char* name;
    int signal; // 0: `lumictl quit`
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class Shutdown : public e2e::ClockSession, public ::testing::WithParamInterface<Ending> {};

TEST_P(Shutdown, TheUpdatersWindowIsClosedAndItsEditSaved)
{
    ASSERT_TRUE(StartDesktop());
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    ASSERT_NO_FATAL_FAILURE(EditUpdater("ntp.shutdown.example"));
    std::string seen;
    ASSERT_FALSE(RecordHoldsEdit("ntp.shutdown.example", &seen)) << "saved too early: " << seen;

    const int status = GetParam().signal == 0 ? StopDesktop() : StopWith(GetParam().signal);
    EXPECT_EQ(status, 0) << desktopErrors;
    EXPECT_TRUE(RecordHoldsEdit("ntp.shutdown.example", &seen)) << seen;
    EXPECT_EQ(desktopErrors, "");
}

INSTANTIATE_TEST_SUITE_P(Ways, Shutdown,
                         ::testing::Values(Ending{"Interrupt", SIGINT}, Ending{"Term", SIGTERM},
                                           Ending{"Hangup", SIGHUP}, Ending{"LumictlQuit", 0}),
                         [](const ::testing::TestParamInfo<Ending>& param) {
                             return param.param.name;
                         });

} // namespace
