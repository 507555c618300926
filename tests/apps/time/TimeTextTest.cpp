// What the Time preferences show and read: the running date and time, the zone's line, a typed
// date and time for the clock, and the zones a search finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DateTimeText.h"
#include "ZoneFilter.h"
#include "kernel/PlatformClock.h"

namespace {

// Checks the text functions without a window, row by row from tables. The functions take no zone,
// so they go by the one a row pins just before calling them, and a new row or test has to keep
// that order. The fixture resets the platform's clock before and after its tests. The zone search
// works on a list passed in, so its test does without the fixture.
class TimeTexts : public testing::Test {
protected:
    void SetUp() override { platform::ResetClock(); }
    void TearDown() override { platform::ResetClock(); }
};

TEST_F(TimeTexts, TheRunningTimeAndTheZoneInTheZonesOwnTerms)
{
    // One instant serves all rows. Nine hours on from 21:47:08 is 06:47:08 the next day, so the
    // Tokyo row fails if the date is taken in UTC; 18:17:08 in St. John's needs the half hour of
    // its offset.
    const struct {
        const char* zone;
        time_t instant;
        const char *long_, *date, *time, *state;
    } cases[] = {
        {"UTC", 1236289628, "Thursday, 5 March 2009, 21:47:08 UTC", "2009-03-05", "21:47:08",
         "UTC, UTC+00:00"},
        {"Asia/Tokyo", 1236289628, "Friday, 6 March 2009, 06:47:08 JST", "2009-03-06", "06:47:08",
         "JST, UTC+09:00"},
        {"America/St_Johns", 1236289628, "Thursday, 5 March 2009, 18:17:08 NST", "2009-03-05",
         "18:17:08", "NST, UTC-03:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        platform::PinTimeZone(c.zone);
        EXPECT_EQ(LongDateTime(c.instant), c.long_);
        EXPECT_EQ(DateText(c.instant), c.date);
        EXPECT_EQ(TimeText(c.instant), c.time);
        EXPECT_EQ(ZoneState(c.instant), c.state);
    }
}

TEST_F(TimeTexts, ATypedDateAndTimeIsReadOrRefusedWithWhy)
{
    // The limits apply to the instant, not to the typed year: 00:30 in Berlin on 1970-01-01 is
    // 23:30 UTC the day before, so it is refused. The last second accepted, 4294967295, is the
    // largest unsigned 32-bit value.
    const struct {
        const char* zone;
        const char* date;
        const char* time;
        time_t instant; // -1: refused
        // Accepted rows hold the adjusted text, empty when the time stands as typed; refused rows
        // hold the problem.
        const char* problemOrAdjusted;
    } cases[] = {
        {"UTC", "2009-03-05", "21:47:08", 1236289628, ""},
        {"UTC", "1970-01-01", "00:00:00", 0, ""},
        {"UTC", "2106-02-07", "06:28:15", 4294967295, ""},
        {"UTC", "2106-02-07", "06:28:16", -1, "The clock counts from 1970 to 2106."},
        {"Europe/Berlin", "1970-01-01", "00:30:00", -1, "The clock counts from 1970 to 2106."},
        {"UTC", "2009-02-29", "12:00:00", -1, "There is no 2009-02-29 in the calendar."},
        {"UTC", "2009-13-01", "12:00:00", -1, "There is no 2009-13-01 in the calendar."},
        {"UTC", "2009-03-05", "24:00:00", -1, "There is no 24:00:00 in a day."},
        {"UTC", "2009-03-05", "21:47:60", -1, "There is no 21:47:60 in a day."},
        {"UTC", "5 March", "21:47:08", -1, "Type the date as YYYY-MM-DD, such as 2009-03-05."},
        {"UTC", "2009-03-05", "9:47", -1, "Type the time as HH:MM:SS, such as 21:47:08."},
        {"UTC", "", "", -1, "Type the date as YYYY-MM-DD, such as 2009-03-05."},
        // Shown twice: the first; skipped: moved on by the gap, and said so.
        {"Europe/Berlin", "2024-10-27", "02:30:00", 1729989000, ""},
        {"Europe/Berlin", "2024-03-31", "02:30:00", 1711848600, "2024-03-31 03:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
        platform::PinTimeZone(c.zone);
        const TypedTime typed = ReadTypedTime(c.date, c.time);
        // Zero is a valid instant, as the 1970 row shows, so the sign decides.
        EXPECT_EQ(typed.valid, c.instant >= 0);
        if (c.instant >= 0) {
            EXPECT_EQ(typed.instant, c.instant);
            EXPECT_EQ(typed.adjusted, c.problemOrAdjusted);
        } else {
            EXPECT_EQ(typed.problem, c.problemOrAdjusted);
        }
    }
}

TEST(ZoneFilter, APartOfTheNameFindsTheZonesInTheirOrder)
{
    const std::vector<std::string> zones = {"America/New_York", "Asia/Tokyo", "Europe/Berlin",
                                            "Europe/London", "UTC"};
    // Case is ignored, and a space finds an underscore: "new york" matches America/New_York.
    const struct {
        const char* filter;
        std::vector<std::string> found;
    } cases[] = {
        {"", zones},
        {"berl", {"Europe/Berlin"}},
        {"EUROPE/", {"Europe/Berlin", "Europe/London"}},
        {"new york", {"America/New_York"}},
        {"o", {"America/New_York", "Asia/Tokyo", "Europe/Berlin", "Europe/London"}},
        {"Mars", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchingZones(zones, c.filter), c.found) << c.filter;
}

} // namespace
