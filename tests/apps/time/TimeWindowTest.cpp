// The Time preferences' window on the display, beside the clock in a headless tray: opened from
// the clock's menu through the roster, the time as it runs, the zone chosen from the database
// and applied to the clock at once, the date and time set on the desktop's clock, and a picture.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <OS.h>
#include <Window.h>

#include "ClockOnScreen.h"
#include "DateTimeText.h"
#include "ReplicantTestAccess.h"
#include "ScriptedTimeService.h"
#include "TimeWindow.h"
#include "deskbar/ImageInstall.h"
#include "graphics/Png.h"
#include "kernel/PlatformClock.h"
#include "locale/ZoneDatabase.h"
#include "server/Screen.h"

namespace {

using platform::AccessibleEntry;

class TimePreferences : public ClockOnScreen {
protected:
    // The window, opened as the roster would, at its place.
    void Open()
    {
        (new TimeWindow(BPoint(200, 120)))->Show();
        display.Settle();
    }

    // The text of the entry of that role that starts so, in the window "Time".
    std::string Text(const std::string& start, const char* role = "text")
    {
        for (const AccessibleEntry& e : platform::AccessibilityTree()) {
            if (e.window == "Time" && e.role == role && e.label.rfind(start, 0) == 0)
                return e.label;
        }
        return "(none starting \"" + start + "\")";
    }
    std::string Field(const char* label) { return Find(label, "text field", "Time").value; }

    // Replaces what a field holds with `text`, typed key by key.
    void Retype(const char* label, const std::string& text)
    {
        const AccessibleEntry field = Find(label, "text field", "Time");
        display.Click(Centre(field.frame));
        display.InjectKey("\x04"); // End
        for (size_t i = 0; i < field.value.size(); i++)
            display.InjectKey("\x08");
        display.TypeText(text.c_str());
    }

    std::vector<std::string> Zones()
    {
        std::vector<std::string> rows;
        for (const AccessibleEntry& e : platform::AccessibilityTree()) {
            if (e.window == "Time" && e.role == "list item")
                rows.push_back(e.label);
        }
        return rows;
    }

    int CountWindows(const std::string& title)
    {
        int count = 0;
        for (const AccessibleEntry& e : platform::AccessibilityTree())
            count += e.role == "window" && e.label == title;
        return count;
    }

    // The hour and minute the tray's clock shows after a tick.
    std::string ClockReading()
    {
        host->Ticks(1);
        host->Window()->Lock();
        ReplicantTestAccess clock(host->Replicant());
        const std::string reading =
            std::to_string(clock.Hour()) + ":" + std::to_string(clock.Minute());
        host->Window()->Unlock();
        return reading;
    }
};

TEST_F(TimePreferences, ChangeTimeOpensItThroughTheRosterAndAgainBringsItToTheFront)
{
    // Installed as the desktop installs it: by the signature its image carries.
    std::string bootPath;
    ASSERT_EQ(platform::InstallImage(TIME_IMAGE, std::string(), &bootPath), B_OK);
    Start();
    Choose("Change Time...");
    ASSERT_EQ(CountWindows("Time"), 1) << platform::DescribeAccessibilityTree();
    EXPECT_EQ(Text("Thursday"), "Thursday, 5 March 2009, 21:47:08 UTC");
    Choose("Foreground Colour...");
    EXPECT_EQ(platform::AccessibilityTree().front().label, "Foreground Colour");
    Choose("Change Time...");
    display.Settle();
    EXPECT_EQ(CountWindows("Time"), 1) << "one window at a time";
    const AccessibleEntry top = platform::AccessibilityTree().front();
    EXPECT_EQ(top.label, "Time");
    EXPECT_TRUE(top.focused);
}

TEST_F(TimePreferences, TheDateAndTimeRunAndTheFieldsFollowUntilTyped)
{
    Start();
    Open();
    EXPECT_EQ(Text("Thursday"), "Thursday, 5 March 2009, 21:47:08 UTC");
    EXPECT_EQ(Field("Date:"), "2009-03-05");
    EXPECT_EQ(Field("Time:"), "21:47:08");
    host->Ticks(20); // a second
    display.Settle();
    EXPECT_EQ(Text("Thursday"), "Thursday, 5 March 2009, 21:47:09 UTC");
    EXPECT_EQ(Field("Time:"), "21:47:09");
    Retype("Time:", "08:00:00");
    host->Ticks(40);
    display.Settle();
    EXPECT_EQ(Text("Thursday"), "Thursday, 5 March 2009, 21:47:11 UTC");
    EXPECT_EQ(Field("Time:"), "08:00:00") << "what the user typed stays";
    EXPECT_EQ(Field("Date:"), "2009-03-05");
}

TEST_F(TimePreferences, AZoneChosenFromTheDatabaseAppliesToTheClockAtOnceAndIsKept)
{
    Start();
    Open();
    EXPECT_EQ(ClockReading(), "9:47"); // on twelve hours
    EXPECT_EQ(Find("zones", "list").value, "UTC") << "the zone in use is selected";
    EXPECT_EQ(Text("In use"), "In use: UTC (UTC, UTC+00:00)");
    ClickOn("Find:", "text field", "Time");
    display.TypeText("tokyo");
    EXPECT_EQ(Zones(), std::vector<std::string>{"Asia/Tokyo"});
    ClickOn("Asia/Tokyo", "list item", "Time");
    display.Settle();
    EXPECT_EQ(Text("In use"), "In use: Asia/Tokyo (JST, UTC+09:00)");
    EXPECT_EQ(Text("Friday"), "Friday, 6 March 2009, 06:47:08 JST");
    EXPECT_EQ(ClockReading(), "6:47") << "the tray's clock shows the zone's time at once";
    EXPECT_EQ(ReadHostFile(SettingsPath("timezone")), "Asia/Tokyo\n");

    // Enter in the search takes the first zone found.
    Retype("Find:", "new_y");
    display.InjectKey("\n");
    display.Settle();
    EXPECT_EQ(Text("In use"), "In use: America/New_York (EST, UTC-05:00)");
    EXPECT_EQ(ReadHostFile(SettingsPath("timezone")), "America/New_York\n");
    Retype("Find:", "nowhere at all");
    EXPECT_TRUE(Zones().empty());
    EXPECT_EQ(Text("In use"), "In use: America/New_York (EST, UTC-05:00)");
}

TEST_F(TimePreferences, SetMovesTheDesktopsClockOrSaysWhyNot)
{
    Start();
    Open();
    const struct {
        const char* zone;
        const char* date;
        const char* time;
        const char* said;
        const char* shows; // the clock afterwards, local
    } cases[] = {
        {"UTC", "2009-03-30", "08:15:00", "Set to 2009-03-30 08:15:00.", "2009-03-30 08:15:00"},
        {"UTC", "2009-02-30", "08:15:00", "There is no 2009-02-30 in the calendar.",
         "2009-03-30 08:15:00"},
        {"UTC", "2009-03-05", "25:00:00", "There is no 25:00:00 in a day.", "2009-03-30 08:15:00"},
        {"UTC", "30.3.2009", "08:15:00", "Type the date as YYYY-MM-DD, such as 2009-03-05.",
         "2009-03-30 08:15:00"},
        {"UTC", "1969-12-31", "23:59:59", "The clock counts from 1970 to 2106.",
         "2009-03-30 08:15:00"},
        {"Europe/Berlin", "2024-03-31", "02:30:00",
         "Set to 2024-03-31 03:30:00: the zone skips the time typed.", "2024-03-31 03:30:00"},
        {"Europe/Berlin", "2024-10-27", "02:30:00", "Set to 2024-10-27 02:30:00.",
         "2024-10-27 02:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
        platform::PinTimeZone(c.zone);
        Retype("Date:", c.date);
        Retype("Time:", c.time);
        ClickOn("Set", "button", "Time");
        display.Settle();
        EXPECT_EQ(Text(c.said), c.said);
        const time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        char shown[32];
        strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &local);
        EXPECT_EQ(std::string(shown), c.shows);
    }
    // The first summer-time reading of a repeated hour.
    EXPECT_EQ(time(nullptr), 1729989000);
}

// Set takes only the fields typed into: a date typed alone keeps the running time (the field
// follows the clock meanwhile), a time typed alone keeps the day.
TEST_F(TimePreferences, SetTakesOnlyTheTypedFields)
{
    Start();
    Open();
    Retype("Date:", "2010-06-01");
    host->Ticks(40); // two seconds while the user moves on to Set
    display.Settle();
    EXPECT_EQ(Field("Time:"), "21:47:10") << "the time still runs";
    EXPECT_EQ(Field("Date:"), "2010-06-01");
    ClickOn("Set", "button", "Time");
    display.Settle();
    EXPECT_EQ(Text("Set to"), "Set to 2010-06-01 21:47:10.");
    EXPECT_EQ(time(nullptr), 1275428830) << "2010-06-01 21:47:10 UTC";

    Retype("Time:", "06:30:00");
    host->Ticks(20);
    display.Settle();
    EXPECT_EQ(Field("Date:"), "2010-06-01") << "the date still follows the clock";
    ClickOn("Set", "button", "Time");
    display.Settle();
    EXPECT_EQ(time(nullptr), 1275373800) << "2010-06-01 06:30:00 UTC";
    host->Ticks(20);
    display.Settle();
    EXPECT_EQ(Field("Time:"), "06:30:01") << "both follow the clock again after Set";
}

// The zone list's first row gives a chosen zone up: the session runs in the host's zone again,
// and none is kept for the next start.
TEST_F(TimePreferences, TheHostsZoneIsFollowedAgainAndTheKeptOneRemoved)
{
    platform::PinTimeZone(nullptr);
    const std::string hosts = platform::CurrentTimeZoneName();
    platform::PinTimeZone("UTC");
    Start();
    Open();
    // The list shows the zone in use (UTC, at its end): the wheel takes it to its top.
    const auto toTheTop = [&] {
        display.InjectWheel(Centre(Find("zones", "list", "Time").frame), 0, -10000);
        display.Settle();
    };
    toTheTop();
    EXPECT_EQ(Zones().front(), "The host's zone");
    ClickOn("Find:", "text field", "Time");
    display.TypeText("tokyo");
    EXPECT_EQ(Zones(), std::vector<std::string>{"Asia/Tokyo"}) << "a search finds zones only";
    ClickOn("Asia/Tokyo", "list item", "Time");
    display.Settle();
    ASSERT_EQ(ReadHostFile(SettingsPath("timezone")), "Asia/Tokyo\n");
    Retype("Find:", "");
    toTheTop();
    ASSERT_EQ(Zones().front(), "The host's zone");
    ClickOn("The host's zone", "list item", "Time");
    display.Settle();
    EXPECT_EQ(platform::CurrentTimeZoneName(), hosts);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath("timezone"))) << "no zone kept";
    EXPECT_EQ(Text("In use").rfind("In use: the host's zone, " + hosts + " (", 0), 0u)
        << Text("In use");
    EXPECT_EQ(Find("zones", "list").value, "The host's zone") << "and selected";
}

// Gives up the privilege to set the host's clock, for the threads started from now on (the
// window's): a test run as root cannot move the machine's clock.
bool GiveUpSettingTheClock()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return false;
    for (__user_cap_data_struct& set : caps)
        set.effective = set.permitted = set.inheritable = 0;
    return syscall(SYS_capset, &header, caps) == 0;
}

TEST_F(TimePreferences, OnTheHostsClockARefusedSetIsSaidAndChangesNothing)
{
    ASSERT_TRUE(GiveUpSettingTheClock());
    Start();
    platform::ResetClock(); // the host's clock, on the real time line
    Open();
    // Now, as typed: were the clock set after all, nothing would move.
    const time_t now = time(nullptr);
    Retype("Date:", DateText(now));
    Retype("Time:", TimeText(now));
    ClickOn("Set", "button", "Time");
    display.Settle();
    EXPECT_EQ(Text("The clock"), "The clock was not set: setting it needs root.");
    EXPECT_EQ(platform::CurrentClockBackend(), platform::ClockBackend::kSystem);
}

// The host's clock through a scripted time service on a private bus, without the privilege to
// set the clock: what the service answers is said in the window, and a click asks it
// interactively.
TEST_F(TimePreferences, OnTheHostsClockTheTimeServicesAnswerIsSaid)
{
    struct Case {
        const char* what;
        std::vector<std::string> script;
        const char* atOpen; // the status line when the window opens
        const char* afterSet;
        bool asked; // whether the service was asked to set the clock
    };
    const Case cases[] = {
        {"refused",
         {"--refuse", "org.freedesktop.DBus.Error.AccessDenied"},
         "",
         "The clock was not set: not authorised.",
         true},
        {"NTP on",
         {"--ntp"},
         "Kept by the system's NTP: a time set here would not hold.",
         "Not set: the system's NTP keeps the clock.",
         false},
    };
    ASSERT_TRUE(GiveUpClockPrivileges());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const ScriptedTimeService service(root, c.script);
        ASSERT_EQ(service.Problem(), "");
        Start();
        platform::ResetClock(); // the host's clock, on the real time line
        Open();
        if (c.atOpen[0] != '\0')
            EXPECT_EQ(Text(c.atOpen), c.atOpen);
        else
            EXPECT_EQ(Text("Kept by").rfind("(none", 0), 0u) << "no NTP note";
        const time_t now = time(nullptr);
        Retype("Date:", DateText(now));
        Retype("Time:", TimeText(now));
        ClickOn("Set", "button", "Time");
        display.Settle();
        EXPECT_EQ(Text(c.afterSet), c.afterSet);
        const std::string log = service.Log();
        if (c.asked)
            EXPECT_NE(log.find("interactive=1 allow-interactive=1"), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(TimePreferences, WhereTheTimeServiceAnswersTheComputersZoneCanBeSetToo)
{
    struct Case {
        const char* what;
        std::vector<std::string> script;
        const char* note; // after the zone in use
    };
    const Case cases[] = {
        {"allowed", {}, "; the computer's too"},
        {"refused",
         {"--refuse", "org.freedesktop.DBus.Error.AccessDenied"},
         "; the computer's: not authorised"},
    };
    ASSERT_TRUE(GiveUpClockPrivileges());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const ScriptedTimeService service(root, c.script);
        ASSERT_EQ(service.Problem(), "");
        Start();
        platform::ResetClock();
        Open();
        ClickOn("Also set the computer's zone", nullptr, "Time");
        Retype("Find:", "tokyo");
        ClickOn("Asia/Tokyo", "list item", "Time");
        display.Settle();
        const std::string inUse = Text("In use");
        EXPECT_EQ(inUse.rfind("In use: Asia/Tokyo (", 0), 0u) << inUse;
        EXPECT_EQ(inUse.substr(inUse.size() - strlen(c.note)), c.note) << inUse;
        EXPECT_EQ(service.Log(), "SetTimezone Asia/Tokyo interactive=1 allow-interactive=1\n");
    }
}

// The README's picture of the window, with its title tab, at twice the size.
// LUMITICK_DOC_PICTURES names a folder to keep it in (the README's come from docs/).
TEST_F(TimePreferences, Picture)
{
    const char* keep = std::getenv("LUMITICK_DOC_PICTURES");
    const std::string path = std::string(keep != nullptr ? keep : root.c_str()) + "/time.png";
    platform::PinTimeZone("Europe/Berlin");
    pin->Set("2009-03-05 21:47:08");
    Start();
    Open();
    BRect area = Find("Time", "window").frame.InsetByCopy(-8, -8);
    area.top -= 20;
    ASSERT_EQ(SnapshotArea(area, 2, path.c_str()), B_OK);
    platform::DecodedImage image;
    ASSERT_EQ(platform::ReadImage(path.c_str(), &image), B_OK);
    EXPECT_EQ(image.width, 2 * (area.IntegerWidth() + 1));
    EXPECT_EQ(image.height, 2 * (area.IntegerHeight() + 1));
}

} // namespace
