// Sends a copy of a message to a target again and again at an interval, a given number of times
// or for ever.
//
// Runners are scheduled at a granularity of 50,000 microseconds: an interval below that is
// delivered every 50 ms, longer ones as asked, and every delivery falls on a whole multiple of
// 50 ms of the wall clock (real_time_clock_usecs()), so a runner of 50 ms or less delivers
// just after each whole second; when the wall clock is set, the schedule moves to the new grid
// at once. The target looper's own thread makes the deliveries, through its queue and in order
// with the other messages; runners of one looper that are due together come in one wakeup.
// Ticks that are missed (a busy target, a jump of the time line) collapse into one delivery.
// While the previous delivery of a runner still waits in its target's queue the next one is
// skipped, so a slow target is never flooded; skipped deliveries do not count. When the
// destructor returns, the runner posts nothing more.
#pragma once

#include <Messenger.h>
#include <SupportDefs.h>

class BMessage;

class BMessageRunner {
public:
    // count: the number of deliveries; -1 (any negative value) for no limit. InitCheck() tells
    // B_BAD_VALUE for an invalid target, a NULL message, an interval <= 0 or a count of 0.
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                   int32 count = -1);
    BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                   int32 count = -1);
    // Replies to the deliveries go to replyTo.
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
                   BMessenger replyTo);
    BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval, int32 count,
                   BMessenger replyTo);
    virtual ~BMessageRunner();

    BMessageRunner(const BMessageRunner&) = delete;
    BMessageRunner& operator=(const BMessageRunner&) = delete;

    status_t InitCheck() const { return fStatus; }
    // Restarts the schedule: the next delivery comes at the first grid point at least one
    // interval from now.
    status_t SetInterval(bigtime_t interval);
    // Sets the deliveries still to come (-1: no limit).
    status_t SetCount(int32 count);
    // The interval asked for and the deliveries still to come. B_BAD_VALUE once the runner has
    // finished its count, or lost its target, or never started.
    status_t GetInfo(bigtime_t* interval, int32* count) const;

private:
    void Start(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
               BMessenger replyTo);

    int32 fToken;
    status_t fStatus;
};
