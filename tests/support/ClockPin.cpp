/*
 * Turns local time text into a wall-clock instant in microseconds. The constructor pins the zone
 * before the time because mktime reads the text in that zone.
 */
#include "ClockPin.h"

#include <ctime>

#include <gtest/gtest.h>

#include "kernel/PlatformClock.h"

ClockPin::ClockPin(const char* zone, const char* localTime)
{
    platform::ResetClock();
    platform::PinTimeZone(zone);
    platform::SetManualTime(true);
    Set(localTime);
}

ClockPin::~ClockPin()
{
    platform::ResetClock();
}

void ClockPin::Set(const char* localTime)
{
    platform::PinWallClock(SecondsOf(localTime) * 1000000LL);
}

int64 ClockPin::SecondsOf(const char* localTime)
{
    struct tm fields = {};
    const char* end = strptime(localTime, "%Y-%m-%d %H:%M:%S", &fields);
    EXPECT_TRUE(end != nullptr && *end == '\0') << "not a local time: " << localTime;
    // A negative value lets mktime decide whether daylight saving applies; the initialiser's zero
    // would claim standard time.
    fields.tm_isdst = -1;
    return static_cast<int64>(mktime(&fields));
}
