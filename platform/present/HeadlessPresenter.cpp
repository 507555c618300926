/*
 * Sleeps in poll() until a stop is requested or the run's duration is up, and returns which of the
 * two ended it.
 */
#include "present/HeadlessPresenter.h"

#include <poll.h>

#include "present/FramePace.h"
#include "present/InterruptGuard.h"
#include "present/StopRequest.h"

namespace platform {

HeadlessPresenter::HeadlessPresenter(const PresenterOptions& options) : fOptions(options) {}

StopReason HeadlessPresenter::Run()
{
    present::InterruptGuard guard;
    const present::RunEnd end(fOptions.duration);
    StopReason reason = StopReason::kRequested;
    while (!present::StopPending(&reason)) {
        if (end.Passed(present::RealTime())) {
            reason = StopReason::kTimeUp;
            break;
        }
        pollfd fd{present::StopFd(), POLLIN, 0};
        // The result is not needed: whatever ended the wait, the loop asks StopPending() and the
        // clock again.
        poll(&fd, 1, end.Timeout(B_INFINITE_TIMEOUT));
    }
    present::ClearStop();
    return reason;
}

} // namespace platform
