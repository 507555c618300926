// The clock in the desktop's terminal presenter, in a real terminal (tmux on a private socket):
// the tray as half-block cells of the clock's own pixels, its menu and windows as text, mouse
// clicks sent as the terminal's SGR reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "ClockSession.h"
#include "Prerequisite.h"
#include "TmuxTerminal.h"
#include "XServer.h"

namespace {

class ClockInTerminal : public e2e::ClockSession {
protected:
    void SetUp() override
    {
        ClockSession::SetUp();
        REQUIRE_PREREQUISITE(e2e::TmuxTerminal::Available(),
                             "tmux is not installed (./dev test installs it)");
        terminal = std::make_unique<e2e::TmuxTerminal>(dir, "clock-terminal-test");
    }

    void TearDown() override
    {
        terminal.reset();
        ClockSession::TearDown();
    }

    // The desktop in the terminal, with the clock added by `lumitick`.
    void StartClock(std::vector<std::string> flags = {})
    {
        std::ostringstream script;
        script << "env COLORTERM=truecolor " << SanitizerAssignments() << "LUMITICK_BOOT='" << boot
               << "' '" << DESKTOP_PROGRAM << "' --boot '" << boot << "' --install '" << CLOCK_IMAGE
               << "' --presenter terminal";
        for (const std::string& flag : PinnedTime())
            flags.push_back(flag);
        for (const std::string& flag : flags)
            script << " '" << flag << "'";
        script << " 2>'" << ErrorFile("desktop.err") << "'\necho \"ended $?\"\nexec sleep 600\n";
        ASSERT_TRUE(terminal->Start(script.str(), 120, 40));
        ASSERT_TRUE(DesktopAnswers()) << e2e::ReadFile(dir + "/desktop.err");
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    }

    // The tray as the terminal shows it: each cell's upper and lower pixel from its colours.
    e2e::Picture ShownTray(const e2e::Frame& tray)
    {
        e2e::Picture picture;
        picture.width = tray.Width();
        picture.height = tray.Height();
        picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height, 0xff000000u);
        const auto cells = e2e::Cells(terminal->ColourScreen());
        const auto pixel = [](const std::string& colour) {
            int r = 0, g = 0, b = 0;
            return sscanf(colour.c_str(), "%d;%d;%d", &r, &g, &b) == 3
                       ? uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)
                       : 0xff000000u; // not a true colour: no pixel of the screen's
        };
        for (int y = 0; y < picture.height; y += 2) {
            const size_t row = static_cast<size_t>(y / 2);
            for (int x = 0; x < picture.width && row < cells.size(); x++) {
                if (static_cast<size_t>(x) >= cells[row].size() ||
                    cells[row][x].text != "\xe2\x96\x80")
                    continue;
                picture.rgb[static_cast<size_t>(y) * picture.width + x] = pixel(cells[row][x].fg);
                if (y + 1 < picture.height)
                    picture.rgb[static_cast<size_t>(y + 1) * picture.width + x] =
                        pixel(cells[row][x].bg);
            }
        }
        return picture;
    }

    // What the clock reads in the terminal now.
    std::string Reading()
    {
        e2e::Frame tray, clock;
        if (!WindowFrame("Deskbar", &tray) || !ClockFrame(&clock))
            return "no clock";
        return e2e::ReadClock(ShownTray(tray), clock.left - tray.left, clock.top - tray.top,
                              clock.Width());
    }

    // A click (0 left, 2 right) as the terminal reports it, on the clock's cells.
    void ClickClock(int button)
    {
        e2e::Frame tray, clock;
        ASSERT_TRUE(WindowFrame("Deskbar", &tray) && ClockFrame(&clock));
        terminal->Click(clock.left - tray.left + 10, (clock.top - tray.top + 8) / 2 + 1, button);
    }

    // A left click on the text line that shows `label`.
    void ClickText(const std::string& label)
    {
        int column = 0, row = 0;
        ASSERT_TRUE(terminal->Find(label, &column, &row)) << terminal->Screen();
        terminal->Click(column + 1, row);
    }

    // The README's picture of the terminal presenter: the session as an X terminal (xterm,
    // when there is one) shows it, once its picture holds still.
    void TakePicture(const std::string& path)
    {
        if (!e2e::HaveProgram("xterm") || e2e::XServer::MissingTool() != nullptr) {
            ADD_FAILURE() << "the picture wants xterm, Xvfb, xdotool and xwd (./dev installs them)";
            return;
        }
        e2e::XServer x(1400, 900);
        ASSERT_FALSE(x.Display().empty());
        // The outer terminal takes 24-bit colours too; tmux's own status line is not the
        // presenter's.
        terminal->Tmux("set -g terminal-overrides ',xterm*:Tc'");
        terminal->Tmux("set -g status off");
        e2e::Child xterm({"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry",
                          "120x40+0+0", "-bg", "black", "-fg", "grey80", "-e", "sh", "-c",
                          terminal->AttachCommand()},
                         {x.Variable(), "TERM=xterm-256color"});
        std::string window;
        e2e::Picture last;
        ASSERT_TRUE(e2e::PollUntil([&] {
            std::istringstream found(x.X("xdotool search --onlyvisible --class xterm"));
            if (!std::getline(found, window))
                return false;
            const e2e::Picture now = e2e::ParseXwd(x.X("xwd -silent -id " + window));
            const bool still = now.width > 0 && now.rgb == last.rgb;
            last = now;
            return still && std::set<uint32_t>(now.rgb.begin(), now.rgb.end()).size() > 8;
        }));
        EXPECT_TRUE(e2e::WritePng(path, last));
    }

    std::unique_ptr<e2e::TmuxTerminal> terminal;
};

TEST_F(ClockInTerminal, TheTrayShowsInHalfBlocksOfTheClocksOwnPixels)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    // Without seconds the picture holds for a minute, long enough to catch it still.
    ASSERT_NO_FATAL_FAILURE(Choose("Show Seconds"));
    std::string difference, reading;
    ASSERT_TRUE(e2e::PollUntil([&] {
        e2e::Frame tray;
        const std::string picture = dir + "/tray.png";
        if (!WindowFrame("Deskbar", &tray) ||
            Lumictl({"snapshot", picture, "--window", "Deskbar"}).status != 0) {
            difference = "no tray";
            return false;
        }
        difference = e2e::FirstDifference(ShownTray(tray), 0, 0, 1, e2e::LoadPng(picture));
        return difference.empty();
    })) << difference
        << "\n"
        << terminal->ColourScreen();
    // The clock's black figures over its own background, and the afternoon in 12 hours.
    EXPECT_NE(terminal->ColourScreen().find("38;2;0;0;0m"), std::string::npos);
    EXPECT_EQ(reading = Reading(), "03:04") << reading;
}

TEST_F(ClockInTerminal, TheMenuAndTheUpdaterWindowShowAsTextAndAnswerClicks)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    std::string reading;
    ASSERT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("03:0", 0) == 0; }))
        << reading << "\n"
        << terminal->Screen();

    ASSERT_NO_FATAL_FAILURE(ClickClock(2));
    ASSERT_TRUE(terminal->Shows("24 Hour Clock")) << terminal->Screen();
    for (const char* label :
         {"Show Seconds", "GMT Time", "Change Time...", "Update Time Now", "RoviDuridid Prefs...",
          "American Date", "GMT Date", "Launch Horavue...", "Foreground Colour...",
          "Background Colour...", "About...", "Quit"})
        EXPECT_NE(terminal->Screen().find(label), std::string::npos) << label << " not in\n"
                                                                     << terminal->Screen();
    // The menu opened over the tray, but it is text here: the clock's cells still read.
    EXPECT_EQ((reading = Reading()).rfind("03:0", 0), 0u) << reading << "\n" << terminal->Screen();
    ASSERT_NO_FATAL_FAILURE(ClickText("24 Hour Clock"));
    EXPECT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("15:0", 0) == 0; }))
        << "the afternoon in 24 hours: " << reading << "\n"
        << terminal->Screen();
    EXPECT_EQ(terminal->RowOf("24 Hour Clock"), 0) << "the menu closed\n" << terminal->Screen();

    // The updater's window, drawn as text with its controls.
    ASSERT_NO_FATAL_FAILURE(ClickClock(2));
    ASSERT_TRUE(terminal->Shows("RoviDuridid Prefs...")) << terminal->Screen();
    ASSERT_NO_FATAL_FAILURE(ClickText("RoviDuridid Prefs..."));
    ASSERT_TRUE(terminal->Shows("[ ] Enable Time Updater")) << terminal->Screen();
    for (const char* text : {"RoviDuridid Prefs", "NTP Server: [", "Update Time on Boot",
                             "Update Time Manually", "[ ] Update Time every:", "[60]", "minutes"})
        EXPECT_NE(terminal->Screen().find(text), std::string::npos) << text << " not in\n"
                                                                    << terminal->Screen();
    // A click on its check box turns the updater on, there and in the window's own state.
    ASSERT_NO_FATAL_FAILURE(ClickText("Enable Time Updater"));
    EXPECT_TRUE(terminal->Shows("[x] Enable Time Updater")) << terminal->Screen();
    EXPECT_NE(Lumictl({"tree"}).out.find("check box \"Enable Time Updater\" = on"),
              std::string::npos);

    if (const char* pictures = getenv("LUMITICK_DOC_PICTURES")) {
        ASSERT_NO_FATAL_FAILURE(TakePicture(std::string(pictures) + "/terminal-presenter.png"));
    }

    // Quit through the control socket ends the desktop well, and the terminal is given back.
    EXPECT_EQ(Lumictl({"quit"}).status, 0);
    EXPECT_TRUE(terminal->Shows("ended 0")) << e2e::ReadFile(dir + "/desktop.err");
}

} // namespace

// Home and End as tmux sends them (ESC [1~ and ESC [4~ for its own terminal type) move the
// caret of the focused field.
TEST_F(ClockInTerminal, HomeAndEndMoveTheCaretAsTmuxSendsThem)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    ASSERT_TRUE(terminal->Shows("[ ] Enable Time Updater")) << terminal->Screen();
    ASSERT_NO_FATAL_FAILURE(ClickText("Enable Time Updater"));
    ASSERT_TRUE(terminal->Shows("[x] Enable Time Updater")) << terminal->Screen();
    ASSERT_NO_FATAL_FAILURE(ClickText("NTP Server: ["));
    terminal->Tmux("send-keys End");
    terminal->Tmux("send-keys -l 1");
    terminal->Tmux("send-keys Home");
    terminal->Tmux("send-keys -l 0");
    std::string tree;
    EXPECT_TRUE(e2e::PollUntil([&] {
        tree = Lumictl({"tree"}).out;
        return tree.find("\"NTP Server: \" = 0Enter a local NTP Server1") != std::string::npos;
    })) << tree;
    // Shift with End (as tmux sends it, the modifier in the sequence) selects to the end, and
    // typing replaces the selection.
    terminal->Tmux("send-keys Right S-End");
    terminal->Tmux("send-keys -l 2");
    EXPECT_TRUE(e2e::PollUntil([&] {
        tree = Lumictl({"tree"}).out;
        return tree.find("\"NTP Server: \" = 0E2 ") != std::string::npos;
    })) << tree;
}

// A greyed item is drawn grey, not only dim: "Update Time Now" while the updater is off.
TEST_F(ClockInTerminal, AGreyedItemIsDrawnGrey)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(ClickClock(2));
    ASSERT_TRUE(terminal->Shows("Update Time Now")) << terminal->Screen();
    int column = 0, row = 0, enabledColumn = 0, enabledRow = 0;
    ASSERT_TRUE(terminal->Find("Update Time Now", &column, &row));
    ASSERT_TRUE(terminal->Find("24 Hour Clock", &enabledColumn, &enabledRow));
    EXPECT_EQ(terminal->At(column + 2, row).fg, "128;128;128") << terminal->ColourScreen();
    EXPECT_NE(terminal->At(enabledColumn + 2, enabledRow).fg, "128;128;128")
        << terminal->ColourScreen();
}

// The terminal going away hangs the desktop up (SIGHUP): a shutdown, in which the updater's
// window, open and edited, is closed and keeps its record.
TEST_F(ClockInTerminal, AHangupSavesTheOpenWindows)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(EditUpdater("ntp.hangup.example"));
    terminal->Tmux("kill-server");
    std::string seen;
    EXPECT_TRUE(e2e::PollUntil([&] { return RecordHoldsEdit("ntp.hangup.example", &seen); }))
        << seen << e2e::ReadFile(dir + "/desktop.err");
    EXPECT_TRUE(e2e::PollUntil([&] { return Lumictl({"count-items"}).status == 3; }))
        << "the desktop ended";
}

// The wheel over a list's lines scrolls that list (here the Time preferences' zones), not the
// terminal's text.
TEST_F(ClockInTerminal, TheWheelOverAListsLinesScrollsThatList)
{
    ASSERT_NO_FATAL_FAILURE(StartClock({"--install", TIME_IMAGE}));
    ASSERT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0) << ToolErrors();
    ASSERT_EQ(Lumictl({"click-label", "Change Time..."}).status, 0) << ToolErrors();
    std::string top;
    ASSERT_TRUE(e2e::PollUntil([&] { return !(top = FirstLabel("list item")).empty(); }))
        << Lumictl({"tree"}).out;
    int column = 0, row = 0;
    ASSERT_TRUE(e2e::PollUntil([&] { return terminal->Find(top, &column, &row); }))
        << terminal->Screen();
    // The zone in use, UTC, is at the list's end, so the list shows its last rows: up first.
    std::string shown;
    terminal->Wheel(column + 1, row, true);
    EXPECT_TRUE(e2e::PollUntil([&] { return (shown = FirstLabel("list item")) != top; })) << shown;
    ASSERT_TRUE(e2e::PollUntil([&] { return terminal->Find(shown, &column, &row); }))
        << terminal->Screen();
    terminal->Wheel(column + 1, row, false);
    EXPECT_TRUE(e2e::PollUntil([&] { return (shown = FirstLabel("list item")) == top; })) << shown;
    EXPECT_EQ(Lumictl({"quit"}).status, 0);
}
