// Every way a desktop session ends is a shutdown: the updater's window, open and edited, is
// asked to quit as its close box asks, and its record is on the disk afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "presenters/ClockSession.h"
#include "presenters/OutsideProgram.h"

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
class ClockSessionShutdown : public e2e::ClockSession {};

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

// A window that never agrees to quit keeps the desktop no longer than the bound; it is named,
// and the other windows are saved all the same.
TEST_F(ClockSessionShutdown, AWindowThatRefusesIsNamedAndHoldsNothingUp)
{
    desktopCommand.insert(desktopCommand.end(), {"--install", STUBBORN_IMAGE});
    ASSERT_TRUE(StartDesktop());
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    ASSERT_NO_FATAL_FAILURE(Choose("Launch Horavue..."));
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Lumictl({"tree"}).out.find("window \"Stubborn\"") != std::string::npos;
    })) << Lumictl({"tree"}).out;
    ASSERT_NO_FATAL_FAILURE(EditUpdater("ntp.refused.example"));
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
    EXPECT_NE(
        desktopErrors.find("lumitick-desktop: the window \"Stubborn\" refused to quit or did not "
                           "within 3 s: what it holds is not saved\n"),
        std::string::npos)
        << desktopErrors;
    std::string seen;
    EXPECT_TRUE(RecordHoldsEdit("ntp.refused.example", &seen)) << seen;
}

} // namespace
