/*
 * Runs a sync in a worker thread while the test watches its captured output or moves the manual
 * clock. The worker sets `done` under the mutex and signals the condition variable, on which the
 * timed waits depend. Finish() and the destructor both join, whichever comes first.
 */
#include "BackgroundSync.h"

#include <chrono>

#include "kernel/PlatformClock.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRealWait = 10s;
// How long one step of AdvanceUntilDone gives the sync to finish before the next step.
constexpr auto kStepWait = 2ms;

} // namespace

BackgroundSync::BackgroundSync(std::function<void()> sync)
{
    thread = std::thread([this, sync = std::move(sync)] {
        sync();
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        ended.notify_all();
    });
}

BackgroundSync::~BackgroundSync()
{
    if (thread.joinable())
        thread.join();
}

bool BackgroundSync::WaitForOutput(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + kRealWait;
    while (out.Written().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool BackgroundSync::WaitForEnd()
{
    std::unique_lock<std::mutex> guard(lock);
    return ended.wait_for(guard, kRealWait, [this] { return done; });
}

bool BackgroundSync::AdvanceUntilDone(bigtime_t step, bigtime_t limit)
{
    std::unique_lock<std::mutex> guard(lock);
    for (bigtime_t advanced = 0; !done && advanced < limit; advanced += step) {
        // The lock is dropped while time moves, because the worker needs it to set `done`. The
        // wait then gives the worker real time to react to the new clock value.
        guard.unlock();
        platform::AdvanceTime(step);
        guard.lock();
        ended.wait_for(guard, kStepWait, [this] { return done; });
    }
    return done;
}

std::string BackgroundSync::Finish()
{
    if (thread.joinable())
        thread.join();
    // Read before the capture ends, so that nothing flushed by ending it slips in.
    const std::string written = out.Written();
    out.Finish();
    return written;
}
