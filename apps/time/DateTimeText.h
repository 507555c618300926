// The Time preferences' texts: the date and time as the window shows and reads them, the zone's
// line, and what a typed date and time stand for on the clock.
#pragma once

#include <ctime>
#include <string>

// "Thursday, 5 March 2009, 21:47:08 CET": the local time of `instant`.
std::string LongDateTime(time_t instant);
// "2009-03-05" and "21:47:08": the local date and time of `instant`, as they are typed.
std::string DateText(time_t instant);
std::string TimeText(time_t instant);
// "CET, UTC+01:00": the zone's abbreviation and offset in effect at `instant`.
std::string ZoneState(time_t instant);

// What a typed date ("YYYY-MM-DD") and time ("HH:MM:SS") mean for the clock.
struct TypedTime {
    bool valid = false;
    time_t instant = 0;   // seconds since 1970, when valid
    std::string problem;  // why not, for the window, when not valid
    std::string adjusted; // when the zone skips that time: the time it stands for
};
// A date or time that does not exist is refused; a time the zone shows twice is its first; a
// time the zone skips is moved on by the gap (the platform's mktime resolves both). The clock
// counts seconds since 1970 in 32 bits: other instants are refused.
TypedTime ReadTypedTime(const char* date, const char* time);
