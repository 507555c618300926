// The clock on a Wayland compositor (the Wayland presenter): Debian's sway on its headless
// backend, started by the test as a user of its own; the tray is a layer surface, windows are
// toplevels, menus popups. Input comes from a virtual pointer and keyboard of the tests' own,
// pixels are read back with grim, windows' places with swaymsg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClockSession.h"
#include "Compositor.h"
#include "Prerequisite.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

class ClockWayland : public e2e::ClockSession {
protected:
    void SetUp() override
    {
        ClockSession::SetUp();
        const char* missing = e2e::Sway::MissingTool();
        REQUIRE_PREREQUISITE(missing == nullptr,
                             missing << " is not installed (./dev test installs it)");
        REQUIRE_PREREQUISITE(geteuid() == 0, "sway runs as a user of the test's own: needs root");
        sway = std::make_unique<e2e::Sway>(kWidth, kHeight, dir + "/sway.log");
        ASSERT_FALSE(sway->Display().empty())
            << "sway did not start: " << e2e::ReadFile(dir + "/sway.log");
        input =
            std::make_unique<e2e::WaylandInput>(sway->Display(), kWidth, kHeight, WAYLAND_INPUT);
        ASSERT_TRUE(input->Ready()) << "no virtual pointer and keyboard";
    }

    void TearDown() override
    {
        ClockSession::TearDown();
        input.reset();
        sway.reset();
    }

    // The desktop on the Wayland presenter, with the clock added by `lumitick`; no X display.
    void StartClock(std::vector<std::string> flags = {})
    {
        desktopCommand.insert(desktopCommand.begin(), {"/usr/bin/env", "-uDISPLAY"});
        flags.insert(flags.begin(), {"--presenter", "wayland"});
        for (const std::string& flag : PinnedTime())
            flags.push_back(flag);
        ASSERT_TRUE(StartDesktop(flags, {sway->Variable()})) << e2e::ReadFile(dir + "/desktop.err");
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
        ASSERT_TRUE(e2e::PollUntil([&] { return ClockFrame(&clock); })) << Lumictl({"tree"}).out;
    }

    // Where the compositor shows the tray equals the desktop's own snapshot of it.
    std::string TrayDifference(const e2e::Frame& tray)
    {
        const std::string snapshot = dir + "/tray.png";
        Lumictl({"snapshot", snapshot, "--window", "Deskbar"});
        const e2e::Picture shown = sway->Grab(tray.left, tray.top, tray.Width(), tray.Height());
        return e2e::FirstDifference(shown, 0, 0, 1, e2e::LoadPng(snapshot));
    }

    // What the clock reads where the compositor shows the tray.
    std::string Reading()
    {
        e2e::Frame tray;
        if (!WindowFrame("Deskbar", &tray))
            return "no tray";
        const e2e::Picture shown = sway->Grab(tray.left, tray.top, tray.Width(), tray.Height());
        return e2e::ReadClock(shown, clock.left - tray.left, clock.top - tray.top, clock.Width());
    }

    // A real click in the middle of an entry of a window shown at `origin` on the layout
    // (the window's content's left-top corner there; the tray and menus: as our screen).
    void ClickEntry(const std::string& entry, int button = 1, const e2e::Frame* window = nullptr,
                    int originX = 0, int originY = 0)
    {
        e2e::Frame frame;
        ASSERT_TRUE(e2e::PollUntil([&] { return EntryFrame(entry, &frame); }))
            << entry << Lumictl({"tree"}).out;
        int x = (frame.left + frame.right) / 2, y = (frame.top + frame.bottom) / 2;
        if (window != nullptr)
            x += originX - window->left, y += originY - window->top;
        ASSERT_TRUE(input->Click(x, y, button));
    }

    bool MenuFrame(e2e::Frame* frame)
    {
        std::istringstream tree(Lumictl({"tree"}).out);
        for (std::string line; std::getline(tree, line);) {
            const size_t at = line.rfind('[');
            if (line.rfind("menu \"", 0) == 0 && at != std::string::npos)
                return sscanf(line.c_str() + at, "[%d, %d, %d, %d]", &frame->left, &frame->top,
                              &frame->right, &frame->bottom) == 4;
        }
        return false;
    }

    // A right click on the clock, and the menu it opens.
    void OpenMenu(e2e::Frame* menu, int* x = nullptr, int* y = nullptr)
    {
        e2e::Frame tray;
        ASSERT_TRUE(WindowFrame("Deskbar", &tray));
        const int px = tray.left + 20, py = tray.top + 8;
        ASSERT_TRUE(input->Click(px, py, 3));
        ASSERT_TRUE(e2e::PollUntil([&] { return MenuFrame(menu); })) << Lumictl({"tree"}).out;
        if (x != nullptr)
            *x = px, *y = py;
    }

    // "RoviDuridid Prefs..." from the tray's menu: its frame on our screen, and where sway
    // shows the toplevel (its geometry's left-top corner and size) once it stays put.
    void OpenPrefs(e2e::Frame* frame, int* x, int* y, int* width, int* height)
    {
        e2e::Frame menu;
        ASSERT_NO_FATAL_FAILURE(OpenMenu(&menu));
        ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"RoviDuridid Prefs...\""));
        ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", frame); }))
            << Lumictl({"tree"}).out;
        ASSERT_TRUE(e2e::PollUntil([&] { return Settled(x, y, width, height); }))
            << sway->Msg("-t get_tree");
    }

    // Where sway shows the prefs window, once two looks a moment apart agree.
    bool Settled(int* x, int* y, int* width, int* height)
    {
        int x2 = 0, y2 = 0, width2 = 0, height2 = 0;
        if (!sway->Toplevel("RoviDuridid Prefs", x, y, width, height))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return sway->Toplevel("RoviDuridid Prefs", &x2, &y2, &width2, &height2) && x2 == *x &&
               y2 == *y && width2 == *width && height2 == *height;
    }

    // What the prefs window's server field holds, as its accessibility tree says.
    std::string ServerField()
    {
        const std::string tree = Lumictl({"tree"}).out;
        const std::string key = "\"NTP Server: \" = ";
        const size_t at = tree.find(key);
        if (at == std::string::npos) // empty, or no such field
            return tree.find("text field \"NTP Server: \"") != std::string::npos ? "" : "(none)";
        const size_t start = at + key.size();
        std::string value = tree.substr(start, tree.find('\n', start) - start);
        for (const char* after : {" [", " (focus)"}) {
            const size_t cut = value.rfind(after);
            value = cut == std::string::npos ? value : value.substr(0, cut);
        }
        return value;
    }

    std::unique_ptr<e2e::Sway> sway;
    std::unique_ptr<e2e::WaylandInput> input;
    e2e::Frame clock;
};

TEST_F(ClockWayland, TheTrayIsALayerSurfaceAtTheTopRightWithTheTraysPixels)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    e2e::Frame tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("Deskbar", &tray); }));
    EXPECT_EQ(tray.right, kWidth - 1) << "at the output's right edge";
    EXPECT_EQ(tray.top, 0);
    std::string difference;
    EXPECT_TRUE(e2e::PollUntil([&] { return (difference = TrayDifference(tray)).empty(); }))
        << difference;

    // Narrower at once with the seconds gone, still at the right; a picture that holds.
    ASSERT_NO_FATAL_FAILURE(Choose("Show Seconds"));
    e2e::Frame narrow;
    ASSERT_TRUE(e2e::PollUntil([&] {
        return WindowFrame("Deskbar", &narrow) && narrow.Width() < tray.Width();
    })) << Lumictl({"tree"}).out;
    EXPECT_EQ(narrow.right, kWidth - 1);
    EXPECT_EQ(narrow.Height(), tray.Height());
    EXPECT_TRUE(e2e::PollUntil([&] { return (difference = TrayDifference(narrow)).empty(); }))
        << difference;
    // Only the tray: left of it the compositor's own background.
    const e2e::Picture beside = sway->Grab(narrow.left - 4, 0, 4, narrow.Height());
    const e2e::Picture background = sway->Grab(0, 0, 4, narrow.Height());
    EXPECT_EQ(beside.rgb, background.rgb);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// An empty tray has no layer surface: the output's top right corner shows the compositor's
// background while the desktop runs without an item and again once the clock is quit (from its
// menu, a popup on the tray, while a window keeps the desktop running), and the tray's pixels
// once `lumitick` puts the clock in.
TEST_F(ClockWayland, AnEmptyTrayHasNoSurfaceUntilAnItemComes)
{
    desktopCommand.insert(desktopCommand.begin(), {"/usr/bin/env", "-uDISPLAY"});
    std::vector<std::string> flags = {"--presenter", "wayland"};
    for (const std::string& flag : PinnedTime())
        flags.push_back(flag);
    ASSERT_TRUE(StartDesktop(flags, {sway->Variable()})) << e2e::ReadFile(dir + "/desktop.err");
    // The corner where the tray goes, beside the same area at the left (nothing of ours there).
    const int corner = 40;
    const auto bare = [&] {
        const e2e::Picture there = sway->Grab(kWidth - corner, 0, corner, 22);
        return !there.rgb.empty() && there.rgb == sway->Grab(0, 0, corner, 22).rgb;
    };
    e2e::Frame tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("Deskbar", &tray); }))
        << Lumictl({"tree"}).out;
    // Time for the presenter's first looks, which showed the empty tray before.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(bare()) << "a surface for the empty tray";

    const auto shownAtTopRight = [&] {
        std::string difference = "no tray";
        const bool shown = e2e::PollUntil([&] {
            return WindowFrame("Deskbar", &tray) && tray.right == kWidth - 1 && tray.top == 0 &&
                   (difference = TrayDifference(tray)).empty();
        });
        EXPECT_TRUE(shown) << difference;
        return shown;
    };
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    ASSERT_TRUE(shownAtTopRight());
    EXPECT_FALSE(bare());

    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    e2e::Frame prefs;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &prefs); }));
    ASSERT_NO_FATAL_FAILURE(Choose("Quit"));
    EXPECT_TRUE(e2e::PollUntil(bare)) << "the tray's surface stays";
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_TRUE(sway->Toplevel("RoviDuridid Prefs", &x, &y, &width, &height)) << "the window stays";

    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    EXPECT_TRUE(shownAtTopRight());
    EXPECT_TRUE(DesktopAnswers(5)) << e2e::ReadFile(dir + "/desktop.err");
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
    EXPECT_EQ(desktopErrors, "");
}

TEST_F(ClockWayland, ARightClickOpensAPopupAtThePointerWhoseItemsTakeClicks)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    std::string reading;
    ASSERT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("03:0", 0) == 0; }))
        << reading;

    e2e::Frame menu;
    int x = 0, y = 0;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(&menu, &x, &y));
    // At the pointer, moved left as far as it must to stay on the output.
    EXPECT_EQ(menu.top, y);
    EXPECT_EQ(menu.left, std::min(x, kWidth - menu.Width()));
    // The pointer off it: the compositor draws it over what it shows.
    ASSERT_TRUE(input->Send("move 0 " + std::to_string(kHeight - 1)));
    const std::string snapshot = dir + "/menu.png";
    std::string difference;
    EXPECT_TRUE(e2e::PollUntil([&] {
        Lumictl({"snapshot", snapshot, "--window", "LVPopUp"});
        difference =
            e2e::FirstDifference(sway->Grab(menu.left, menu.top, menu.Width(), menu.Height()), 0, 0,
                                 1, e2e::LoadPng(snapshot));
        return difference.empty();
    })) << "the popup shows the menu: "
        << difference;

    ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"24 Hour Clock\""));
    EXPECT_TRUE(e2e::PollUntil([&] { return (reading = Reading()).rfind("15:0", 0) == 0; }))
        << "the afternoon in 24 hours: " << reading;
    EXPECT_TRUE(e2e::PollUntil([&] { return !MenuFrame(&menu); })) << "the popup went";
    bool hour24 = false;
    EXPECT_TRUE(DisplayFlag("24hr", &hour24) && hour24);

    // A click outside closes it and goes nowhere else.
    ASSERT_NO_FATAL_FAILURE(OpenMenu(&menu));
    ASSERT_TRUE(input->Click(300, 400, 1));
    EXPECT_TRUE(e2e::PollUntil([&] { return !MenuFrame(&menu); })) << "closed by a click outside";
    // And Escape: the tray holds the keyboard while its menu is open.
    ASSERT_NO_FATAL_FAILURE(OpenMenu(&menu));
    ASSERT_TRUE(input->Send("key Escape"));
    EXPECT_TRUE(e2e::PollUntil([&] { return !MenuFrame(&menu); })) << "closed by Escape";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(ClockWayland, ThePrefsWindowIsAToplevelThatTakesKeysAndSavesWhenClosed)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    e2e::Frame menu;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(&menu));
    ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"RoviDuridid Prefs...\""));

    // A toplevel of its title and size, ours, decorated by sway.
    e2e::Frame frame;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &frame); }))
        << Lumictl({"tree"}).out;
    int x = 0, y = 0, width = 0, height = 0;
    std::string appId;
    // Where sway shows it once it has placed it and its title bar (it may move it once).
    ASSERT_TRUE(e2e::PollUntil([&] {
        int x2 = 0, y2 = 0;
        if (!sway->Toplevel("RoviDuridid Prefs", &x, &y, &width, &height, &appId))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return sway->Toplevel("RoviDuridid Prefs", &x2, &y2, &width, &height) && x2 == x && y2 == y;
    })) << sway->Msg("-t get_tree");
    EXPECT_EQ(appId, "lumitick");
    EXPECT_EQ(width, frame.Width());
    EXPECT_EQ(height, frame.Height());

    // Real clicks and keys: on, then the server's name typed into its field.
    ASSERT_NO_FATAL_FAILURE(ClickEntry("check box \"Enable Time Updater\"", 1, &frame, x, y));
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Lumictl({"tree"}).out.find("\"Enable Time Updater\" = on") != std::string::npos;
    })) << Lumictl({"tree"}).out
        << " shown at " << x << ", " << y;
    ASSERT_NO_FATAL_FAILURE(ClickEntry("text field \"NTP Server: \"", 1, &frame, x, y));
    ASSERT_TRUE(input->Send("key End"));
    for (int i = 0; i < 30; i++)
        ASSERT_TRUE(input->Send("key BackSpace"));
    ASSERT_TRUE(input->Send("type ntp.example.org"));
    ASSERT_TRUE(input->Send("key Tab"));
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Lumictl({"tree"}).out.find("\"NTP Server: \" = ntp.example.org") !=
               std::string::npos;
    })) << Lumictl({"tree"}).out;

    // Closed by the compositor (its kill, as its title bar's close does): the window is asked
    // to quit, and saves.
    sway->Msg("'[app_id=\"lumitick\" title=\"RoviDuridid Prefs\"]' kill");
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return Lumictl({"tree"}).out.find("RoviDuridid Prefs") == std::string::npos; }));
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return !sway->Toplevel("RoviDuridid Prefs", &x, &y, &width, &height); }));
    EXPECT_NE(
        e2e::ReadFile(boot + "/home/config/settings/LumitickUTSettings").find("ntp.example.org"),
        std::string::npos)
        << "the record is saved";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(ClockWayland, ASecondOutputTakesTheTrayWhereAsked)
{
    sway->Msg("create_output");
    ASSERT_TRUE(e2e::PollUntil(
        [&] { return sway->Msg("-t get_outputs").find("HEADLESS-2") != std::string::npos; }));
    sway->Msg("output HEADLESS-2 mode 640x480 position " + std::to_string(kWidth) + " 0");
    ASSERT_TRUE(
        input->Send("extent " + std::to_string(kWidth + 640) + " " + std::to_string(kHeight)));
    ASSERT_NO_FATAL_FAILURE(StartClock({"--tray-at", std::to_string(kWidth + 40) + ",30"}));
    e2e::Frame tray;
    ASSERT_TRUE(e2e::PollUntil([&] {
        return WindowFrame("Deskbar", &tray) && tray.left == kWidth + 40;
    })) << Lumictl({"tree"}).out;
    EXPECT_EQ(tray.top, 30);
    std::string difference;
    EXPECT_TRUE(e2e::PollUntil([&] { return (difference = TrayDifference(tray)).empty(); }))
        << "shown on the second output: " << difference;

    // (Its removal under the tray cannot be tried here: sway 1.7 cannot disable a headless
    // output, and has no command that unplugs one.)
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// Where the compositor leaves the decoration to us (sway answers client-side for our windows:
// its configuration says `border csd` for them), each window gets our own title bar above it,
// part of what the compositor places: it shows the desktop's own title bar, a drag on it has
// sway move the window, its close box asks the window to quit. When sway decorates the window
// again ours goes, and comes back when it stops.
TEST_F(ClockWayland, WhereTheCompositorLeavesDecorationToUsWindowsGetOurTitleBar)
{
    input.reset();
    sway = std::make_unique<e2e::Sway>(kWidth, kHeight, dir + "/sway-csd.log", 1,
                                       "for_window [app_id=\"lumitick\"] border csd\n");
    ASSERT_FALSE(sway->Display().empty()) << e2e::ReadFile(dir + "/sway-csd.log");
    input = std::make_unique<e2e::WaylandInput>(sway->Display(), kWidth, kHeight, WAYLAND_INPUT);
    ASSERT_TRUE(input->Ready());
    ASSERT_NO_FATAL_FAILURE(StartClock());
    e2e::Frame frame;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(OpenPrefs(&frame, &x, &y, &width, &height));
    // The tab (20 pixels) and the border row below it, left of the content by its border.
    constexpr int kAbove = 21, kLeft = 1;
    EXPECT_EQ(height, frame.Height() + kAbove) << "our title bar is part of the toplevel";
    EXPECT_GE(width, frame.Width());
    const std::string screen = dir + "/screen.png", window = dir + "/prefs.png";
    std::string difference;
    EXPECT_TRUE(e2e::PollUntil([&] {
        Lumictl({"snapshot", window, "--window", "RoviDuridid Prefs"});
        difference =
            e2e::FirstDifference(sway->Grab(x + kLeft, y + kAbove, frame.Width(), frame.Height()),
                                 0, 0, 1, e2e::LoadPng(window));
        return difference.empty();
    })) << "the content below it: "
        << difference;
    // The title bar as the desktop draws it on its own screen (its left part: the close box
    // and the title's start).
    constexpr int kShown = 80;
    EXPECT_TRUE(e2e::PollUntil([&] {
        Lumictl({"snapshot", screen});
        difference = e2e::FirstDifference(sway->Grab(x, y, kShown, kAbove), -(frame.left - kLeft),
                                          -(frame.top - kAbove), 1, e2e::LoadPng(screen),
                                          {frame.left - kLeft, frame.top - kAbove, kShown, kAbove});
        return difference.empty();
    })) << "the title bar: "
        << difference;

    // Dragged by the title bar (right of the close box): sway moves it along. Sway takes the
    // move when the desktop asks, a little after the press: from then on the window keeps its
    // place against the pointer.
    const auto to = [&](int px, int py) {
        return input->Send("move " + std::to_string(px) + " " + std::to_string(py));
    };
    const int pressX = x + 60, pressY = y + 10;
    ASSERT_TRUE(to(pressX, pressY));
    ASSERT_TRUE(input->Send("press 1"));
    int step = 0, movedX = x, movedY = y;
    ASSERT_TRUE(e2e::PollUntil([&] {
        step += 2;
        return to(pressX + step, pressY + step) && Settled(&movedX, &movedY, &width, &height) &&
               movedX != x;
    })) << "the window follows the pointer";
    const int offsetX = movedX - (pressX + step), offsetY = movedY - (pressY + step);
    ASSERT_TRUE(to(pressX + 160, pressY + 90));
    ASSERT_TRUE(input->Send("release 1"));
    EXPECT_TRUE(e2e::PollUntil([&] {
        return sway->Toplevel("RoviDuridid Prefs", &movedX, &movedY, &width, &height) &&
               movedX == pressX + 160 + offsetX && movedY == pressY + 90 + offsetY;
    })) << movedX
        << "," << movedY << " from " << x << "," << y;
    EXPECT_NE(Lumictl({"tree"}).out.find("RoviDuridid Prefs"), std::string::npos)
        << "a drag, not a close";

    // Sway decorating it now: our title bar goes; and comes back when sway stops.
    sway->Msg("'[app_id=\"lumitick\"]' border normal");
    EXPECT_TRUE(e2e::PollUntil([&] {
        return sway->Toplevel("RoviDuridid Prefs", &x, &y, &width, &height) &&
               height == frame.Height();
    })) << height;
    sway->Msg("'[app_id=\"lumitick\"]' border csd");
    ASSERT_TRUE(e2e::PollUntil([&] { return Settled(&x, &y, &width, &height); }));
    EXPECT_EQ(height, frame.Height() + kAbove);

    // A server typed in, then its close box: the window asked to quit saves the record.
    ASSERT_NO_FATAL_FAILURE(
        ClickEntry("check box \"Enable Time Updater\"", 1, &frame, x + kLeft, y + kAbove));
    ASSERT_NO_FATAL_FAILURE(
        ClickEntry("text field \"NTP Server: \"", 1, &frame, x + kLeft, y + kAbove));
    ASSERT_TRUE(input->Send("key End"));
    for (int i = 0; i < 30; i++)
        ASSERT_TRUE(input->Send("key BackSpace"));
    ASSERT_TRUE(input->Send("type ntp.example.org"));
    ASSERT_TRUE(input->Send("key Tab"));
    ASSERT_TRUE(e2e::PollUntil([&] { return ServerField() == "ntp.example.org"; }))
        << ServerField();
    ASSERT_NO_FATAL_FAILURE(
        ClickEntry("close box \"RoviDuridid Prefs\"", 1, &frame, x + kLeft, y + kAbove));
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return Lumictl({"tree"}).out.find("RoviDuridid Prefs") == std::string::npos; }));
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return !sway->Toplevel("RoviDuridid Prefs", &x, &y, &width, &height); }));
    EXPECT_NE(
        e2e::ReadFile(boot + "/home/config/settings/LumitickUTSettings").find("ntp.example.org"),
        std::string::npos)
        << "the record is saved";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// A key held in a field repeats as the compositor's repeat_info says, as repeated key-downs;
// it stops when released, and when the keyboard goes elsewhere while it is still held (the
// tray's menu takes it). Stopping is seen as nothing more arriving for well over the
// compositor's repeat delay.
TEST_F(ClockWayland, AHeldKeyRepeatsUntilReleasedOrTheFocusGoes)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    e2e::Frame frame;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(OpenPrefs(&frame, &x, &y, &width, &height));
    // Under sway's own title bar: the content is the bottom of what it places.
    const int left = x + width - frame.Width(), top = y + height - frame.Height();
    ASSERT_NO_FATAL_FAILURE(ClickEntry("check box \"Enable Time Updater\"", 1, &frame, left, top));
    ASSERT_NO_FATAL_FAILURE(ClickEntry("text field \"NTP Server: \"", 1, &frame, left, top));
    ASSERT_TRUE(input->Send("key End"));
    for (int i = 0; i < 30; i++)
        ASSERT_TRUE(input->Send("key BackSpace"));
    ASSERT_TRUE(e2e::PollUntil([&] { return ServerField().empty(); })) << ServerField();

    // One press, held: the field fills with the letter.
    ASSERT_TRUE(input->Send("hold x"));
    ASSERT_TRUE(e2e::PollUntil([&] { return ServerField().size() >= 4; })) << ServerField();
    ASSERT_TRUE(input->Send("free x"));
    ASSERT_TRUE(input->Send("type y"));
    std::string value;
    ASSERT_TRUE(e2e::PollUntil([&] {
        value = ServerField();
        return !value.empty() && value.back() == 'y';
    })) << value;
    EXPECT_EQ(value.find_first_not_of('x'), value.size() - 1) << value;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(ServerField(), value) << "nothing after the release";

    // Held again, then the tray's menu takes the keyboard: no more of it.
    ASSERT_TRUE(input->Send("hold x"));
    ASSERT_TRUE(e2e::PollUntil([&] { return ServerField().size() >= value.size() + 3; }))
        << ServerField();
    e2e::Frame menu;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(&menu));
    // (A repeat already under way when the keyboard moved may still land.)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string held = ServerField();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(ServerField(), held) << "nothing after the focus went";
    ASSERT_TRUE(input->Send("free x"));
    ASSERT_TRUE(input->Send("key Escape"));
    EXPECT_TRUE(e2e::PollUntil([&] { return !MenuFrame(&menu); }));
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// An output at scale 2: the tray's buffer has twice its pixels each way, every pixel of ours
// shown as 2 x 2, at the top right of the output's logical space.
TEST_F(ClockWayland, TheTrayTakesItsOutputsScale)
{
    sway.reset();
    input.reset();
    sway = std::make_unique<e2e::Sway>(kWidth, kHeight, dir + "/sway-scaled.log", 2);
    ASSERT_FALSE(sway->Display().empty()) << e2e::ReadFile(dir + "/sway-scaled.log");
    input = std::make_unique<e2e::WaylandInput>(sway->Display(), kWidth / 2, kHeight / 2,
                                                WAYLAND_INPUT);
    ASSERT_TRUE(input->Ready());
    ASSERT_NO_FATAL_FAILURE(StartClock());
    e2e::Frame tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("Deskbar", &tray); }));
    EXPECT_EQ(tray.right, kWidth / 2 - 1) << "our screen is the output's logical space";
    ASSERT_NO_FATAL_FAILURE(Choose("Show Seconds")); // a picture that holds for a minute
    std::string difference;
    EXPECT_TRUE(e2e::PollUntil([&] {
        e2e::Frame now;
        if (!WindowFrame("Deskbar", &now))
            return false;
        const std::string snapshot = dir + "/tray.png";
        Lumictl({"snapshot", snapshot, "--window", "Deskbar"});
        // grim reads logical coordinates at the output's scale: 2 pixels for each.
        const e2e::Picture shown = sway->Grab(now.left, now.top, now.Width(), now.Height());
        difference = e2e::FirstDifference(shown, 0, 0, 2, e2e::LoadPng(snapshot));
        return difference.empty();
    })) << difference;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(ClockWayland, WhenTheCompositorGoesAwayTheDesktopSavesAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("24 Hour Clock"));
    const std::string tray = boot + "/home/config/settings/deskbar/tray";
    std::filesystem::remove(tray);
    input.reset();
    sway->Stop();
    ASSERT_TRUE(e2e::PollUntil([&] { return DesktopMaps().empty(); })) << "the desktop quit";
    EXPECT_EQ(Terminate(), 0);
    EXPECT_NE(e2e::ReadFile(dir + "/desktop.err").find("the Wayland compositor went away"),
              std::string::npos)
        << e2e::ReadFile(dir + "/desktop.err");
    EXPECT_TRUE(std::filesystem::exists(tray)) << "the tray saved on the way out";
    bool hour24 = false;
    EXPECT_TRUE(DisplayFlag("24hr", &hour24) && hour24);
}

// auto: Wayland where the compositor answers with the layer shell; where none answers, a line
// naming the variable, and the next presenter that can run.
TEST_F(ClockWayland, AutoChoosesTheCompositorWhereItAnswersElseSaysWhy)
{
    desktopCommand.insert(desktopCommand.begin(), {"/usr/bin/env", "-uDISPLAY"});
    ASSERT_TRUE(StartDesktop({"--presenter", "auto"}, {sway->Variable()}))
        << e2e::ReadFile(dir + "/desktop.err");
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    e2e::Frame tray;
    std::string difference = "no tray";
    EXPECT_TRUE(e2e::PollUntil([&] {
        return WindowFrame("Deskbar", &tray) && tray.right == kWidth - 1 &&
               (difference = TrayDifference(tray)).empty();
    })) << difference;
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(desktopErrors, "");

    ASSERT_TRUE(
        StartDesktop({"--presenter", "auto"}, {"WAYLAND_DISPLAY=" + dir + "/no-such-compositor"}));
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_NE(desktopErrors.find("no Wayland surfaces: cannot connect to the compositor"),
              std::string::npos)
        << desktopErrors;
    EXPECT_NE(desktopErrors.find("the screen is shown nowhere"), std::string::npos)
        << desktopErrors;
}

// The same presenter on KDE's kwin (its virtual backend): kwin takes the tray's layer surface,
// its resizes and a toplevel without a protocol error (which would end the connection, and the
// desktop with "the Wayland compositor went away"). Its pixels are not read: kwin offers no
// screen copy that grim reads.
class ClockKwin : public e2e::ClockSession {};

TEST_F(ClockKwin, KwinTakesTheTrayItsResizeAndAToplevelWithoutAProtocolError)
{
    REQUIRE_PREREQUISITE(e2e::Kwin::Installed(),
                         "kwin_wayland is not installed (./dev test installs it)");
    REQUIRE_PREREQUISITE(geteuid() == 0, "kwin runs as a user of the test's own: needs root");
    e2e::Kwin kwin(kWidth, kHeight, dir + "/kwin.log");
    ASSERT_FALSE(kwin.Display().empty())
        << "kwin did not start: " << e2e::ReadFile(dir + "/kwin.log");
    desktopCommand.insert(desktopCommand.begin(), {"/usr/bin/env", "-uDISPLAY"});
    std::vector<std::string> flags = {"--presenter", "wayland"};
    for (const std::string& flag : PinnedTime())
        flags.push_back(flag);
    ASSERT_TRUE(StartDesktop(flags, {kwin.Variable()})) << e2e::ReadFile(dir + "/desktop.err");
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    e2e::Frame clock, tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return ClockFrame(&clock); })) << Lumictl({"tree"}).out;
    ASSERT_TRUE(WindowFrame("Deskbar", &tray));
    EXPECT_EQ(tray.right, kWidth - 1) << "our screen is kwin's output";
    ASSERT_NO_FATAL_FAILURE(Choose("Show Seconds"));
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    e2e::Frame prefs;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &prefs); }));
    // Some ticks' commits, the prefs window's first ones among them.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(DesktopAnswers(5)) << e2e::ReadFile(dir + "/desktop.err");
    EXPECT_TRUE(kwin.Running()) << e2e::ReadFile(dir + "/kwin.log");
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
    EXPECT_EQ(desktopErrors, "");
}

} // namespace
