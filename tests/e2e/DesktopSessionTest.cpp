// The clock's whole life in a desktop session: installed by `lumitick`, restored at the next
// start with its settings, and gone for good after Quit from its menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "presenters/ClockSession.h"

namespace {

// The host's time of day as the clock shows it by default (12 hours, with seconds) at each
// second from `from` to `to`, in `zone` (nullptr: the zone the test runs in, the host's).
std::set<std::string> HostTimes(const char* zone, time_t from, time_t to)
{
    const char* own = getenv("TZ");
    const std::string saved = own != nullptr ? own : "";
    if (zone != nullptr) {
        setenv("TZ", zone, 1);
        tzset();
    }
    std::set<std::string> times;
    for (time_t at = from; at <= to; at++) {
        struct tm local = {};
        localtime_r(&at, &local);
        const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
        char text[16];
        snprintf(text, sizeof text, "%02d:%02d:%02d", hour, local.tm_min, local.tm_sec);
        times.insert(text);
    }
    if (zone != nullptr) {
        if (own != nullptr)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    return times;
}

time_t HostNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

class DesktopSession : public e2e::ClockSession {
protected:
    std::string SettingsFile() const { return boot + "/home/config/settings/Lumitick"; }

    // A snapshot taken through lumictl (of the clock's view by default).
    e2e::Picture Snapshot(std::vector<std::string> what = {"--view", "LtReplicant"})
    {
        const std::string picture = dir + "/snapshot.png";
        std::filesystem::remove(picture);
        std::vector<std::string> args = {"snapshot", picture};
        args.insert(args.end(), what.begin(), what.end());
        EXPECT_EQ(Lumictl(args).status, 0);
        return e2e::LoadPng(picture);
    }

    // The clock, running on the host's clock, shows the host's time in `zone` (nullptr: the
    // host's own zone), read from its figures.
    void ExpectShowsTheHostsTime(const char* zone)
    {
        const time_t before = HostNow();
        const e2e::Picture clock = Snapshot();
        const time_t after = HostNow();
        ASSERT_EQ(clock.height, 16);
        ASSERT_EQ(clock.width, 71) << "with seconds, as it starts";
        const std::string shown = e2e::ReadClock(clock, 0, 0, clock.width);
        // The figures a tick may lag behind the second that began just before the snapshot.
        const std::set<std::string> host = HostTimes(zone, before - 1, after);
        EXPECT_EQ(host.count(shown), 1u) << "shows " << shown << ", the host's time is "
                                         << *host.begin() << " to " << *host.rbegin();
    }

    // Whether the menu shows the item marked; the menu is closed again afterwards.
    bool Marked(const char* label)
    {
        EXPECT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0);
        const std::string tree = Lumictl({"tree"}).out;
        EXPECT_EQ(Lumictl({"key", "\x1b"}).status, 0); // Escape closes the menu
        EXPECT_NE(tree.find(std::string("menu item \"") + label + "\""), std::string::npos) << tree;
        return tree.find(std::string("menu item \"") + label + "\" = marked") != std::string::npos;
    }
};

TEST_F(DesktopSession, TheClockIsInstalledOnceRestoredWithItsSettingsAndGoneAfterQuit)
{
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 0);

    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(Lumictl({"has-item", "LtReplicant"}).status, 0);
    ExpectShowsTheHostsTime(nullptr);

    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(ItemCount(), 1) << "a second run adds nothing";

    ASSERT_FALSE(Marked("24 Hour Clock"));
    Choose("24 Hour Clock");
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(desktopErrors, "");

    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 1) << "restored from the tray's archive";
    EXPECT_TRUE(Marked("24 Hour Clock")) << "with its settings";

    // Quit writes the settings before the clock leaves: a file removed meanwhile comes back.
    // With the tray empty and no window open the desktop ends by itself, saying how to bring
    // the clock back.
    std::filesystem::remove(SettingsFile());
    Choose("Quit");
    EXPECT_EQ(WaitForEnd(), 0);
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
    EXPECT_NE(desktopErrors.find("the tray is empty and no window is open"), std::string::npos)
        << desktopErrors;
    EXPECT_NE(desktopErrors.find("lumitick-desktop --start lumitick"), std::string::npos);
    const std::string ended = desktopErrors;

    // Started again by hand it stays up, with the tray as the person left it.
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 0) << "it stays gone";
    EXPECT_EQ(Lumictl({"has-item", "LtReplicant"}).status, 1);
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(desktopErrors, ended) << "nothing more";
    EXPECT_EQ(ToolErrors(), "");
}

TEST_F(DesktopSession, RunAgainWhileItRunsTheDesktopOnlyStartsItsProgramsThere)
{
    ASSERT_TRUE(StartDesktop());
    ASSERT_EQ(ItemCount(), 0);
    // As the application entry runs it: the clock is put in the running desktop's tray.
    const Result again = Run(
        {DESKTOP_PROGRAM, "--boot", boot, "--presenter", "headless", "--start", LUMITICK_PROGRAM});
    EXPECT_EQ(again.status, 0) << ToolErrors();
    EXPECT_EQ(ItemCount(), 1);
    // Without programs to start, a second desktop is refused as before.
    EXPECT_EQ(Run({DESKTOP_PROGRAM, "--boot", boot, "--presenter", "headless"}).status, 1);
    EXPECT_NE(ToolErrors().find("another desktop runs on this boot volume"), std::string::npos)
        << ToolErrors();
    EXPECT_EQ(StopDesktop(), 0);
}

TEST_F(DesktopSession, SignalsStopTheDesktopAndItKeepsTheTray)
{
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    ASSERT_EQ(ItemCount(), 1);
    EXPECT_EQ(Terminate(), 0);
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 1);
}

TEST_F(DesktopSession, LumictlSeesTheScreenAndTypesIntoTheClocksWindows)
{
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    const e2e::Picture screen = Snapshot({});
    EXPECT_EQ(screen.width, 800);
    EXPECT_EQ(screen.height, 600);
    EXPECT_EQ(Snapshot({"--window", "Deskbar", "--scale", "2"}).height, 2 * 22)
        << "the tray, twice as large";
    EXPECT_EQ(Lumictl({"snapshot", dir + "/none.png", "--window", "Nowhere"}).status, 1);

    Choose("RoviDuridid Prefs...");
    ASSERT_EQ(Lumictl({"click-label", "Enable Time Updater"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", "NTP Server: ", "--role", "text field"}).status, 0);
    ASSERT_EQ(Lumictl({"type", "pool.example"}).status, 0);
    const std::string tree = Lumictl({"tree"}).out;
    EXPECT_NE(tree.find("check box \"Enable Time Updater\" = on"), std::string::npos) << tree;
    EXPECT_NE(tree.find("pool.example"), std::string::npos) << tree;
    EXPECT_EQ(Lumictl({"click-label", "No Such Thing"}).status, 1);
    EXPECT_EQ(StopDesktop(), 0) << "with the clock's window still open";
    EXPECT_EQ(desktopErrors, "");
}

TEST_F(DesktopSession, TheSessionRunsLumitickOnceReadyAndAgainFindsItsClock)
{
    desktopCommand.insert(desktopCommand.end(),
                          {"--start", LUMITICK_PROGRAM, "--start", dir + "/no-such-program"});
    for (int start = 0; start < 2; start++) {
        ASSERT_TRUE(StartDesktop());
        EXPECT_EQ(ItemCount(), 1) << "start " << start;
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_NE(desktopErrors.find("lumitick-desktop: cannot start " + dir + "/no-such-program"),
                  std::string::npos)
            << desktopErrors;
    }
}

TEST_F(DesktopSession, OnTheHostsClockItShowsTheHostsTimeInTheZoneAsked)
{
    // Zones a quarter and half an hour off the whole hours, so that a wrong zone shows.
    for (const char* zone : {"Asia/Kathmandu", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        ASSERT_TRUE(StartDesktop({"--tz", zone}));
        if (ItemCount() == 0) {
            ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
        }
        ExpectShowsTheHostsTime(zone);
        EXPECT_EQ(StopDesktop(), 0);
    }
}

// A launch of a signature that nothing answers says so, naming the signature and the reason.
TEST_F(DesktopSession, ALaunchThatFindsNothingSaysWhy)
{
    ASSERT_TRUE(StartDesktop());
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    const struct {
        const char* item;
        const char* signature;
    } launches[] = {{"Launch Horavue...", "application/x-vnd.orvel-Horavue"},
                    {"Change Time...", "application/x-vnd.Be-TIME"}};
    for (const auto& launch : launches)
        ASSERT_NO_FATAL_FAILURE(Choose(launch.item));
    EXPECT_EQ(StopDesktop(), 0);
    for (const auto& launch : launches)
        EXPECT_NE(desktopErrors.find(std::string("lumitick-desktop: cannot launch ") +
                                     launch.signature +
                                     ": Application not found (B_LAUNCH_FAILED_APP_NOT_FOUND)\n"),
                  std::string::npos)
            << desktopErrors;
}

TEST_F(DesktopSession, WithoutADesktopLumitickQuitsQuietly)
{
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(ToolErrors(), "");
}

} // namespace
