/*
 * Carries a stop from another thread or a signal handler to the presenter's loop. sStop holds the
 * reason, and a byte in the pipe wakes a loop asleep in poll(). ClearStop() resets both after a
 * run.
 */
#include "present/StopRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "support/HotPath.h"

namespace platform {

namespace present {

namespace {

// 0 when no stop is pending, else 1 + the StopReason. Lock-free, so signal handlers may set it.
std::atomic<int> sStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
int sPipe[2] = {-1, -1};
std::once_flag sPipeOnce;

void MakePipe()
{
    if (pipe2(sPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        sPipe[0] = sPipe[1] = -1;
}

} // namespace

PLATFORM_HOT int StopFd()
{
    std::call_once(sPipeOnce, MakePipe);
    return sPipe[0];
}

PLATFORM_HOT bool StopPending(StopReason* reason)
{
    const int stop = sStop.load();
    if (stop == 0)
        return false;
    if (reason != NULL)
        *reason = static_cast<StopReason>(stop - 1);
    return true;
}

void RequestStop(StopReason reason)
{
    int expected = 0;
    // The first reason wins: a later request finds sStop set and leaves it. It is stored before
    // the byte is written, so a loop woken by the byte finds it.
    sStop.compare_exchange_strong(expected, static_cast<int>(reason) + 1);
    const int fd = sPipe[1];
    if (fd >= 0) {
        const char byte = 1;
        const ssize_t written = write(fd, &byte, 1); // a full pipe is already readable
        (void)written;
    }
}

void ClearStop()
{
    sStop.store(0);
    const int fd = StopFd();
    char buffer[64];
    // The pipe does not block, so read() fails once it is empty and the loop ends.
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace present

void StopPresenter()
{
    present::StopFd();
    present::RequestStop(StopReason::kRequested);
}

} // namespace platform
