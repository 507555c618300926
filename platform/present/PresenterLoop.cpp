/*
 * Alternates between showing frames, draining queued input and sleeping in poll(), calling the
 * subclass's hooks in the thread that runs the loop.
 */
#include "present/PresenterLoop.h"

#include <poll.h>

#include "present/InterruptGuard.h"
#include "present/StopRequest.h"
#include "support/HotPath.h"

namespace platform::present {

PLATFORM_HOT StopReason PresenterLoop::RunLoop(bigtime_t duration)
{
    InterruptGuard guard;
    const RunEnd end(duration);
    fPace.Note(); // the first look at once
    StopReason reason = StopReason::kRequested;
    while (!StopPending(&reason)) {
        const bigtime_t now = RealTime();
        if (end.Passed(now)) {
            reason = StopReason::kTimeUp;
            break;
        }
        if (FrameWanted())
            fPace.Note();
        if (fPace.Due(now))
            ShowFrame();
        // What looking read meanwhile (a reply's worth of events) is taken before sleeping.
        if (Pump())
            continue;
        // Asked only once Pump has nothing left, so input already queued is handled before the run
        // ends.
        if (Lost()) {
            reason = StopReason::kClosed;
            break;
        }
        pollfd fds[3] = {
            {InputFd(), POLLIN, 0}, {StopFd(), POLLIN, 0}, {fPace.WaitFd(), POLLIN, 0}};
        const int ready = poll(fds, 3, end.Timeout(NextFrame(fPace.NextFrame(), now)));
        if (ready > 0 && (fds[2].revents & POLLIN))
            fPace.Note();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            Input();
    }
    // Cleared on the way out, not on entry: a stop requested before the run still counts, and the
    // one that ended this run cannot end the next.
    ClearStop();
    return reason;
}

} // namespace platform::present
