// mktime() of the platform: a local time the zone shows twice is its first occurrence, one the
// zone skips is moved on by the gap, in every zone, whatever was asked before.
#include <ctime>
#include <gtest/gtest.h>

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

} // namespace
