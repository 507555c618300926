#include "present/HeadlessPresenter.h"

#include <poll.h>

#include <algorithm>

#include "present/PresenterLoop.h"

namespace platform {

HeadlessPresenter::HeadlessPresenter(const PresenterOptions& options) : fOptions(options) {}

StopReason HeadlessPresenter::Run()
{
    present::InterruptGuard guard;
    const bigtime_t end = fOptions.duration >= 0 ? present::RealTime() + fOptions.duration : -1;
    StopReason reason = StopReason::kRequested;
    while (!present::StopPending(&reason)) {
        int timeout = -1; // milliseconds
        if (end >= 0) {
            const bigtime_t left = end - present::RealTime();
            if (left <= 0) {
                present::ClearStop();
                return StopReason::kTimeUp;
            }
            timeout = static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, 1000000));
        }
        pollfd fd{present::StopFd(), POLLIN, 0};
        poll(&fd, 1, timeout);
    }
    present::ClearStop();
    return reason;
}

} // namespace platform
