/*
 * Turns an instant into local text, and typed text back into an instant. Going out, the instant is
 * split into local calendar fields, which index the name tables or go through strftime. Coming in,
 * the two strings are checked for shape, then for range, and only then reach mktime, whose answer
 * is compared with the fields typed to notice a time the zone skips.
 */
#include "DateTimeText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by tm_wday, which counts from Sunday as 0, so the order is fixed.
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

tm Local(time_t instant)
{
    tm fields{};
    localtime_r(&instant, &fields);
    return fields;
}

std::string Format(const char* format, const tm& fields)
{
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, hence the
    // empty string.
    char text[64];
    return strftime(text, sizeof text, format, &fields) > 0 ? text : "";
}

// Reads the digits of `text` where `pattern` has a 9 (its own characters elsewhere) into
// `numbers`, in order; false when the text does not follow the pattern.
bool ReadPattern(const char* text, const char* pattern, int* numbers)
{
    // Equal lengths keep text[i] within bounds in the loop below.
    if (text == NULL || strlen(text) != strlen(pattern))
        return false;
    int count = 0;
    for (size_t i = 0; pattern[i] != '\0'; i++) {
        if (pattern[i] != '9') {
            if (text[i] != pattern[i])
                return false;
            continue;
        }
        if (text[i] < '0' || text[i] > '9')
            return false;
        // A 9 that does not follow another 9 starts a new number: "2009-03-05" against
        // "9999-99-99" gives 2009, 3 and 5. The caller's array needs one element for each such
        // run.
        if (i == 0 || pattern[i - 1] != '9')
            numbers[count++] = 0;
        numbers[count - 1] = numbers[count - 1] * 10 + (text[i] - '0');
    }
    return true;
}

// The days of a month (1 to 12) of a year of the calendar.
int DaysIn(int year, int month)
{
    static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kLengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace

std::string LongDateTime(time_t instant)
{
    const tm fields = Local(instant);
    return std::string(kDays[fields.tm_wday]) + ", " + std::to_string(fields.tm_mday) + " " +
           kMonths[fields.tm_mon] + " " + std::to_string(fields.tm_year + 1900) + ", " +
           Format("%H:%M:%S %Z", fields);
}

std::string DateText(time_t instant)
{
    return Format("%Y-%m-%d", Local(instant));
}

std::string TimeText(time_t instant)
{
    return Format("%H:%M:%S", Local(instant));
}

std::string ZoneState(time_t instant)
{
    const tm fields = Local(instant);
    const long offset = fields.tm_gmtoff;
    // The sign is taken off first, so that the division and remainder work on a positive number:
    // -12600 seconds gives 210 minutes and "UTC-03:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[32];
    snprintf(text, sizeof text, "UTC%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
             minutes % 60);
    return Format("%Z", fields) + ", " + text;
}

TypedTime ReadTypedTime(const char* date, const char* time)
{
    TypedTime typed;
    int day[3] = {}, clock[3] = {};
    if (!ReadPattern(date, "9999-99-99", day)) {
        typed.problem = "Type the date as YYYY-MM-DD, such as 2009-03-05.";
        return typed;
    }
    if (!ReadPattern(time, "99:99:99", clock)) {
        typed.problem = "Type the time as HH:MM:SS, such as 21:47:08.";
        return typed;
    }
    tm fields{};
    fields.tm_year = day[0] - 1900;
    fields.tm_mon = day[1] - 1;
    fields.tm_mday = day[2];
    fields.tm_hour = clock[0];
    fields.tm_min = clock[1];
    fields.tm_sec = clock[2];
    // Negative leaves it to mktime to decide whether daylight saving is in effect.
    fields.tm_isdst = -1;
    // mktime would carry 25:00:00 over into the next day instead of failing, so ranges are checked
    // before it.
    if (clock[0] > 23 || clock[1] > 59 || clock[2] > 59) {
        typed.problem = std::string("There is no ") + time + " in a day.";
        return typed;
    }
    // The month is tested first because DaysIn uses it as an index.
    if (day[1] < 1 || day[1] > 12 || day[2] < 1 || day[2] > DaysIn(day[0], day[1])) {
        typed.problem = std::string("There is no ") + date + " in the calendar.";
        return typed;
    }
    // mktime rewrites its argument; the copy keeps `fields` as typed for the comparison below.
    tm resolved = fields;
    const time_t instant = mktime(&resolved);
    // The lower bound also catches the -1 mktime returns on failure.
    if (instant < 0 || instant > static_cast<time_t>(UINT32_MAX)) {
        typed.problem = "The clock counts from 1970 to 2106.";
        return typed;
    }
    if (resolved.tm_hour != fields.tm_hour || resolved.tm_min != fields.tm_min ||
        resolved.tm_mday != fields.tm_mday)
        typed.adjusted = DateText(instant) + " " + TimeText(instant);
    typed.valid = true;
    typed.instant = instant;
    return typed;
}
