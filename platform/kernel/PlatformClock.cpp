// The platform clock: the time line (real or manual) and the wall clock (system or virtual).
#include "kernel/PlatformClock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <set>

#include <OS.h>

#include "kernel/TimeZone.h"

namespace {

std::atomic<bool> sManual{false};
std::atomic<bigtime_t> sManualNow{0};
// Added to the host's monotonic clock, so that leaving manual mode never goes backwards.
std::atomic<bigtime_t> sRealOffset{0};

std::atomic<int> sBackend{static_cast<int>(platform::ClockBackend::kSystem)};
// The virtual wall clock is the time line plus this offset, in microseconds.
std::atomic<bigtime_t> sVirtualOffset{0};

// The time line's lock guards its changes and its waiters; it is taken after any lock of a
// waiter. Never destroyed: threads that never end (the runner dispatcher) wait on it.
struct TimeLine {
    std::mutex lock;
    std::multiset<std::condition_variable_any*> waiters;
};

TimeLine& Line()
{
    static TimeLine* line = new TimeLine;
    return *line;
}

bigtime_t HostClock(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void WakeWaiters()
{
    for (std::condition_variable_any* waiter : Line().waiters)
        waiter->notify_all();
}

// Holds a waiter's own lock and the time line's, in that order, as one lockable.
struct BothLocks {
    std::unique_lock<std::mutex>& outer;
    void lock()
    {
        outer.lock();
        Line().lock.lock();
    }
    void unlock()
    {
        Line().lock.unlock();
        outer.unlock();
    }
};

bigtime_t FloorDivide(bigtime_t value, bigtime_t divisor)
{
    bigtime_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

void SleepReal(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return;
    timespec remaining{static_cast<time_t>(microseconds / 1000000),
                       static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace

bigtime_t system_time()
{
    if (sManual.load(std::memory_order_acquire))
        return sManualNow.load(std::memory_order_acquire);
    return HostClock(CLOCK_MONOTONIC) + sRealOffset.load(std::memory_order_relaxed);
}

status_t snooze(bigtime_t microseconds)
{
    if (sManual.load()) {
        platform::AdvanceTime(microseconds);
        return B_OK;
    }
    SleepReal(microseconds);
    return B_OK;
}

status_t snooze_until(bigtime_t when, int)
{
    bigtime_t now = system_time();
    if (when <= now)
        return B_OK;
    return snooze(when - now);
}

bigtime_t real_time_clock_usecs()
{
    if (sBackend.load() == static_cast<int>(platform::ClockBackend::kVirtual))
        return system_time() + sVirtualOffset.load();
    return HostClock(CLOCK_REALTIME);
}

uint32 real_time_clock()
{
    return static_cast<uint32>(FloorDivide(real_time_clock_usecs(), 1000000));
}

status_t set_real_time_clock(uint32 secondsSince1970)
{
    bigtime_t target = static_cast<bigtime_t>(secondsSince1970) * 1000000;
    if (sBackend.load() == static_cast<int>(platform::ClockBackend::kVirtual)) {
        sVirtualOffset.store(target - system_time());
        return B_OK;
    }
    timespec when{static_cast<time_t>(secondsSince1970), 0};
    if (clock_settime(CLOCK_REALTIME, &when) != 0)
        return platform::StatusFromErrno(errno);
    return B_OK;
}

// Takes the place of the C library's time() for the whole process: the platform library is
// linked before the C library, so the dynamic linker binds every caller to this one.
extern "C" time_t time(time_t* result) noexcept
{
    time_t now = static_cast<time_t>(FloorDivide(real_time_clock_usecs(), 1000000));
    // Whoever reads the time next breaks it down in the zone the host has now.
    platform::FollowTimeZone(now);
    if (result != NULL)
        *result = now;
    return now;
}

namespace platform {

void SetClockBackend(ClockBackend backend)
{
    if (backend == ClockBackend::kVirtual && sBackend.load() != static_cast<int>(backend)) {
        // Start where the host clock is, so switching alone changes nothing visible.
        sVirtualOffset.store(HostClock(CLOCK_REALTIME) - system_time());
    }
    sBackend.store(static_cast<int>(backend));
}

ClockBackend CurrentClockBackend()
{
    return static_cast<ClockBackend>(sBackend.load());
}

void PinWallClock(bigtime_t usecsSince1970)
{
    sBackend.store(static_cast<int>(ClockBackend::kVirtual));
    sVirtualOffset.store(usecsSince1970 - system_time());
}

void SetManualTime(bool manual)
{
    std::lock_guard<std::mutex> lock(Line().lock);
    if (manual == sManual.load())
        return;
    bigtime_t host = HostClock(CLOCK_MONOTONIC);
    if (manual) {
        sManualNow.store(host + sRealOffset.load());
    } else {
        bigtime_t needed = sManualNow.load() - host;
        if (needed > sRealOffset.load())
            sRealOffset.store(needed);
    }
    sManual.store(manual, std::memory_order_release);
    WakeWaiters();
}

bool IsManualTime()
{
    return sManual.load();
}

void AdvanceTime(bigtime_t delta)
{
    if (delta <= 0)
        return;
    std::lock_guard<std::mutex> lock(Line().lock);
    if (!sManual.load())
        return;
    bigtime_t now = sManualNow.load();
    sManualNow.store(now > B_INFINITE_TIMEOUT - delta ? B_INFINITE_TIMEOUT - 1 : now + delta,
                     std::memory_order_release);
    WakeWaiters();
}

bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
               bigtime_t deadline)
{
    // The time line's lock is held from the check until cv.wait() has released it, so an
    // AdvanceTime() in between cannot be missed.
    Line().lock.lock();
    bigtime_t now = system_time();
    if (now >= deadline) {
        Line().lock.unlock();
        return true;
    }
    auto registered = Line().waiters.insert(&cv);
    BothLocks both{lock};
    if (sManual.load() || deadline == B_INFINITE_TIMEOUT) {
        cv.wait(both);
    } else {
        // Sleep no longer than a second at a time, so a far deadline still follows the host.
        bigtime_t wait = std::min<bigtime_t>(deadline - now, 1000000);
        cv.wait_for(both, std::chrono::microseconds(wait));
    }
    Line().waiters.erase(registered);
    bool reached = system_time() >= deadline;
    Line().lock.unlock();
    return reached;
}

void ResetClock()
{
    SetManualTime(false);
    sBackend.store(static_cast<int>(ClockBackend::kSystem));
    sVirtualOffset.store(0);
    PinTimeZone(NULL);
}

} // namespace platform
