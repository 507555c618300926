// The clock on the host's own windows (the native presenter) under Xvfb, with a real window
// manager from Debian (openbox, started by the test) and with none, installed by `lumitick` as
// a user would and driven by real X input (xdotool); what the X screen shows is read back from
// its pixels (xwd) and its windows' properties (xprop, xwininfo).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClockSession.h"
#include "Prerequisite.h"
#include "XServer.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// An X window as the X server has it: where its content lies on the screen and how large.
struct XWindow {
    std::string id;
    int left = 0, top = 0, width = 0, height = 0;
};

class ClockNative : public e2e::ClockSession {
protected:
    void SetUp() override
    {
        ClockSession::SetUp();
        const char* missing = e2e::XServer::MissingTool();
        REQUIRE_PREREQUISITE(missing == nullptr,
                             missing << " is not installed (./dev test installs it)");
        for (const char* program : {"xprop", "xwininfo", "python3"}) {
            REQUIRE_PREREQUISITE(e2e::HaveProgram(program),
                                 program << " is not installed (./dev test installs it)");
        }
    }

    void TearDown() override
    {
        ClockSession::TearDown();
        windowManager.reset();
        xserver.reset();
    }

    // A fresh X server of that size, with openbox on it when asked.
    void StartX(bool withWindowManager, int width = kScreenWidth, int height = kScreenHeight)
    {
        windowManager.reset();
        xserver = std::make_unique<e2e::XServer>(width, height);
        ASSERT_FALSE(xserver->Display().empty()) << "Xvfb did not start";
        if (!withWindowManager)
            return;
        REQUIRE_PREREQUISITE(e2e::HaveProgram("openbox"),
                             "openbox is not installed (./dev test installs it)");
        windowManager = std::make_unique<e2e::Child>(
            std::vector<std::string>{"openbox", "--sm-disable"},
            std::vector<std::string>{xserver->Variable()}, -1, -1, dir + "/openbox.err");
        // Up once it names itself on the root window.
        ASSERT_TRUE(e2e::PollUntil([&] {
            return xserver->X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                   std::string::npos;
        })) << e2e::ReadFile(dir + "/openbox.err");
    }

    // The desktop on the native presenter with the clock added by `lumitick`.
    void StartClock(std::vector<std::string> flags = {})
    {
        flags.insert(flags.begin(), {"--presenter", "native"});
        for (const std::string& flag : PinnedTime())
            flags.push_back(flag);
        ASSERT_TRUE(StartDesktop(flags, {xserver->Variable()}))
            << e2e::ReadFile(dir + "/desktop.err");
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
        ASSERT_TRUE(e2e::PollUntil([&] { return ClockFrame(&clock); })) << Lumictl({"tree"}).out;
    }

    // The mapped X window of that name and size, or false. Where its content lies comes from
    // xwininfo: xdotool counts a window manager's frame in twice.
    bool Find(const std::string& name, int width, int height, XWindow* window)
    {
        window->width = width, window->height = height;
        int left = 0, top = 0;
        if (!xserver->FindWindow("^" + name + "$", width, height, &window->id, &left, &top))
            return false;
        const std::string info = xserver->X("xwininfo -id " + window->id);
        const size_t x = info.find("Absolute upper-left X:"),
                     y = info.find("Absolute upper-left Y:");
        return x != std::string::npos && y != std::string::npos &&
               sscanf(info.c_str() + x, "Absolute upper-left X: %d", &window->left) == 1 &&
               sscanf(info.c_str() + y, "Absolute upper-left Y: %d", &window->top) == 1;
    }

    // The tray's X window, of the size of the tray's frame at `scale`.
    bool Tray(XWindow* tray, int scale = 1)
    {
        e2e::Frame frame;
        return WindowFrame("Deskbar", &frame) &&
               Find("Deskbar", frame.Width() * scale, frame.Height() * scale, tray);
    }

    std::string Property(const XWindow& window, const char* name)
    {
        return xserver->X("xprop -id " + window.id + " " + name);
    }
    bool OverrideRedirect(const std::string& id)
    {
        return xserver->X("xwininfo -id " + id).find("Override Redirect State: yes") !=
               std::string::npos;
    }
    // A mapped override-redirect window: the open menu.
    bool Popup(XWindow* popup)
    {
        // Ours: the window manager may have override-redirect windows of its own.
        std::istringstream ids(xserver->X("xdotool search --onlyvisible --classname lumitick"));
        for (std::string id; std::getline(ids, id);) {
            if (!OverrideRedirect(id))
                continue;
            const std::string geometry = xserver->X("xdotool getwindowgeometry --shell " + id);
            const size_t at = geometry.find("X=");
            popup->id = id;
            return at != std::string::npos &&
                   sscanf(geometry.c_str() + at, "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &popup->left,
                          &popup->top, &popup->width, &popup->height) == 4;
        }
        return false;
    }

    // What the clock reads on the X screen, its tray shown by `tray`.
    std::string Reading(const XWindow& tray)
    {
        e2e::Frame frame;
        if (!WindowFrame("Deskbar", &frame))
            return "no tray";
        const e2e::Picture shown = e2e::ParseXwd(xserver->X("xwd -silent -id " + tray.id));
        return e2e::ReadClock(shown, clock.left - frame.left, clock.top - frame.top, clock.Width());
    }

    // A real click in the middle of an entry of the accessibility tree (screen = X screen).
    void ClickEntry(const std::string& entry, int button = 1)
    {
        e2e::Frame frame;
        ASSERT_TRUE(e2e::PollUntil([&] { return EntryFrame(entry, &frame); }))
            << entry << Lumictl({"tree"}).out;
        xserver->Click((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2, button);
    }

    // A right click on the clock with real X input, and the popup it opens.
    void OpenMenu(const XWindow& tray, XWindow* popup, int* x = nullptr, int* y = nullptr)
    {
        const int px = tray.left + 20, py = tray.top + 8;
        xserver->Click(px, py, 3);
        ASSERT_TRUE(e2e::PollUntil([&] { return Popup(popup); })) << Lumictl({"tree"}).out;
        if (x != nullptr)
            *x = px, *y = py;
    }

    // The open menu's frame, from the accessibility tree.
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

    // The README's pictures, from the run with a window manager.
    void Picture(const char* name, e2e::Area area)
    {
        const char* folder = getenv("LUMITICK_DOC_PICTURES");
        if (folder == nullptr || windowManager == nullptr)
            return;
        EXPECT_TRUE(e2e::WritePng(std::string(folder) + "/" + name, xserver->Screen(), area));
    }

    std::unique_ptr<e2e::XServer> xserver;
    std::unique_ptr<e2e::Child> windowManager;
    e2e::Frame clock;
};

class ClockNativeWithAndWithoutWindowManager : public ClockNative,
                                               public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ClockNative::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            ASSERT_NO_FATAL_FAILURE(StartX(GetParam()));
        }
    }
};

TEST_P(ClockNativeWithAndWithoutWindowManager, TheTrayIsADockAtTheTopRightWithTheTraysPixels)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    XWindow tray;
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Tray(&tray) && tray.left + tray.width == kScreenWidth;
    })) << Lumictl({"tree"}).out
        << e2e::ReadFile(dir + "/desktop.err");
    EXPECT_EQ(tray.top, 0);
    EXPECT_NE(Property(tray, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DOCK"),
              std::string::npos);
    const std::string state = Property(tray, "_NET_WM_STATE");
    for (const char* s :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(state.find(s), std::string::npos) << state;

    // Its pixels are the tray's, as the desktop's own snapshot has them.
    ASSERT_NO_FATAL_FAILURE(Choose("Show Seconds")); // a picture that holds for a minute
    XWindow narrow;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&narrow); })) << Lumictl({"tree"}).out;
    EXPECT_LT(narrow.width, tray.width) << "it narrows with the seconds gone";
    EXPECT_EQ(narrow.height, tray.height);
    EXPECT_EQ(narrow.left + narrow.width, kScreenWidth) << "still at the right";
    std::string difference;
    EXPECT_TRUE(e2e::PollUntil([&] {
        const std::string snapshot = dir + "/tray.png";
        Lumictl({"snapshot", snapshot, "--window", "Deskbar"});
        const e2e::Picture shown = e2e::ParseXwd(xserver->X("xwd -silent -id " + narrow.id));
        difference = e2e::FirstDifference(shown, 0, 0, 1, e2e::LoadPng(snapshot));
        return difference.empty();
    })) << difference;

    // While the picture holds, nothing goes to the X server (nor anywhere): the bytes the
    // desktop has written stay the same over a second.
    int pid = 0;
    ASSERT_EQ(sscanf(Property(narrow, "_NET_WM_PID").c_str(), "_NET_WM_PID(CARDINAL) = %d", &pid),
              1);
    const std::string io = "/proc/" + std::to_string(pid) + "/io";
    const auto written = [&] {
        const std::string text = e2e::ReadFile(io);
        const size_t at = text.find("wchar:");
        return at == std::string::npos ? -1L : atol(text.c_str() + at + 6);
    };
    ASSERT_GE(written(), 0) << io;
    long before = -1, after = -2;
    EXPECT_TRUE(e2e::PollUntil([&] {
        before = written();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        after = written();
        return before == after;
    })) << before
        << " then " << after << " bytes written";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_P(ClockNativeWithAndWithoutWindowManager, ARightClickOpensAPopupWhoseItemsTakeRealClicks)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    XWindow tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray); })) << Lumictl({"tree"}).out;
    std::string reading;
    ASSERT_TRUE(e2e::PollUntil([&] { return (reading = Reading(tray)).rfind("03:0", 0) == 0; }))
        << reading;

    XWindow popup;
    int x = 0, y = 0;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(tray, &popup, &x, &y));
    // At the pointer, moved left as far as it must to stay on the screen.
    EXPECT_EQ(popup.top, y);
    EXPECT_EQ(popup.left, std::min(x, kScreenWidth - popup.width));
    e2e::Frame menu;
    ASSERT_TRUE(MenuFrame(&menu)) << Lumictl({"tree"}).out;
    EXPECT_EQ(popup.width, menu.Width());
    EXPECT_EQ(popup.height, menu.Height());
    Picture("native-menu.png",
            e2e::Area{kScreenWidth - 420, 0, 420, popup.top + popup.height + 12});

    ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"24 Hour Clock\""));
    EXPECT_TRUE(e2e::PollUntil([&] { return (reading = Reading(tray)).rfind("15:0", 0) == 0; }))
        << "the afternoon in 24 hours: " << reading;
    EXPECT_TRUE(e2e::PollUntil([&] { return !Popup(&popup); })) << "the popup went";
    bool hour24 = false;
    EXPECT_TRUE(DisplayFlag("24hr", &hour24) && hour24);

    // A click outside closes it and goes nowhere else.
    ASSERT_NO_FATAL_FAILURE(OpenMenu(tray, &popup));
    xserver->Click(300, 400, 1);
    EXPECT_TRUE(e2e::PollUntil([&] { return !Popup(&popup); })) << "closed by a click outside";
    EXPECT_EQ(Lumictl({"tree"}).out.find("menu item"), std::string::npos);
    // And Escape.
    ASSERT_NO_FATAL_FAILURE(OpenMenu(tray, &popup));
    xserver->X("xdotool key Escape");
    EXPECT_TRUE(e2e::PollUntil([&] { return !Popup(&popup); })) << "closed by Escape";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// Press, drag and release: the menu the press opened chooses the item the release is on, and a
// click that opens the menu chooses nothing by its release.
TEST_P(ClockNativeWithAndWithoutWindowManager, ADragFromThePressThatOpensTheMenuChoosesOnRelease)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    XWindow tray, popup;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray); })) << Lumictl({"tree"}).out;
    const std::string press = std::to_string(tray.left + 20) + " " + std::to_string(tray.top + 8);
    xserver->X("xdotool mousemove " + press + " mousedown 3");
    ASSERT_TRUE(e2e::PollUntil([&] { return Popup(&popup); })) << Lumictl({"tree"}).out;
    e2e::Frame item;
    ASSERT_TRUE(e2e::PollUntil([&] { return EntryFrame("menu item \"24 Hour Clock\"", &item); }))
        << Lumictl({"tree"}).out;
    const int x = (item.left + item.right) / 2, y = (item.top + item.bottom) / 2;
    xserver->X("xdotool mousemove " + std::to_string(x - 5) + " " + std::to_string(y) +
               " mousemove " + std::to_string(x) + " " + std::to_string(y) + " mouseup 3");
    bool hour24 = false;
    EXPECT_TRUE(e2e::PollUntil([&] { return DisplayFlag("24hr", &hour24) && hour24; }))
        << "chosen on the release";
    EXPECT_TRUE(e2e::PollUntil([&] { return !Popup(&popup); })) << "the popup went";

    // A click opens it and stays open; a second click chooses.
    ASSERT_NO_FATAL_FAILURE(OpenMenu(tray, &popup));
    ASSERT_TRUE(e2e::PollUntil([&] { return EntryFrame("menu item \"24 Hour Clock\"", &item); }));
    EXPECT_TRUE(Popup(&popup)) << "still open after the click's release";
    ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"24 Hour Clock\""));
    EXPECT_TRUE(e2e::PollUntil([&] { return DisplayFlag("24hr", &hour24) && !hour24; }))
        << "chosen by the second click";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_P(ClockNativeWithAndWithoutWindowManager, ThePrefsWindowIsATopLevelWindowThatTakesKeysAndSaves)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    XWindow tray, popup;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray); })) << Lumictl({"tree"}).out;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(tray, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"RoviDuridid Prefs...\""));

    // A top-level window of its title at its frame's place, its content there.
    e2e::Frame frame;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &frame); }))
        << Lumictl({"tree"}).out;
    XWindow prefs;
    ASSERT_TRUE(e2e::PollUntil(
        [&] { return Find("RoviDuridid Prefs", frame.Width(), frame.Height(), &prefs); }));
    EXPECT_FALSE(OverrideRedirect(prefs.id));
    EXPECT_EQ(prefs.left, frame.left);
    EXPECT_EQ(prefs.top, frame.top);
    if (windowManager != nullptr) {
        // Decorated by the window manager: in a frame window of its own.
        const std::string tree = xserver->X("xwininfo -tree -id " + prefs.id);
        const size_t parent = tree.find("Parent window id:");
        ASSERT_NE(parent, std::string::npos) << tree;
        EXPECT_EQ(tree.substr(parent, tree.find('\n', parent) - parent).find("(the root window)"),
                  std::string::npos)
            << tree;
    }

    // Real clicks and keys: on, then the server's name typed into its field.
    ASSERT_NO_FATAL_FAILURE(ClickEntry("check box \"Enable Time Updater\""));
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Lumictl({"tree"}).out.find("\"Enable Time Updater\" = on") != std::string::npos;
    })) << Lumictl({"tree"}).out;
    ASSERT_NO_FATAL_FAILURE(ClickEntry("text field \"NTP Server: \""));
    std::string erase = "xdotool key --delay 5 End";
    for (int i = 0; i < 30; i++)
        erase += " BackSpace";
    xserver->X(erase);
    xserver->X("xdotool type --delay 5 ntp.example.org");
    xserver->X("xdotool key Tab");
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Lumictl({"tree"}).out.find("\"NTP Server: \" = ntp.example.org") !=
               std::string::npos;
    })) << Lumictl({"tree"}).out;
    Picture("native-window.png", e2e::Area{0, 0, kScreenWidth, frame.bottom + 40});

    // The window manager's close box: a delete request, as close-window.py sends it.
    EXPECT_EQ(
        e2e::Output(xserver->Variable() + " python3 " + CLOSE_WINDOW + " " + prefs.id + " 2>&1"),
        "");
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return Lumictl({"tree"}).out.find("RoviDuridid Prefs") == std::string::npos; }));
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return !Find("RoviDuridid Prefs", frame.Width(), frame.Height(), &prefs); }));
    EXPECT_NE(
        e2e::ReadFile(boot + "/home/config/settings/LumitickUTSettings").find("ntp.example.org"),
        std::string::npos)
        << "the record is saved";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// An empty tray has no dock window: none while the desktop runs without an item, none once the
// clock is quit (a window still open keeps the desktop running), and one again at the top right,
// keeping its room, once `lumitick` puts the clock back.
TEST_P(ClockNativeWithAndWithoutWindowManager, AnEmptyTrayHasNoDockWindowUntilAnItemComes)
{
    std::vector<std::string> flags = {"--presenter", "native"};
    for (const std::string& flag : PinnedTime())
        flags.push_back(flag);
    ASSERT_TRUE(StartDesktop(flags, {xserver->Variable()})) << e2e::ReadFile(dir + "/desktop.err");
    const auto docks = [&] {
        return xserver->X("xdotool search --onlyvisible --name '^Deskbar$'");
    };
    e2e::Frame frame;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("Deskbar", &frame); }))
        << Lumictl({"tree"}).out;
    // Time for the presenter's first looks, which showed the empty tray before.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(docks(), "") << "a dock for the empty tray";
    EXPECT_EQ(xserver->X("xdotool search --onlyvisible --classname lumitick"), "");

    const auto atTopRight = [&](XWindow* tray) {
        return e2e::PollUntil([&] {
            return Tray(tray) && tray->left + tray->width == kScreenWidth && tray->top == 0;
        });
    };
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    XWindow tray;
    ASSERT_TRUE(atTopRight(&tray)) << Lumictl({"tree"}).out << docks();
    EXPECT_NE(Property(tray, "_NET_WM_STRUT_PARTIAL").find(" = "), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &frame); }));
    ASSERT_NO_FATAL_FAILURE(Choose("Quit"));
    EXPECT_TRUE(e2e::PollUntil([&] { return docks().empty(); })) << "the dock stays: " << docks();
    XWindow prefs;
    EXPECT_TRUE(Find("RoviDuridid Prefs", frame.Width(), frame.Height(), &prefs))
        << "the window stays";

    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    ASSERT_TRUE(atTopRight(&tray)) << Lumictl({"tree"}).out << docks();
    EXPECT_NE(Property(tray, "_NET_WM_STRUT_PARTIAL").find(" = "), std::string::npos)
        << "its room kept again";
    ASSERT_TRUE(e2e::PollUntil([&] { return ClockFrame(&clock); })) << Lumictl({"tree"}).out;
    std::string reading;
    EXPECT_TRUE(e2e::PollUntil([&] { return (reading = Reading(tray)).rfind("03:0", 0) == 0; }))
        << reading;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

INSTANTIATE_TEST_SUITE_P(WindowManager, ClockNativeWithAndWithoutWindowManager,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Openbox" : "None";
                         });

// X reports the wheel as presses of buttons 4 and 5: over the Time preferences' list of zones
// they scroll it, a notch at a time.
TEST_F(ClockNative, TheWheelScrollsTheListUnderThePointer)
{
    ASSERT_NO_FATAL_FAILURE(StartX(false));
    ASSERT_NO_FATAL_FAILURE(StartClock({"--install", TIME_IMAGE}));
    XWindow tray, popup;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray); })) << Lumictl({"tree"}).out;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(tray, &popup));
    ASSERT_NO_FATAL_FAILURE(ClickEntry("menu item \"Change Time...\""));
    e2e::Frame list;
    ASSERT_TRUE(e2e::PollUntil([&] { return EntryFrame("list \"zones\"", &list); }))
        << Lumictl({"tree"}).out;
    auto firstRow = [&] {
        return FirstLabel("list item");
    };
    const std::string top = firstRow();
    ASSERT_FALSE(top.empty()) << Lumictl({"tree"}).out;
    // The zone in use, UTC, is at the list's end, so the list shows its last rows: up first.
    const int x = (list.left + list.right) / 2, y = (list.top + list.bottom) / 2;
    xserver->Click(x, y, 4);
    std::string scrolled;
    EXPECT_TRUE(e2e::PollUntil([&] { return (scrolled = firstRow()) != top; })) << scrolled;
    xserver->Click(x, y, 5);
    EXPECT_TRUE(e2e::PollUntil([&] { return (scrolled = firstRow()) == top; })) << scrolled;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// The updater's field with real keys and another program of the host's (xclip) on the other
// side of the clipboard: select all and type replaces the prompt, what is copied (and selected)
// there reaches xclip, what xclip holds is pasted (Ctrl+V, and the middle button for the
// primary selection), and a long name stays inside the field, off its label.
TEST_F(ClockNative, TextMovesBetweenAFieldAndOtherProgramsThroughTheClipboard)
{
    REQUIRE_PREREQUISITE(e2e::HaveProgram("xclip"),
                         "xclip is not installed (./dev test installs it)");
    ASSERT_NO_FATAL_FAILURE(StartX(true));
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    e2e::Frame window, field;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &window); }));
    XWindow prefs;
    ASSERT_TRUE(e2e::PollUntil(
        [&] { return Find("RoviDuridid Prefs", window.Width(), window.Height(), &prefs); }));
    ASSERT_NO_FATAL_FAILURE(ClickEntry("check box \"Enable Time Updater\""));
    ASSERT_TRUE(EntryFrame("text field \"NTP Server: \"", &field)) << Lumictl({"tree"}).out;
    // The label, left of the field, as the X screen shows it before any typing.
    const e2e::Area label{window.left, field.top, field.left - window.left, field.Height()};
    ASSERT_GT(label.width, 10);
    const auto labelPixels = [&] {
        const e2e::Picture screen = xserver->Screen();
        std::vector<uint32_t> pixels;
        for (int y = label.top; y < label.top + label.height; y++)
            for (int x = label.left; x < label.left + label.width; x++)
                pixels.push_back(screen.Contains(x, y) ? screen.At(x, y) : 0);
        return pixels;
    };
    const std::vector<uint32_t> labelBefore = labelPixels();
    const auto fieldHolds = [&](const std::string& text) {
        // The tree gives no value for an empty field.
        const std::string entry =
            text.empty() ? "text field \"NTP Server: \" (" : "\"NTP Server: \" = " + text + " ";
        return e2e::PollUntil(
            [&] { return Lumictl({"tree"}).out.find(entry) != std::string::npos; });
    };
    const auto hostHas = [&](const char* selection, const std::string& text) {
        std::string held;
        const bool found = e2e::PollUntil([&] {
            held = xserver->X(std::string("timeout 5 xclip -o -selection ") + selection);
            return held == text;
        });
        EXPECT_TRUE(found) << selection << " holds \"" << held << "\"";
        return found;
    };

    ASSERT_NO_FATAL_FAILURE(ClickEntry("text field \"NTP Server: \""));
    xserver->X("xdotool key ctrl+a");
    xserver->X("xdotool type --delay 5 ntp.copied.example");
    EXPECT_TRUE(fieldHolds("ntp.copied.example")) << Lumictl({"tree"}).out;
    xserver->X("xdotool key ctrl+a ctrl+c");
    hostHas("clipboard", "ntp.copied.example");
    hostHas("primary", "ntp.copied.example");

    // From the other program (which stays as the owner in the background, its output away from
    // ours): Ctrl+V, until the clipboard's new text has come over.
    xserver->X("sh -c 'printf pasted.example | xclip -selection clipboard -i >/dev/null'");
    EXPECT_TRUE(e2e::PollUntil([&] {
        xserver->X("xdotool key ctrl+a ctrl+v");
        return Lumictl({"tree"}).out.find("\"NTP Server: \" = pasted.example ") !=
               std::string::npos;
    })) << Lumictl({"tree"}).out;
    // The middle button pastes the primary selection where it is pressed (the end).
    std::string erase = "xdotool key --delay 2 End";
    for (int i = 0; i < 20; i++)
        erase += " BackSpace";
    xserver->X(erase);
    EXPECT_TRUE(fieldHolds("")) << Lumictl({"tree"}).out;
    xserver->X("sh -c 'printf primary.example | xclip -selection primary -i >/dev/null'");
    EXPECT_TRUE(e2e::PollUntil([&] {
        xserver->Click(field.right - 3, (field.top + field.bottom) / 2, 2);
        return Lumictl({"tree"}).out.find("primary.example") != std::string::npos;
    })) << Lumictl({"tree"}).out;

    // A long name: the field scrolls, the label stays as it was.
    xserver->X("xdotool key ctrl+a");
    xserver->X("xdotool type --delay 2 a-very-long-name-of-a-server-that-does-not-fit.example.org");
    EXPECT_TRUE(fieldHolds("a-very-long-name-of-a-server-that-does-not-fit.example.org"));
    EXPECT_TRUE(e2e::PollUntil([&] { return labelPixels() == labelBefore; }))
        << "the text painted over the label";
    xserver->X("xdotool key Home");
    EXPECT_EQ(labelPixels(), labelBefore);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(ClockNative, WithoutAnXDisplayTheDesktopNamesTheVariableAndTheTerminal)
{
    desktopCommand.insert(desktopCommand.begin(),
                          {"/usr/bin/env", "-uDISPLAY", "-uWAYLAND_DISPLAY"});
    ASSERT_TRUE(StartDesktop({"--presenter", "native"}));
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_NE(desktopErrors.find("DISPLAY"), std::string::npos) << desktopErrors;
    EXPECT_NE(desktopErrors.find("--presenter terminal"), std::string::npos) << desktopErrors;

    // Chosen for the place, with no terminal either (the test's output is a file): it says so.
    ASSERT_TRUE(StartDesktop({"--presenter", "auto"}));
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_NE(desktopErrors.find("the screen is shown nowhere"), std::string::npos)
        << desktopErrors;
}

TEST_F(ClockNative, WhenTheXServerGoesAwayTheDesktopSavesAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(StartX(false));
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("24 Hour Clock"));
    ASSERT_NO_FATAL_FAILURE(EditUpdater("ntp.gone.example"));
    const std::string tray = boot + "/home/config/settings/deskbar/tray";
    std::filesystem::remove(tray);
    xserver.reset();
    ASSERT_TRUE(e2e::PollUntil([&] { return DesktopMaps().empty(); })) << "the desktop quit";
    EXPECT_EQ(Terminate(), 0);
    EXPECT_NE(e2e::ReadFile(dir + "/desktop.err").find("the X server went away"), std::string::npos)
        << e2e::ReadFile(dir + "/desktop.err");
    EXPECT_TRUE(std::filesystem::exists(tray)) << "the tray saved on the way out";
    bool hour24 = false;
    EXPECT_TRUE(DisplayFlag("24hr", &hour24) && hour24);
    std::string seen;
    EXPECT_TRUE(RecordHoldsEdit("ntp.gone.example", &seen)) << "the open window saved: " << seen;
}

TEST_F(ClockNative, AWindowLargerThanTheSpaceLeftIsPlacedWhollyOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartX(false, 320, 240));
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    e2e::Frame frame;
    ASSERT_TRUE(e2e::PollUntil([&] { return WindowFrame("RoviDuridid Prefs", &frame); }));
    XWindow prefs;
    ASSERT_TRUE(e2e::PollUntil(
        [&] { return Find("RoviDuridid Prefs", frame.Width(), frame.Height(), &prefs); }));
    // Wider than the screen: at its left edge; as high as fits: its bottom on the screen's.
    EXPECT_GT(prefs.width, 320);
    EXPECT_EQ(prefs.left, 0);
    EXPECT_GE(prefs.top, 0);
    EXPECT_LE(prefs.top + prefs.height, 240);
    EXPECT_EQ(frame.left, prefs.left) << "our frame follows";
    EXPECT_EQ(frame.top, prefs.top);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(ClockNative, TheTrayGoesWhereAskedOrWhereItWasLastDraggedAndScalesAsTheHostSays)
{
    ASSERT_NO_FATAL_FAILURE(StartX(false));
    // Xft.dpi 192: every pixel twice as large, without --scale.
    xserver->X("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t192\n'");
    ASSERT_NO_FATAL_FAILURE(StartClock({"--tray-at", "40,500"}));
    XWindow tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray, 2); })) << Lumictl({"tree"}).out;
    EXPECT_EQ(tray.left, 40);
    EXPECT_EQ(tray.top, 500);

    // Dragged with the primary button: it follows, and the next start puts it there.
    xserver->X("xdotool mousemove " + std::to_string(tray.left + 10) + " " +
               std::to_string(tray.top + 10) +
               " mousedown 1 mousemove 110 310 mousemove 120 320 "
               "mouseup 1");
    XWindow dragged;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&dragged, 2) && dragged.left != tray.left; }));
    EXPECT_EQ(dragged.left, 120 - 10);
    EXPECT_EQ(dragged.top, 320 - 10);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;

    ASSERT_TRUE(StartDesktop({"--presenter", "native", "--scale", "1"}, {xserver->Variable()}));
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray); })) << Lumictl({"tree"}).out;
    EXPECT_EQ(tray.left, dragged.left);
    EXPECT_EQ(tray.top, dragged.top);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// A FIFO where the tray's place is kept never holds the tray (or the quit) up: it is no place.
TEST_F(ClockNative, AFifoWhereTheTraysPlaceIsKeptStopsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartX(false));
    const std::string place = boot + "/home/config/settings/deskbar/tray_place";
    std::filesystem::create_directories(std::filesystem::path(place).parent_path());
    ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(StartClock());
    XWindow tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray); })) << Lumictl({"tree"}).out;
    EXPECT_EQ(tray.top, 0) << "at its usual place";
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

} // namespace
