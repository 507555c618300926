// What a tick reads from the clock: hours, minutes, seconds and the date, under every option.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "BootVolumeFixture.h"
#include "ClockPin.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"

namespace {

// One moment on the clock, the options in force and the digits expected for them. The local time
// is read in the given zone. Both slot strings hold six digits, which the test joins into its
// twelve slots.
struct ModelCase {
    const char* zone;
    const char* localTime;
    bool hour24;
    bool gmtTime;
    bool gmtDate;
    bool americanDate;
    const char* timeSlots; // hours, minutes, seconds: tens and units
    const char* dateSlots; // first number, second number, year
};

// The New York row turns on every option: 20:15 on 4 July is 00:15 GMT on 5 July, so the time
// slots read 001500, and with the month first the date slots read 070509.
const ModelCase kCases[] = {
    // 12-hour mode: midnight and noon show 12, the afternoon counts from 1, with a leading zero.
    {"UTC", "2009-03-05 00:30:00", false, false, false, false, "123000", "050309"},
    {"UTC", "2009-03-05 12:30:00", false, false, false, false, "123000", "050309"},
    {"UTC", "2009-03-05 13:30:00", false, false, false, false, "013000", "050309"},
    {"UTC", "2009-03-05 09:05:59", false, false, false, false, "090559", "050309"},
    {"UTC", "2009-03-05 23:59:59", false, false, false, false, "115959", "050309"},
    // 24-hour mode.
    {"UTC", "2009-03-05 00:05:07", true, false, false, false, "000507", "050309"},
    {"UTC", "2009-03-05 23:59:59", true, false, false, false, "235959", "050309"},
    // American order puts the month first; the year is modulo 100.
    {"UTC", "2009-03-05 10:00:00", true, false, false, true, "100000", "030509"},
    {"UTC", "2000-12-31 10:00:00", true, false, false, false, "100000", "311200"},
    {"UTC", "1999-01-02 10:00:00", true, false, false, false, "100000", "020199"},
    // GMT time and GMT date are independent: around midnight they belong to different days.
    {"Europe/Berlin", "2009-03-06 00:30:00", true, true, false, false, "233000", "060309"},
    {"Europe/Berlin", "2009-03-06 00:30:00", true, false, true, false, "003000", "050309"},
    {"Europe/Berlin", "2009-03-06 00:30:00", true, true, true, false, "233000", "050309"},
    {"America/New_York", "2009-07-04 20:15:00", true, true, true, true, "001500", "070509"},
    // Summer time in the local zone.
    {"Europe/Berlin", "2009-07-01 12:00:00", false, true, false, false, "100000", "010709"},
};

// GoogleTest finds this function by its name and parameter type and uses it to describe the case
// when a test fails, in place of the bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << c.localTime << " in " << c.zone;
}

// The index is the digit's value, so a character from the slot strings picks its pattern after '0'
// is subtracted.
const Digit kPatterns[10] = {Zero, One, Two, Three, Four, Five, Six, Seven, Eight, Nine};

bool SameDigit(const Digit& a, const Digit& b)
{
    return a.top == b.top && a.middle == b.middle && a.bottom == b.bottom && a.lTop == b.lTop &&
           a.lBottom == b.lBottom && a.rTop == b.rTop && a.rBottom == b.rBottom;
}

class TicksAndDate : public BootVolumeFixture, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(TicksAndDate, TickFillsTheTwelveSlots)
{
    const ModelCase& c = GetParam();
    // Pinned before the replicant is made, because constructing one already reads the clock.
    ClockPin pin(c.zone, c.localTime);
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    // The options are set on the finished replicant, after its first reading. The slots follow
    // them only with the tick below.
    access.Options().hour24 = c.hour24;
    access.Options().gmtTime = c.gmtTime;
    access.Options().gmtDate = c.gmtDate;
    access.Options().americanDate = c.americanDate;

    access.Tick();

    // For "123000" and "050309" this gives "123000050309": slots 0 to 5 hold the time and 6 to 11
    // the date, so slot 0 is compared with the pattern for 1.
    const std::string slots = std::string(c.timeSlots) + c.dateSlots;
    for (int slot = 0; slot < 12; slot++) {
        EXPECT_TRUE(SameDigit(access.DigitAt(slot), kPatterns[slots[slot] - '0']))
            << c.localTime << " in " << c.zone << ": slot " << slot << " should show "
            << slots[slot];
    }
}

// Names such as UTC_20090305_003000_12h or Europe_Berlin_20090306_003000_24h_gmtTime.
std::string CaseName(const ::testing::TestParamInfo<ModelCase>& info)
{
    // GoogleTest wants names made of letters, digits and underscores, and no name twice. The slash
    // in a zone therefore becomes an underscore, and dashes and colons are dropped. The option
    // endings keep apart the Berlin rows that share one moment.
    const ModelCase& c = info.param;
    std::string name;
    for (const char* p = c.zone; *p; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    name += '_';
    for (const char* p = c.localTime; *p; p++) {
        if (isdigit(static_cast<unsigned char>(*p)))
            name += *p;
        else if (*p == ' ')
            name += '_';
    }
    name += c.hour24 ? "_24h" : "_12h";
    if (c.gmtTime)
        name += "_gmtTime";
    if (c.gmtDate)
        name += "_gmtDate";
    if (c.americanDate)
        name += "_american";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TicksAndDate, ::testing::ValuesIn(kCases), CaseName);

class ClockReading : public BootVolumeFixture {};

TEST_F(ClockReading, ConstructionReadsTheClockWithoutATick)
{
    // An afternoon hour shows that the 12-hour mode is the default: 21 is read as 9. The date is
    // read as day 5, month 3 and year 9, which is 2009 modulo 100.
    ClockPin pin("UTC", "2009-03-05 21:47:08");
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    EXPECT_EQ(access.Hour(), 9);
    EXPECT_EQ(access.Minute(), 47);
    EXPECT_EQ(access.Second(), 8);
    EXPECT_EQ(access.DateFirst(), 5);
    EXPECT_EQ(access.DateSecond(), 3);
    EXPECT_EQ(access.DateYear(), 9);
    EXPECT_EQ(access.DateCountdown(), 50);
    EXPECT_FALSE(access.DateShown());
}

TEST_F(ClockReading, EveryTickReadsTheClockAgain)
{
    ClockPin pin("UTC", "2009-03-05 21:47:08");
    TrayHost host;
    ReplicantTestAccess access(host.Replicant());
    // Twenty ticks make a second, so each stands for 50 milliseconds, and the pinned clock moves
    // with them from 08 to 09.
    host.Ticks(20); // one simulated second
    EXPECT_EQ(access.Second(), 9);
    // The clock jumps to another day and year, and a single tick has to pick up all of it:
    // midnight reads as 12 and 2010 as 10.
    pin.Set("2010-01-01 00:00:00");
    host.Ticks(1);
    EXPECT_EQ(access.Hour(), 12);
    EXPECT_EQ(access.DateYear(), 10);
}

} // namespace
