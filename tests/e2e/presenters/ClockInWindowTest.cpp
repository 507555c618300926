// The clock in the desktop's real window (the window presenter, SDL2) under Xvfb, installed by
// `lumitick` as a user would and driven by real X input (xdotool): what the X screen shows is
// read back from its pixels (xwd).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ClockSession.h"
#include "Prerequisite.h"
#include "XServer.h"

namespace {

class ClockInWindow : public e2e::ClockSession, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ClockSession::SetUp();
        const char* missing = e2e::XServer::MissingTool();
        REQUIRE_PREREQUISITE(missing == nullptr,
                             missing << " is not installed (./dev test installs it)");
        scale = GetParam();
        xserver = std::make_unique<e2e::XServer>(1700, 1300);
        ASSERT_FALSE(xserver->Display().empty()) << "Xvfb did not start";
    }

    void TearDown() override
    {
        ClockSession::TearDown();
        xserver.reset();
    }

    // The desktop in its window at the scale, with the clock added by `lumitick`.
    void StartClock()
    {
        std::vector<std::string> flags = {"--presenter", "window", "--scale",
                                          std::to_string(scale)};
        for (const std::string& flag : PinnedTime())
            flags.push_back(flag);
        // The X and D-Bus libraries SDL loads keep some allocations until the process ends.
        ASSERT_TRUE(StartDesktop(flags, {xserver->Variable(), "ASAN_OPTIONS=detect_leaks=0"}))
            << e2e::ReadFile(dir + "/desktop.err");
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
        std::string seen;
        ASSERT_TRUE(e2e::PollUntil([&] {
            return xserver->FindWindow("Lumitick", 800 * scale, 600 * scale, &window, &left, &top,
                                       &seen);
        })) << "no window appeared: "
            << seen << e2e::ReadFile(dir + "/desktop.err");
    }

    // The window's pixels as the X server has them.
    e2e::Picture Shown() { return e2e::ParseXwd(xserver->X("xwd -silent -id " + window)); }
    // The same, one per screen pixel.
    e2e::Picture WindowPixels()
    {
        const e2e::Picture shown = Shown();
        if (scale == 1 || shown.width == 0)
            return shown;
        e2e::Picture picture;
        picture.width = shown.width / scale;
        picture.height = shown.height / scale;
        for (int y = 0; y < picture.height; y++)
            for (int x = 0; x < picture.width; x++)
                picture.rgb.push_back(shown.At(x * scale, y * scale));
        return picture;
    }

    // What the clock reads in the window now.
    std::string Reading()
    {
        e2e::Frame clock;
        return ClockFrame(&clock) ? Reading(clock) : "no clock";
    }
    // The same where the clock is known to be (quicker: no questions to the desktop).
    std::string Reading(const e2e::Frame& clock)
    {
        return e2e::ReadClock(WindowPixels(), clock.left, clock.top, clock.Width());
    }

    // A click of a real X button (1 left, 3 right) on a point of the virtual screen.
    void ClickAt(int x, int y, int button)
    {
        xserver->Click(left + x * scale + scale / 2, top + y * scale + scale / 2, button);
    }

    int scale = 1;
    std::unique_ptr<e2e::XServer> xserver;
    std::string window;
    int left = 0, top = 0;
};

TEST_P(ClockInWindow, XClicksShowTheDateAndChooseTheTwentyFourHourClock)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    std::string reading;
    ASSERT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("03:0", 0) == 0; }))
        << "the afternoon in 12 hours: " << reading;
    e2e::Frame clock;
    ASSERT_TRUE(ClockFrame(&clock));

    // The date stays until the clock's free-running countdown runs out, which may be at once:
    // a click that shows it too briefly to be seen is followed by another (a second click while
    // it shows hides it, the next one shows it again).
    bool dateShown = false;
    for (int click = 0; click < 12 && !dateShown; click++) {
        ClickAt(clock.left + 10, clock.top + 8, 1);
        dateShown = e2e::PollUntil([&] { return (reading = Reading(clock)) == "22/12/26"; }, 4);
    }
    EXPECT_TRUE(dateShown) << reading;
    ASSERT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("03:0", 0) == 0; }))
        << "the time again: " << reading;

    // A right click opens the menu, in a window of its own.
    ClickAt(clock.left + 10, clock.top + 8, 3);
    e2e::Frame item;
    ASSERT_TRUE(e2e::PollUntil([&] { return EntryFrame("menu item \"24 Hour Clock\"", &item); }))
        << Lumictl({"tree"}).out;
    const std::string tree = Lumictl({"tree"}).out;
    for (const char* label : {"Show Seconds\" = marked", "GMT Time", "RoviDuridid Prefs...",
                              "Foreground Colour...", "Quit"})
        EXPECT_NE(tree.find(std::string("menu item \"") + label), std::string::npos) << tree;
    bool hour24 = true;
    EXPECT_FALSE(DisplayFlag("24hr", &hour24) && hour24);
    // The README's pictures of the window, as the X screen shows it: the open menu here, the
    // tray below.
    const char* pictures = scale == 2 ? getenv("LUMITICK_DOC_PICTURES") : nullptr;
    e2e::Frame quit;
    if (pictures != nullptr && EntryFrame("menu item \"Quit\"", &quit)) {
        const int from = std::max(0, item.left - 12) * scale;
        const e2e::Area area{from, 0, 800 * scale - from, (quit.bottom + 12) * scale};
        EXPECT_TRUE(
            e2e::WritePng(std::string(pictures) + "/window-presenter-menu.png", Shown(), area));
    }

    ClickAt((item.left + item.right) / 2, (item.top + item.bottom) / 2, 1);
    EXPECT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("15:0", 0) == 0; }))
        << "the afternoon in 24 hours: " << reading;
    EXPECT_EQ(Lumictl({"tree"}).out.find("menu item"), std::string::npos) << "the menu closed";
    // Saved at once, in the boot volume's display settings.
    EXPECT_TRUE(DisplayFlag("24hr", &hour24)) << "no display settings with the flag";
    EXPECT_TRUE(hour24);
    bool seconds = false;
    EXPECT_TRUE(DisplayFlag("seconds", &seconds) && seconds) << "the other options stay";
    if (pictures != nullptr) {
        const int from = (clock.left - 60) * scale;
        const e2e::Area area{from, 0, 800 * scale - from, (clock.bottom + 20) * scale};
        EXPECT_TRUE(e2e::WritePng(std::string(pictures) + "/window-presenter.png", Shown(), area));
    }

    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_P(ClockInWindow, TheXScreenShowsTheDesktopsOwnSnapshot)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    // Without seconds the picture holds for a minute, long enough to catch it still.
    ASSERT_NO_FATAL_FAILURE(Choose("Show Seconds"));
    std::string difference;
    ASSERT_TRUE(e2e::PollUntil([&] {
        const std::string first = dir + "/first.png", second = dir + "/second.png";
        Lumictl({"snapshot", first});
        const e2e::Picture shown = Shown();
        Lumictl({"snapshot", second});
        const e2e::Picture before = e2e::LoadPng(first), after = e2e::LoadPng(second);
        if (before.width == 0 || before.rgb != after.rgb) {
            difference = "the screen changed meanwhile";
            return false;
        }
        difference = e2e::FirstDifference(shown, 0, 0, scale, before);
        return difference.empty();
    })) << difference;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// The window's close button ends the desktop as a shutdown: the updater's window, open and
// edited, closes as its own close box would close it, and keeps its record.
TEST_P(ClockInWindow, TheCloseButtonSavesTheOpenWindows)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(EditUpdater("ntp.closed.example"));
    EXPECT_EQ(
        e2e::Output(xserver->Variable() + " python3 " + CLOSE_WINDOW + " " + window + " 2>&1"), "");
    EXPECT_EQ(WaitForDesktop(), 0) << desktopErrors;
    std::string seen;
    EXPECT_TRUE(RecordHoldsEdit("ntp.closed.example", &seen)) << seen;
}

INSTANTIATE_TEST_SUITE_P(Scales, ClockInWindow, ::testing::Values(1, 2));

} // namespace
