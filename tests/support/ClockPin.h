// Pins the platform clock for a test: a zone, an instant, and a time line that moves only when
// the test says so. Restores the real clock when it goes out of scope.
#pragma once

#include <SupportDefs.h>

class ClockPin {
public:
    // `localTime` is "YYYY-MM-DD HH:MM:SS" in `zone` (an Olson name or "UTC").
    ClockPin(const char* zone, const char* localTime);
    ~ClockPin();

    // Moves the pinned instant, keeping the zone.
    void Set(const char* localTime);
    // Seconds since 1970 of a local time in the pinned zone.
    static int64 SecondsOf(const char* localTime);
};
