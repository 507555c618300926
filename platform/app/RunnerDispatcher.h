// The one thread that delivers every BMessageRunner's messages.
//
// It sleeps on the platform time line until the earliest runner is due, posts a copy of each due
// runner's message and sleeps again. It posts with its lock held, so a runner's destructor (which
// takes the lock) returns only after any delivery of that runner in progress has finished.
#pragma once

#include <Message.h>
#include <Messenger.h>
#include <SupportDefs.h>

namespace platform {

// The granularity of every runner, in microseconds: no runner is delivered more often.
inline constexpr bigtime_t kRunnerGranularity = 50000;

class RunnerDispatcher {
public:
    // The runners' side. Add gives a token (> 0) for a new runner that first delivers one
    // interval from now; the others report B_BAD_VALUE for an unknown or finished runner.
    static int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval,
                     int32 count, const BMessenger& replyTo);
    static void Remove(int32 token);
    static status_t SetInterval(int32 token, bigtime_t interval);
    static status_t SetCount(int32 token, int32 count);
    static status_t GetInfo(int32 token, bigtime_t* interval, int32* count);

    // Posts, in the calling thread, every delivery that is due on the time line now. When it
    // returns, each due message is in its target's queue. Tests use it after AdvanceTime().
    static void Flush();
    // Runners that are active (neither finished nor without a target).
    static int32 CountActiveRunners();
};

} // namespace platform
