// mktime() of the platform: a local time the zone shows twice is its first occurrence, one the
// zone skips is moved on by the gap, in every zone, whatever was asked before. localtime_r()
// answers a second it was asked for already from what it kept, until the zone changes.
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "kernel/PlatformClock.h"

namespace {

class LocalTime : public testing::Test {
protected:
    void SetUp() override { platform::ResetClock(); }
    void TearDown() override { platform::ResetClock(); }
};

tm Fields(int year, int month, int day, int hour, int minute, int isDst = -1)
{
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = isDst;
    return fields;
}

std::string Shown(const tm& fields)
{
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &fields);
    return text;
}

TEST_F(LocalTime, RepeatedTimesAreTheirFirstAndSkippedOnesMoveOnByTheGap)
{
    struct Case {
        const char* zone;
        tm fields;
        time_t instant; // seconds since 1970, UTC
        const char* shown;
    };
    const Case cases[] = {
        // Summer time ends: the hour after 02:00 comes twice.
        {"Europe/Berlin", Fields(2024, 10, 27, 2, 30), 1729989000, "2024-10-27 02:30 CEST"},
        {"America/New_York", Fields(2024, 11, 3, 1, 30), 1730611800, "2024-11-03 01:30 EDT"},
        {"Australia/Sydney", Fields(2024, 4, 7, 2, 30), 1712417400, "2024-04-07 02:30 AEDT"},
        {"Europe/London", Fields(2024, 10, 27, 1, 30), 1729989000, "2024-10-27 01:30 BST"},
        // Half an hour repeated.
        {"Australia/Lord_Howe", Fields(2024, 4, 7, 1, 45), 1712414700, "2024-04-07 01:45 +11"},
        // Summer time starts: the hour after 02:00 is skipped.
        {"Europe/Berlin", Fields(2024, 3, 31, 2, 30), 1711848600, "2024-03-31 03:30 CEST"},
        {"America/New_York", Fields(2024, 3, 10, 2, 30), 1710055800, "2024-03-10 03:30 EDT"},
        {"Australia/Sydney", Fields(2024, 10, 6, 2, 30), 1728145800, "2024-10-06 03:30 AEDT"},
        // A whole day skipped, when Samoa crossed the date line.
        {"Pacific/Apia", Fields(2011, 12, 30, 12, 0), 1325282400, "2011-12-31 12:00 +14"},
        // Nothing to resolve.
        {"Asia/Kolkata", Fields(2024, 10, 27, 2, 30), 1729976400, "2024-10-27 02:30 IST"},
        {"UTC", Fields(2009, 3, 5, 21, 47), 1236289620, "2009-03-05 21:47 UTC"},
        // tm_isdst, when it says, picks the other occurrence.
        {"Europe/Berlin", Fields(2024, 10, 27, 2, 30, 0), 1729992600, "2024-10-27 02:30 CET"},
        {"Europe/Berlin", Fields(2024, 10, 27, 2, 30, 1), 1729989000, "2024-10-27 02:30 CEST"},
    };
    // Twice over, the second time in reverse: the answer owes nothing to the call before.
    for (int round = 0; round < 2; round++) {
        for (size_t k = 0; k < std::size(cases); k++) {
            const Case& c = cases[round == 0 ? k : std::size(cases) - 1 - k];
            SCOPED_TRACE(std::string(c.zone) + " " + c.shown);
            platform::PinTimeZone(c.zone);
            tm fields = c.fields;
            EXPECT_EQ(mktime(&fields), c.instant);
            EXPECT_EQ(Shown(fields), c.shown);
        }
    }
}

TEST_F(LocalTime, FieldsOutOfRangeAreCarriedOverAsBefore)
{
    platform::PinTimeZone("Europe/Berlin");
    tm fields = Fields(2024, 2, 30, 25, 0);
    // 30 February, 25:00 is 2 March, 01:00.
    EXPECT_EQ(mktime(&fields), 1709337600);
    EXPECT_EQ(Shown(fields), "2024-03-02 01:00 CET");
    EXPECT_EQ(fields.tm_wday, 6);
    EXPECT_EQ(fields.tm_yday, 61);
}

std::string ShownNow()
{
    const time_t now = time(nullptr);
    tm fields{};
    EXPECT_NE(localtime_r(&now, &fields), nullptr);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &fields);
    return text;
}

// A change within the second the clock was last read in shows at the very next reading.
TEST_F(LocalTime, AZoneChangeOrAClockStepWithinTheSecondShowsAtOnce)
{
    // 2024-06-01 12:00:00.25 UTC; the clock stands still (manual time line).
    constexpr bigtime_t kNoonUtc = 1717243200LL * 1000000 + 250000;
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* shown;
    };
    const Case cases[] = {
        {"zone pinned", [] { platform::PinTimeZone("Asia/Kolkata"); }, "2024-06-01 17:30:00 IST"},
        {"TZ set and loaded by other code",
         [] {
             setenv("TZ", "America/New_York", 1);
             tzset();
         },
         "2024-06-01 08:00:00 EDT"},
        {"clock stepped an hour on", [] { platform::PinWallClock(kNoonUtc + 3600000000LL); },
         "2024-06-01 15:00:00 CEST"},
        {"clock stepped back within the same minute",
         [] { platform::PinWallClock(kNoonUtc - 1000000); }, "2024-06-01 13:59:59 CEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ResetClock();
        platform::SetManualTime(true);
        platform::PinTimeZone("Europe/Berlin");
        platform::PinWallClock(kNoonUtc);
        // Read twice, so that the second reading comes from what was kept.
        ASSERT_EQ(ShownNow(), "2024-06-01 14:00:00 CEST");
        ASSERT_EQ(ShownNow(), "2024-06-01 14:00:00 CEST");
        c.change();
        EXPECT_EQ(ShownNow(), c.shown);
        EXPECT_EQ(ShownNow(), c.shown);
    }
}

// What one thread kept is dropped by a zone loaded in another.
TEST_F(LocalTime, AZoneLoadedInAnotherThreadShowsAtOnce)
{
    platform::PinTimeZone("UTC");
    const time_t instant = 1717243200;
    tm fields{};
    ASSERT_NE(localtime_r(&instant, &fields), nullptr);
    ASSERT_EQ(fields.tm_hour, 12);
    std::thread([] { platform::PinTimeZone("Asia/Tokyo"); }).join();
    ASSERT_NE(localtime_r(&instant, &fields), nullptr);
    EXPECT_EQ(fields.tm_hour, 21);
    EXPECT_EQ(fields.tm_gmtoff, 9 * 3600);
}

} // namespace
