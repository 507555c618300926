// When a presenter shows a frame (looks at the screen and shows what changed): once the screen
// noted a change, at most once a frame, and never while nothing changes; and when its run's
// time is up.
#pragma once

#include <OS.h>

namespace platform::present {

// At most this many presented frames a second.
constexpr int32 kFramesPerSecond = 60;
constexpr bigtime_t kFramePeriod = 1000000 / kFramesPerSecond; // microseconds
// How often a presenter looks for changes when the screen cannot say when there are some.
constexpr bigtime_t kIdlePeriod = 50000; // microseconds

// Microseconds on the host's monotonic clock: presenters pace real frames even while the
// desktop runs on a manual time line.
bigtime_t RealTime();

// When to look at the screen: once it noted a change (Screen::NoteChange) or the presenter asks,
// but no sooner than a frame after the last look. Nothing wakes a presenter whose screen stays
// the same.
class FramePace {
public:
    FramePace(); // the first look is due at once

    // The descriptor that becomes readable with a change: wait on it while no look is due
    // (-1 then, and while one is due).
    int WaitFd() const;
    // A look is due: a change was noted (WaitFd was readable), or what shows the screen needs
    // all of it again.
    void Note() { fDue = true; }
    // True when a look is due at `now`; it then counts as made, and the screen's note is taken
    // so that a change from here on is noted anew.
    bool Due(bigtime_t now);
    // When to look at the latest; B_INFINITE_TIMEOUT while only a change is to wake for.
    bigtime_t NextFrame() const;

private:
    int fFd;
    bool fDue = true;
    bigtime_t fLast = -kFramePeriod;
};

// The end of a run of `duration` microseconds from now (negative: none).
class RunEnd {
public:
    explicit RunEnd(bigtime_t duration);
    bool Passed(bigtime_t now) const { return fEnd >= 0 && now >= fEnd; }
    // Milliseconds for poll() until the earlier of `next` and the end; -1 for no bound.
    int Timeout(bigtime_t next) const;

private:
    bigtime_t fEnd;
};

} // namespace platform::present
