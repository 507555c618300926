// `./dev run` with flags, in a terminal as a user runs it: a run that can be seen shows the clock
// in the terminal's half blocks until Ctrl-C, and one that cannot (simulated ticks) shows
// nothing and ends by itself.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "Prerequisite.h"
#include "ProcessTest.h"
#include "TmuxTerminal.h"

namespace {

constexpr char kHalfBlock[] = "\xe2\x96\x80"; // ▀

class DevRun : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        REQUIRE_PREREQUISITE(e2e::TmuxTerminal::Available(),
                             "tmux is not installed (./dev test installs it)");
        terminal = std::make_unique<e2e::TmuxTerminal>(dir, "dev-run-test");
    }
    void TearDown() override
    {
        terminal.reset();
        ProcessTest::TearDown();
    }

    // `./dev run` with the flags in a 120 by 40 terminal with true colour, no display, a fresh
    // home and boot volume; the pane says "ended N" when it is over.
    void StartDevRun(const std::string& flags)
    {
        // Under bash, which goes on after a program that took a Ctrl-C and ended well (as an
        // interactive shell does); sh would end with it.
        const std::string script = "[ -n \"$BASH_VERSION\" ] || exec bash \"$0\"\n"
                                   "cd '" SOURCE_DIR "' && env -u DISPLAY -u WAYLAND_DISPLAY "
                                   "COLORTERM=truecolor " +
                                   SanitizerAssignments() + "HOME='" + dir + "' LUMITICK_BOOT='" +
                                   dir + "/boot' LUMITICK_BUILD='" BUILD_DIR "' ./dev run " +
                                   flags + " 2>'" + ErrorFile("err") +
                                   "'\necho \"ended $?\"\nexec sleep 600\n";
        ASSERT_TRUE(terminal->Start(script, 120, 40));
    }

    // The colours of the half-block cells on the screen now ("r;g;b" of either half).
    std::set<std::string> HalfBlockColours()
    {
        std::set<std::string> colours;
        for (const auto& row : e2e::Cells(terminal->ColourScreen())) {
            for (const e2e::Cell& cell : row) {
                if (cell.text == kHalfBlock) {
                    colours.insert(cell.fg);
                    colours.insert(cell.bg);
                }
            }
        }
        return colours;
    }

    std::unique_ptr<e2e::TmuxTerminal> terminal;
};

TEST_F(DevRun, WithFlagsTheClockShowsInTheTerminalUntilCtrlC)
{
    StartDevRun("--at '2009-03-05 21:47:08' --tz UTC");
    // The tray, its pixels in half blocks: the clock's black figures on its background.
    std::set<std::string> colours;
    ASSERT_TRUE(e2e::PollUntil(
        [&] {
            colours = HalfBlockColours();
            return colours.count("0;0;0") == 1 && colours.size() >= 3;
        },
        60))
        << terminal->Screen() << e2e::ReadFile(dir + "/err");
    EXPECT_GE(terminal->Line(1).size(), 70 * std::string(kHalfBlock).size()) << "the tray's width";
    terminal->Tmux("send-keys C-c");
    EXPECT_TRUE(terminal->Shows("ended 0")) << terminal->Screen() << e2e::ReadFile(dir + "/err");
    EXPECT_EQ(terminal->Screen().find(kHalfBlock), std::string::npos) << "the terminal is put back";
}

TEST_F(DevRun, SimulatedTicksShowNothingAndEndByThemselves)
{
    StartDevRun("--at '2009-03-05 21:47:08' --tz UTC --ticks 40");
    ASSERT_TRUE(terminal->Shows("ended 0")) << terminal->Screen() << e2e::ReadFile(dir + "/err");
    EXPECT_EQ(terminal->Screen().find(kHalfBlock), std::string::npos) << terminal->Screen();
    EXPECT_NE(terminal->Screen().find("lumitick-desktop: ready"), std::string::npos);
}

} // namespace
