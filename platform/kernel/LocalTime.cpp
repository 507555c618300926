// mktime(), localtime_r() and tzset() for the whole process, like time() in PlatformClock.cpp:
// the platform library comes before the C library, so every caller binds to these.
//
// localtime_r keeps the broken-down time of the last second it was asked for, per thread, and
// answers later readings of that second from it: the clock reads the calendar time twice a tick,
// twenty ticks a second, and the C library's way there takes its zone lock and works the rules
// out each time. Every tzset() (a zone changed, pinned, or its file reloaded,
// kernel/ProcessTimeZone.h) drops what every thread kept; a step of the clock asks for another
// second.
//
// A local time that the zone's clocks show twice (the hour repeated when summer time ends) or
// never (the hour skipped when it starts) is resolved one way in every zone, whatever the C
// library's own guess would be:
//   shown twice: the first occurrence, the earlier instant (unless tm_isdst names the other);
//   never shown: as far past the gap's start as the time is, that is moved forward by the gap
//                (02:30 in a gap from 02:00 to 03:00 is 03:30 of the later offset).
// The C library's mktime picks either occurrence of a repeated time from state left by earlier
// calls, so two zones (or two runs) could tell the same text apart differently.
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dlfcn.h>
#include <initializer_list>

#include <SupportDefs.h>

#include "support/HotPath.h"

namespace {

using LocalTimeFunction = tm* (*)(const time_t*, tm*);
using TzsetFunction = void (*)();

// Bumped by every tzset(): a kept reading made before it is of another zone.
std::atomic<uint64> sZoneGeneration{1};

// The C library's own, found once.
LocalTimeFunction LibraryLocalTime()
{
    static const LocalTimeFunction function =
        reinterpret_cast<LocalTimeFunction>(dlsym(RTLD_NEXT, "localtime_r"));
    return function;
}

TzsetFunction LibraryTzset()
{
    static const TzsetFunction function =
        reinterpret_cast<TzsetFunction>(dlsym(RTLD_NEXT, "tzset"));
    return function;
}

// One thread's last reading: the second asked for, the zone it was read in, the fields.
struct KeptReading {
    time_t second = 0;
    uint64 generation = 0; // 0: nothing kept
    tm fields{};
};

thread_local KeptReading tKept;

// Seconds east of UTC in effect at `instant`; false when the instant has no calendar time.
bool OffsetAt(time_t instant, long* offset, int* isDst)
{
    tm local;
    if (localtime_r(&instant, &local) == NULL)
        return false;
    *offset = local.tm_gmtoff;
    *isDst = local.tm_isdst;
    return true;
}

} // namespace

extern "C" void tzset() noexcept
{
    // Dropped before and after: a reading taken while the zone loads is not kept either.
    sZoneGeneration.fetch_add(1, std::memory_order_acq_rel);
    LibraryTzset()();
    sZoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}

extern "C" PLATFORM_HOT tm* localtime_r(const time_t* instant, tm* fields) noexcept
{
    if (instant == NULL || fields == NULL)
        return LibraryLocalTime()(instant, fields);
    KeptReading& kept = tKept;
    const uint64 generation = sZoneGeneration.load(std::memory_order_acquire);
    if (kept.generation == generation && kept.second == *instant) {
        *fields = kept.fields;
        return fields;
    }
    if (LibraryLocalTime()(instant, fields) == NULL)
        return NULL;
    kept.second = *instant;
    kept.fields = *fields;
    // Kept only if no tzset() began meanwhile.
    kept.generation =
        sZoneGeneration.load(std::memory_order_acquire) == generation ? generation : 0;
    return fields;
}

extern "C" time_t mktime(tm* fields) noexcept
{
    if (fields == NULL) {
        errno = EINVAL;
        return -1;
    }
    // The fields read as if they were UTC: within a day of every instant they can mean.
    constexpr time_t kDay = 86400;
    tm asUtc = *fields;
    asUtc.tm_isdst = 0;
    errno = 0;
    const time_t wall = timegm(&asUtc);
    if ((wall == -1 && errno != 0) || wall < LONG_MIN + 3 * kDay || wall > LONG_MAX - 3 * kDay) {
        errno = EOVERFLOW;
        return -1;
    }

    // Zones change their offset seldom: the offsets two days either side of the wall time are
    // the ones it can be read in. Each gives an instant, which is a reading of the wall time
    // only when that offset is in effect at it.
    long early = 0, late = 0, middle = 0;
    int dst = 0;
    if (!OffsetAt(wall - 2 * kDay, &early, &dst) || !OffsetAt(wall + 2 * kDay, &late, &dst) ||
        !OffsetAt(wall, &middle, &dst)) {
        errno = EOVERFLOW;
        return -1;
    }
    bool found = false, foundNamed = false;
    time_t chosen = 0;
    for (const long offset : {early, middle, late}) {
        const time_t instant = wall - offset;
        long actual = 0;
        if (!OffsetAt(instant, &actual, &dst) || actual != offset)
            continue;
        // tm_isdst, when it says, picks the reading in (or out of) summer time.
        const bool named = fields->tm_isdst >= 0 && (dst > 0) == (fields->tm_isdst > 0);
        if (!found || (named && !foundNamed) || (named == foundNamed && instant < chosen)) {
            chosen = instant;
            foundNamed = named;
        }
        found = true;
    }
    // In a gap: read with the offset before it, which lands past the gap by as much as the
    // wall time lies past its start.
    if (!found)
        chosen = wall - early;
    if (localtime_r(&chosen, fields) == NULL) {
        errno = EOVERFLOW;
        return -1;
    }
    return chosen;
}
