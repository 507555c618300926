// The process's time zone: PinTimeZone() (declared in kernel/PlatformClock.h) and following the
// host's zone while the process runs.
//
// The C library loads a zone once and then keeps it (localtime_r never looks again), so a zone
// changed under a running desktop would never show. Here an inotify watch follows the zone's
// file: /etc/localtime while TZ is unset, else the file TZ names (below TZDIR, default
// /usr/share/zoneinfo, or an absolute path), each link of a symbolic-link chain included. A
// replaced, rewritten or re-linked file has the C library load the zone again; so does a TZ
// changed by other code than PinTimeZone(). A TZ that gives rules instead of naming a file
// ("CET-1CEST,M3.5.0,M10.5.0/3") has no file to follow.
#pragma once

#include <ctime>

namespace platform {

// Called by time() with the second it answers: looks for a change at most once per second,
// without blocking (one read of the watch's descriptor). Never blocks on the zone's lock either:
// a thread that finds it taken leaves the look to its holder.
void FollowTimeZone(time_t wallSecond);

} // namespace platform
