// What every presenter's loop shares: the stop request (a flag and a self-pipe, so that poll()
// wakes for it and a signal handler may raise it), SIGINT/SIGTERM handling for the length of a
// run, and the frame pace.
#pragma once

#include <csignal>

#include <OS.h>

#include "present/Presenter.h"

namespace platform::present {

// At most this many presented frames a second.
constexpr int32 kFramesPerSecond = 60;
constexpr bigtime_t kFramePeriod = 1000000 / kFramesPerSecond; // microseconds
// How often an idle presenter looks for changes: the clock's runners cannot change anything
// faster than their 50 ms granularity, and input wakes the loop by itself.
constexpr bigtime_t kIdlePeriod = 50000; // microseconds
// After this long without a change a presenter looks at the idle pace.
constexpr bigtime_t kBusySpell = 500000; // microseconds

// Microseconds on the host's monotonic clock: presenters pace real frames even while the
// desktop runs on a manual time line.
bigtime_t RealTime();

// Readable while a stop is pending.
int StopFd();
// True (and the reason) when a stop is pending; the request stays until ClearStop.
bool StopPending(StopReason* reason);
void RequestStop(StopReason reason);
void ClearStop();

// Routes SIGINT and SIGTERM to a kInterrupted stop while it lives; puts the old handlers back.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction fOldInt;
    struct sigaction fOldTerm;
};

// When to look for changes next: soon after a change, at the idle pace after a quiet spell.
class FramePace {
public:
    // Note a look at the screen at `now`, and whether it found a change.
    void Looked(bigtime_t now, bool changed);
    // When the next look is due.
    bigtime_t NextLook() const;

private:
    bigtime_t fLast = 0;
    bigtime_t fLastChange = 0;
};

} // namespace platform::present
