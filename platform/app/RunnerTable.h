// The table of every BMessageRunner, served by the threads of the loopers they target.
//
// A runner's schedule is kept on the wall clock: its deliveries fall on whole multiples of the
// granularity (kRunnerGranularity) of real_time_clock_usecs(), so that a tick follows every
// whole second. No thread of its own wakes for it: each looper's thread waits on the time line
// until the earliest of its runners is due (ServeLooper gives that moment), then posts the due
// deliveries of all its runners into its own queue in one go and handles them as any other
// message. When the wall clock steps, the schedules move with it (keeping what is left of each
// interval) and fall on the new grid; the loopers waiting on the time line are woken to work
// their moments out again.
//
// A runner keeps one prepared message for its deliveries (its delivery state filled in once,
// and the handler the looper resolved it to kept in it until a handler goes): when it comes back
// from its handler it goes out again, so a tick makes and frees no message.
//
// Deliveries are posted with the table's lock held, so a runner's destructor (which takes the
// lock) returns only after any delivery of that runner in progress has finished.
#pragma once

#include <Message.h>
#include <Messenger.h>
#include <SupportDefs.h>

namespace platform {

// The granularity of every runner, in microseconds: no runner is delivered more often, and
// every delivery falls on a whole multiple of it of the wall clock.
inline constexpr bigtime_t kRunnerGranularity = 50000;

// Deliveries a looper's thread takes from its runners to handle at once, its queue being empty:
// they skip the queue (and its locks) altogether. Those beyond the room are queued.
struct DueDeliveries {
    static constexpr int32 kRoom = 32;
    int32 count = 0;
    BMessage* messages[kRoom];
};

class RunnerTable {
public:
    // The runners' side. Add gives a token (> 0) for a new runner that first delivers at the
    // first grid point at least one interval from now; the others report B_BAD_VALUE for an
    // unknown or finished runner.
    static int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval,
                     int32 count, const BMessenger& replyTo);
    static void Remove(int32 token);
    static status_t SetInterval(int32 token, bigtime_t interval);
    static status_t SetCount(int32 token, int32 count);
    static status_t GetInfo(int32 token, bigtime_t* interval, int32* count);

    // The loopers' side, from the looper's own thread. Hands every due delivery of the runners
    // that target the looper to it in due (NULL: posts them all into its queue), and gives the
    // moment on the time line when the next one falls due (B_INFINITE_TIMEOUT: none).
    static bigtime_t ServeLooper(int32 looperToken, DueDeliveries* due);
    // The looper is gone: its runners deliver nothing more.
    static void LooperGone(int32 looperToken);

    // Posts, in the calling thread, every delivery that is due on the time line now. When it
    // returns, each due message is in its target's queue. Tests use it after AdvanceTime().
    static void Flush();
    // Runners that are active (neither finished nor without a target).
    static int32 CountActiveRunners();
};

} // namespace platform
