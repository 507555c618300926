// The platform clock and time line.
//
// Wall clock. real_time_clock(), real_time_clock_usecs(), set_real_time_clock() and the C
// library's time() (which the platform library defines, so that it takes the place of the C
// library's in the whole process) answer from one clock with two backends:
//   kSystem   the host clock; with CAP_SYS_TIME setting it uses clock_settime, without it the
//             host's time service (kernel/HostTimeService.h: interactive when the thread acts
//             for the user, kernel/UserAction.h). A refusal leaves errno (EPERM not authorised
//             or no service, EBUSY kept by NTP) and says why on standard error.
//   kVirtual  an offset inside this process, moving with the time line below; setting it changes
//             what time() and real_time_clock() answer and never touches the host.
//
// Time line. system_time() runs on the host's monotonic clock unless manual mode is on: then it
// moves only through AdvanceTime() and the wall clock is virtual. A sleeper in snooze() waits on
// the time line like every other waiter, so in manual mode it wakes only once AdvanceTime() has
// passed its deadline: a thread that sleeps never moves the time anybody else sees.
// Waiters on the time line (WaitUntil) wake when real time reaches their deadline, when
// AdvanceTime() passes it, and whenever the wall clock steps (a set of the virtual clock, the
// host's clock set by anybody, a resume from suspend), so that schedules kept in wall-clock terms
// can be worked out again at once.
//
// Zone. time() also follows the host's time zone: at most once a second of the wall clock it
// looks (without blocking) for a change of the zone's file, and has the C library load the zone
// again when there was one (kernel/ProcessTimeZone.h).
//
// Tests: ResetClock() in the fixture's set-up and tear-down, PinWallClock() and PinTimeZone() to
// fix the instant and the zone, SetManualTime(true) for a time line that only moves on request.
#pragma once

#include <atomic>
#include <mutex>

#include <SupportDefs.h>

#include "kernel/HostTimeService.h"

namespace platform {

// What the host's time service answered the current thread's last set_real_time_clock(), with
// why in words: kNoService when it was not there, kDone when it set the clock or was not asked
// (the virtual clock, or a set made directly, whose refusal only errno tells).
const TimeServiceReply& LastHostClockSet();

enum class ClockBackend { kSystem, kVirtual };

ClockBackend CurrentClockBackend();

// Selects the virtual backend, showing usecsSince1970 now. A step of the wall clock.
void PinWallClock(bigtime_t usecsSince1970);
// Sets TZ (an Olson name such as "Europe/Berlin", "UTC", or the absolute path of a zone file) and
// has the C library load it; every reading of the local time from then on uses it. NULL restores
// the zone the process started with. Safe to call while other threads read the clock.
void PinTimeZone(const char* zone);

// Manual mode on: the time line stops where it is and moves only by AdvanceTime(); a wall clock
// on the system backend turns virtual where the host's stood, so that it moves with the time line.
// Off: the time line follows the host's monotonic clock again, never going backwards.
void SetManualTime(bool manual);
// Moves the time line of manual mode forward by delta microseconds and wakes its waiters;
// ignored in real mode.
void AdvanceTime(bigtime_t delta);
// Waits until at least count threads sleep in snooze() (true), for tests that then move a manual
// time line past a sleeper's deadline. False if that has not happened within 10 s of real time,
// which only a fault explains.
bool WaitForSleepers(int32 count);

// What threads wait on with WaitUntil, and what wakes them: one futex word. Notify() wakes
// every thread that waits on it now or has begun to (one that took its lock before the change
// it is told of); it makes a system call only when one sleeps. A loop that wakes 20 times a
// second pays for its wait and nothing else: no allocation, no second system call, no lock
// but its own. From its first wait on, a wakeup stays on the time line's list (which steps of
// the clock and a manual time line notify) until it is destroyed.
class Wakeup {
public:
    Wakeup() = default;
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void Notify();

private:
    friend bool WaitUntil(std::unique_lock<std::mutex>& lock, Wakeup& wakeup, bigtime_t deadline);
    friend struct TimeLineList;
    std::atomic<uint32> fSequence{0}; // counts notifications; the futex word
    std::atomic<int32> fSleepers{0};  // threads that may be asleep on fSequence
    // On the time line's list; the links are guarded by its lock.
    std::atomic<bool> fListed{false};
    Wakeup* fPrevious = nullptr;
    Wakeup* fNext = nullptr;
};

// Waits on wakeup, with lock held on entry and on return, until it is notified or the time line
// reaches deadline (B_INFINITE_TIMEOUT: no deadline). True when the deadline has been reached.
// A notification counts from the moment the waiter held lock, so changes made under lock and
// notified after it is given back are never missed. Wakes may be spurious (a step of the wall
// clock is one): callers check their own condition again.
bool WaitUntil(std::unique_lock<std::mutex>& lock, Wakeup& wakeup, bigtime_t deadline);

// The wall clock less the time line, in microseconds, from one reading of both:
// real_time_clock_usecs() == system_time() + WallClockOffset(). Constant on the virtual backend
// between sets; on the system backend it also drifts a little as the host's clock is slewed.
bigtime_t WallClockOffset();

// The system backend, the real time line, the process's own time zone.
void ResetClock();

} // namespace platform
