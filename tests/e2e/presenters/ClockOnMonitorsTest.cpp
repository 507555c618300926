// The clock in a person's X session: Xvfb with two monitors of unequal size (RandR 1.5, as
// `xrandr --setmonitor` makes them), with openbox, with xfwm4 and with no window manager, and
// with a panel from Debian (tint2) along the primary monitor's top. Where the tray and the
// windows land, the room the tray keeps, a drag on it and a Quit are read back from the X server
// (xwininfo, xprop) and the clock's own pixels.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ClockSession.h"
#include "Prerequisite.h"
#include "XServer.h"

namespace {

// The primary monitor, and a smaller one to its right whose top lies lower.
constexpr int kRootWidth = 3200, kRootHeight = 1224;
struct Monitor {
    int left, top, width, height;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};
constexpr Monitor kPrimary{0, 0, 1920, 1080};
constexpr Monitor kSide{1920, 200, 1280, 1024};
// The panel's height along the primary monitor's top (tint2rc below).
constexpr int kPanel = 30;

enum class Manager { kNone, kOpenbox, kXfwm4 };

struct Setup {
    const char* name;
    Manager manager;
    bool panel;
};

void PrintTo(const Setup& setup, std::ostream* out)
{
    *out << setup.name;
}

// Where an X window's content lies on the root and how large it is.
struct Placed {
    std::string id;
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

class ClockOnMonitors : public e2e::ClockSession, public ::testing::WithParamInterface<Setup> {
protected:
    void SetUp() override
    {
        ClockSession::SetUp();
        const char* missing = e2e::XServer::MissingTool();
        REQUIRE_PREREQUISITE(missing == nullptr,
                             missing << " is not installed (./dev test installs it)");
        for (const char* program : {"xrandr", "xprop", "xwininfo", "xterm"}) {
            REQUIRE_PREREQUISITE(e2e::HaveProgram(program),
                                 program << " is not installed (./dev test installs it)");
        }
        xserver = std::make_unique<e2e::XServer>(kRootWidth, kRootHeight);
        ASSERT_FALSE(xserver->Display().empty()) << "Xvfb did not start";
        // Xvfb's one output becomes the primary monitor; the other is a monitor of no output.
        xserver->X("xrandr --setmonitor '*primary' 1920/508x1080/286+0+0 screen");
        xserver->X("xrandr --setmonitor side 1280/338x1024/270+1920+200 none");
        const std::string monitors = xserver->X("xrandr --listmonitors");
        ASSERT_NE(monitors.find("Monitors: 2"), std::string::npos) << monitors;
        ASSERT_NO_FATAL_FAILURE(StartManager(GetParam().manager));
        if (GetParam().panel) {
            ASSERT_NO_FATAL_FAILURE(StartPanel());
        }
    }

    void TearDown() override
    {
        ClockSession::TearDown();
        for (auto& program : programs) {
            if (program->Running())
                kill(-program->Pid(), SIGTERM);
            program.reset();
        }
        xserver.reset();
    }

    void StartManager(Manager manager)
    {
        std::vector<std::string> argv;
        if (manager == Manager::kOpenbox) {
            REQUIRE_PREREQUISITE(e2e::HaveProgram("openbox"),
                                 "openbox is not installed (./dev test installs it)");
            argv = {"openbox", "--sm-disable"};
        } else if (manager == Manager::kXfwm4) {
            REQUIRE_PREREQUISITE(e2e::HaveProgram("xfwm4") && e2e::HaveProgram("dbus-run-session"),
                                 "xfwm4 or dbus-run-session is not installed (./dev test "
                                 "installs them)");
            // Its settings come over a session bus of its own.
            argv = {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
        } else {
            return;
        }
        // No accessibility bus for its toolkit to start; a process group of its own, so that
        // the session bus it brings ends with it, and files for what they say (nothing keeps
        // the test's output open after the test).
        Launch(argv, {"HOME=" + dir, "NO_AT_BRIDGE=1", "GTK_A11Y=none"}, "manager");
        ASSERT_TRUE(e2e::PollUntil([&] {
            return xserver->X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                   std::string::npos;
        })) << e2e::ReadFile(dir + "/manager.err");
    }

    // A program on this display in a process group of its own, so that whatever it starts ends
    // with it; what it says goes to NAME.out and NAME.err.
    void Launch(const std::vector<std::string>& argv, std::vector<std::string> environment,
                const std::string& name)
    {
        ChildOptions options;
        environment.push_back(xserver->Variable());
        options.environment = environment;
        options.outputFile = dir + "/" + name + ".out";
        options.errorFile = dir + "/" + name + ".err";
        options.ownProcessGroup = true;
        programs.push_back(std::make_unique<ChildProcess>(argv, options));
    }

    void StartPanel()
    {
        REQUIRE_PREREQUISITE(e2e::HaveProgram("tint2"),
                             "tint2 is not installed (./dev test installs it)");
        const std::string config = dir + "/tint2rc";
        FILE* file = fopen(config.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fprintf(file,
                "rounded = 0\nborder_width = 0\nbackground_color = #2e3436 100\n"
                "border_color = #000000 0\npanel_background_id = 1\n"
                "panel_items = TS\npanel_position = top center horizontal\n"
                "panel_size = 100%% %d\npanel_monitor = primary\nstrut_policy = follow_size\n"
                "systray_icon_size = 22\n",
                kPanel);
        fclose(file);
        Launch({"tint2", "-c", config}, {"HOME=" + dir}, "panel");
        // Up once its window keeps its room.
        ASSERT_TRUE(e2e::PollUntil([&] {
            std::istringstream ids(xserver->X("xdotool search --classname tint2"));
            for (std::string id; std::getline(ids, id);) {
                if (xserver->X("xprop -id " + id + " _NET_WM_STRUT_PARTIAL").find(" = ") !=
                    std::string::npos)
                    return true;
            }
            return false;
        })) << e2e::ReadFile(dir + "/panel.err");
    }

    void StartClock(std::vector<std::string> flags = {})
    {
        flags.insert(flags.begin(), {"--presenter", "native", "--scale", "1"});
        for (const std::string& flag : PinnedTime())
            flags.push_back(flag);
        ASSERT_TRUE(StartDesktop(flags, {xserver->Variable()}))
            << e2e::ReadFile(dir + "/desktop.err");
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
        ASSERT_TRUE(e2e::PollUntil([&] { return ClockFrame(&clock); })) << Lumictl({"tree"}).out;
    }

    // The mapped X window of that name and, when given, that size.
    bool Find(const std::string& name, Placed* window)
    {
        std::istringstream ids(xserver->X("xdotool search --onlyvisible --name '^" + name + "$'"));
        for (std::string id; std::getline(ids, id);) {
            const std::string info = xserver->X("xwininfo -id " + id);
            Placed p;
            p.id = id;
            const size_t x = info.find("Absolute upper-left X:"),
                         y = info.find("Absolute upper-left Y:"), w = info.find("Width:"),
                         h = info.find("Height:");
            if (x == std::string::npos || y == std::string::npos || w == std::string::npos ||
                h == std::string::npos)
                continue;
            sscanf(info.c_str() + x, "Absolute upper-left X: %d", &p.left);
            sscanf(info.c_str() + y, "Absolute upper-left Y: %d", &p.top);
            sscanf(info.c_str() + w, "Width: %d", &p.width);
            sscanf(info.c_str() + h, "Height: %d", &p.height);
            if (window->width != 0 && (p.width != window->width || p.height != window->height))
                continue;
            *window = p;
            return true;
        }
        return false;
    }

    // The tray's X window, of the tray's size.
    bool Tray(Placed* tray)
    {
        e2e::Frame frame;
        if (!WindowFrame("Deskbar", &frame))
            return false;
        tray->width = frame.Width(), tray->height = frame.Height();
        return Find("Deskbar", tray);
    }

    // The numbers of a CARDINAL property, empty when it is not set.
    std::vector<long> Cardinals(const std::string& id, const char* property)
    {
        std::vector<long> values;
        const std::string text = xserver->X("xprop -id " + id + " " + property);
        const size_t at = text.find(" = ");
        if (at == std::string::npos)
            return values;
        std::istringstream numbers(text.substr(at + 3));
        for (std::string number; std::getline(numbers, number, ',');)
            values.push_back(atol(number.c_str()));
        return values;
    }

    // What the clock reads on the X screen now.
    std::string Reading(const Placed& tray)
    {
        e2e::Frame frame;
        if (!WindowFrame("Deskbar", &frame) || !ClockFrame(&clock))
            return "no tray";
        const e2e::Picture shown = e2e::ParseXwd(xserver->X("xwd -silent -id " + tray.id));
        return e2e::ReadClock(shown, clock.left - frame.left, clock.top - frame.top, clock.Width());
    }

    int WorkTop() const { return GetParam().panel ? kPanel : 0; }

    std::unique_ptr<e2e::XServer> xserver;
    std::vector<std::unique_ptr<ChildProcess>> programs; // the window manager, the panel ...
    e2e::Frame clock;
};

TEST_P(ClockOnMonitors, TheTraySitsAtThePrimarysTopRightAndMaximizedWindowsStayClearOfIt)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    Placed tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray) && tray.top == WorkTop(); }))
        << tray.left << "," << tray.top << "\n"
        << Lumictl({"tree"}).out;
    EXPECT_EQ(tray.Right(), kPrimary.Right()) << "at the primary monitor's right edge";
    EXPECT_EQ(tray.top, WorkTop()) << "below the panel";
    // The room it keeps: along the top, across its own columns.
    const std::vector<long> strut = Cardinals(tray.id, "_NET_WM_STRUT_PARTIAL");
    ASSERT_EQ(strut.size(), 12u);
    EXPECT_EQ(strut[2], tray.Bottom());
    EXPECT_EQ(strut[8], tray.left);
    EXPECT_EQ(strut[9], tray.Right() - 1);
    if (GetParam().manager == Manager::kNone)
        return;

    // A maximized window's frame, title bar and all, lies below the tray.
    Launch({"xterm", "-maximized", "-geometry", "80x24+100+100", "-T", "maximized"}, {}, "xterm");
    Placed window;
    std::vector<long> extents;
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Find("maximized", &window) && window.width > 1000 &&
               (extents = Cardinals(window.id, "_NET_FRAME_EXTENTS")).size() == 4;
    })) << e2e::ReadFile(dir + "/xterm.err");
    EXPECT_LT(window.left, kPrimary.Right()) << "on the primary monitor";
    EXPECT_GE(window.top - extents[2], tray.Bottom()) << "its title bar is not under the tray";
    // The README's picture of the tray beside the panel, over the maximized window.
    const char* pictures = getenv("LUMITICK_DOC_PICTURES");
    if (pictures != nullptr && GetParam().panel) {
        EXPECT_TRUE(e2e::WritePng(std::string(pictures) + "/tray-beside-panel.png",
                                  xserver->Screen(),
                                  e2e::Area{kPrimary.Right() - 480, 0, 480, tray.Bottom() + 60}));
    }
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_P(ClockOnMonitors, AWindowOpensOnTheTraysMonitorAndADragIsNoClick)
{
    // The tray on the side monitor, near its right top.
    ASSERT_NO_FATAL_FAILURE(StartClock({"--tray-at", "3000,260"}));
    Placed tray;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&tray) && tray.left == 3000; }))
        << tray.left << "," << tray.top;
    EXPECT_EQ(tray.top, 260);

    // The updater's window opens on that monitor, wholly. (xfwm4 knows only monitors that have
    // an output, here the primary one, and moves windows onto those itself.)
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    Placed prefs;
    ASSERT_TRUE(e2e::PollUntil([&] { return Find("RoviDuridid Prefs", &prefs); }))
        << Lumictl({"tree"}).out;
    const Monitor& expected = GetParam().manager == Manager::kXfwm4 ? kPrimary : kSide;
    EXPECT_GE(prefs.left, expected.left);
    EXPECT_LE(prefs.Right(), expected.Right());
    EXPECT_GE(prefs.top, expected.top);
    EXPECT_LE(prefs.Bottom(), expected.Bottom());
    e2e::Frame prefsFrame;
    ASSERT_TRUE(WindowFrame("RoviDuridid Prefs", &prefsFrame));
    EXPECT_EQ(prefsFrame.left, prefs.left) << "our frame follows";
    EXPECT_EQ(prefsFrame.top, prefs.top);

    // Pressed, dragged and released: the tray moves and the clock still shows the time.
    const std::string before = Reading(tray);
    ASSERT_EQ(before.size(), 8u) << before;
    ASSERT_EQ(before[2], ':') << before;
    xserver->X("xdotool mousemove " + std::to_string(tray.left + 10) + " " +
               std::to_string(tray.top + 8) +
               " mousedown 1 mousemove 2600 500 mousemove 2500 600 mouseup 1");
    Placed dragged;
    ASSERT_TRUE(e2e::PollUntil([&] { return Tray(&dragged) && dragged.left == 2490; }))
        << dragged.left << "," << dragged.top;
    EXPECT_EQ(dragged.top, 592);
    const std::string after = Reading(dragged);
    EXPECT_EQ(after.size(), 8u) << after;
    EXPECT_EQ(after.find('/'), std::string::npos) << "no date shown: " << after;
    // A click in place is one: the date, for a few seconds, read from the X window alone.
    e2e::Frame frame;
    ASSERT_TRUE(WindowFrame("Deskbar", &frame) && ClockFrame(&clock));
    const auto quickReading = [&] {
        const e2e::Picture shown = e2e::ParseXwd(xserver->X("xwd -silent -id " + dragged.id));
        return e2e::ReadClock(shown, clock.left - frame.left, clock.top - frame.top, clock.Width());
    };
    xserver->Click(dragged.left + 10, dragged.top + 8);
    std::string reading;
    EXPECT_TRUE(e2e::PollUntil([&] { return (reading = quickReading())[2] == '/'; })) << reading;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

// Our own title bars: mapped windows of the class lumitick-title.
std::vector<std::string> TitleBars(const e2e::XServer& xserver)
{
    std::vector<std::string> ids;
    std::istringstream found(xserver.X("xdotool search --onlyvisible --classname lumitick-title"));
    for (std::string id; std::getline(found, id);)
        ids.push_back(id);
    return ids;
}

TEST_P(ClockOnMonitors, WithoutAWindowManagerTheDesktopDrawsTitleBarsThatCloseAndDrag)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    Placed prefs;
    ASSERT_TRUE(e2e::PollUntil([&] { return Find("RoviDuridid Prefs", &prefs); }))
        << Lumictl({"tree"}).out;
    if (GetParam().manager != Manager::kNone) {
        // The window manager decorates it: no title bar of ours.
        EXPECT_TRUE(TitleBars(*xserver).empty());
        EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
        return;
    }
    std::vector<std::string> bars;
    ASSERT_TRUE(e2e::PollUntil([&] { return (bars = TitleBars(*xserver)).size() == 1; }));
    Placed bar;
    ASSERT_TRUE(Find("RoviDuridid Prefs \\(title bar\\)", &bar));
    EXPECT_EQ(bar.left, prefs.left - 1) << "above the window, at its left edge";
    EXPECT_EQ(bar.Bottom(), prefs.top - 1);

    // Dragged by its title bar (right of the close box), the window moves along.
    xserver->X("xdotool mousemove " + std::to_string(bar.left + 60) + " " +
               std::to_string(bar.top + 10) + " mousedown 1 mousemove " +
               std::to_string(bar.left + 100) + " " + std::to_string(bar.top + 40) + " mousemove " +
               std::to_string(bar.left + 160) + " " + std::to_string(bar.top + 90) + " mouseup 1");
    Placed moved;
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Find("RoviDuridid Prefs", &moved) && moved.left == prefs.left + 100;
    })) << moved.left
        << "," << moved.top;
    EXPECT_EQ(moved.top, prefs.top + 80);
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Find("RoviDuridid Prefs \\(title bar\\)", &bar) && bar.left == moved.left - 1;
    }));

    // A server typed in, then its close box: the window asked to quit saves the record.
    e2e::Frame field;
    ASSERT_TRUE(
        e2e::PollUntil([&] { return EntryFrame("check box \"Enable Time Updater\"", &field); }));
    xserver->Click((field.left + field.right) / 2, (field.top + field.bottom) / 2);
    ASSERT_TRUE(e2e::PollUntil([&] {
        return Lumictl({"tree"}).out.find("\"Enable Time Updater\" = on") != std::string::npos;
    })) << Lumictl({"tree"}).out;
    ASSERT_TRUE(EntryFrame("text field \"NTP Server: \"", &field));
    xserver->Click((field.left + field.right) / 2, (field.top + field.bottom) / 2);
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
    e2e::Frame box;
    ASSERT_TRUE(EntryFrame("close box \"RoviDuridid Prefs\"", &box)) << Lumictl({"tree"}).out;
    xserver->Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    EXPECT_TRUE(e2e::PollUntil(
        [&] { return Lumictl({"tree"}).out.find("RoviDuridid Prefs") == std::string::npos; }));
    EXPECT_TRUE(e2e::PollUntil([&] { return TitleBars(*xserver).empty(); }));
    EXPECT_NE(
        e2e::ReadFile(boot + "/home/config/settings/LumitickUTSettings").find("ntp.example.org"),
        std::string::npos)
        << "the record is saved";

    // A window manager that starts later decorates the window instead; ours are gone.
    ASSERT_NO_FATAL_FAILURE(Choose("RoviDuridid Prefs..."));
    ASSERT_TRUE(e2e::PollUntil([&] { return TitleBars(*xserver).size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(StartManager(Manager::kOpenbox));
    EXPECT_TRUE(e2e::PollUntil([&] { return TitleBars(*xserver).empty(); }));
    ASSERT_TRUE(Find("RoviDuridid Prefs", &prefs));
    std::string parent;
    EXPECT_TRUE(e2e::PollUntil([&] {
        const std::string tree = xserver->X("xwininfo -tree -id " + prefs.id);
        const size_t at = tree.find("Parent window id:");
        parent = at == std::string::npos ? "" : tree.substr(at, tree.find('\n', at) - at);
        return !parent.empty() && parent.find("(the root window)") == std::string::npos;
    })) << "in the window manager's frame: "
        << parent;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_P(ClockOnMonitors, AfterQuitTheDesktopEndsByItself)
{
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_NO_FATAL_FAILURE(Choose("Quit"));
    EXPECT_EQ(WaitForEnd(), 0);
    EXPECT_NE(desktopErrors.find("the tray is empty and no window is open"), std::string::npos)
        << desktopErrors;
}

INSTANTIATE_TEST_SUITE_P(Sessions, ClockOnMonitors,
                         ::testing::Values(Setup{"NoWindowManager", Manager::kNone, false},
                                           Setup{"Openbox", Manager::kOpenbox, false},
                                           Setup{"Xfwm4", Manager::kXfwm4, false},
                                           Setup{"OpenboxAndPanel", Manager::kOpenbox, true}),
                         [](const auto& setup) { return std::string(setup.param.name); });

} // namespace
