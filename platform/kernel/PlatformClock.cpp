// The platform clock: the time line (real or manual) and the wall clock (system or virtual).
#include "kernel/PlatformClock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/capability.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <OS.h>

#include "kernel/HostTimeService.h"
#include "kernel/ProcessTimeZone.h"
#include "kernel/UserAction.h"
#include "support/HotPath.h"

namespace platform {

// The time line's list of wakeups, with its lock held.
struct TimeLineList {
    static void Add(Wakeup& wakeup);
    static void Remove(Wakeup& wakeup);
    static void NotifyAll();
};

} // namespace platform

namespace {

std::atomic<bool> sManual{false};
std::atomic<bigtime_t> sManualNow{0};
// Added to the host's monotonic clock, so that leaving manual mode never goes backwards.
std::atomic<bigtime_t> sRealOffset{0};

std::atomic<int> sBackend{static_cast<int>(platform::ClockBackend::kSystem)};
// The virtual wall clock is the time line plus this offset, in microseconds.
std::atomic<bigtime_t> sVirtualOffset{0};

// The longest single wait on the host's clock, in microseconds; a farther deadline is waited for
// in pieces (a wait of this length stays well inside the clock library's ranges).
constexpr bigtime_t kLongestHostWait = 3600LL * 1000000;
// How long WaitForSleepers() waits for a sleeper before it gives up, in real time.
constexpr auto kSleeperPatience = std::chrono::seconds(10);

// The time line's lock guards its changes and its waiters; it is taken after any lock of a
// waiter. Never destroyed: threads that never end (the step watcher) may use it at exit.
struct TimeLine {
    std::mutex lock;
    platform::Wakeup* waiters = NULL; // every wakeup that has been waited on and still exists
    int32 sleepers = 0;               // threads in snooze()
    std::condition_variable sleepersChanged;
};

PLATFORM_HOT TimeLine& Line()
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

// With the time line's lock held.
void WakeWaiters()
{
    platform::TimeLineList::NotifyAll();
}

// Every waiter works its deadline out again: the wall clock has stepped.
void NoteWallClockStep()
{
    std::lock_guard<std::mutex> lock(Line().lock);
    WakeWaiters();
}

long Futex(std::atomic<uint32>& word, int operation, uint32 value, const timespec* deadline)
{
    static_assert(sizeof(std::atomic<uint32>) == sizeof(uint32) &&
                  std::atomic<uint32>::is_always_lock_free);
    return syscall(SYS_futex, reinterpret_cast<uint32*>(&word), operation, value, deadline, NULL,
                   FUTEX_BITSET_MATCH_ANY);
}

bigtime_t FloorDivide(bigtime_t value, bigtime_t divisor)
{
    bigtime_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

bool IsVirtual()
{
    return sBackend.load() == static_cast<int>(platform::ClockBackend::kVirtual);
}

// Arms a timer on the host's wall clock that the kernel cancels whenever that clock is set
// (by anybody, or on a resume from suspend). Its expiry lies ten years ahead.
bool ArmStepTimer(int timer)
{
    itimerspec when = {};
    when.it_value.tv_sec =
        static_cast<time_t>(HostClock(CLOCK_REALTIME) / 1000000) + 10LL * 365 * 24 * 3600;
    return timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, NULL) == 0;
}

// Sleeps on the step timer; each cancellation is a step of the host's clock.
void StepWatcher(int timer)
{
    pthread_setname_np(pthread_self(), "clock steps");
    while (ArmStepTimer(timer)) {
        uint64 expirations;
        const ssize_t got = read(timer, &expirations, sizeof(expirations));
        if (got < 0 && errno == ECANCELED)
            NoteWallClockStep();
        else if (got < 0 && errno != EINTR)
            break;
    }
    close(timer);
}

// Steps of the host's clock reach the time line's waiters through one thread that sleeps on such
// a timer and wakes only when the clock is set. Without timers (a refused timerfd), a step is
// still seen at the next wake of each waiter.
bool StartStepWatcher()
{
    const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    if (timer < 0)
        return false;
    // A plain host thread: the spawn_thread failure hook of tests must not stop it.
    try {
        std::thread(StepWatcher, timer).detach();
    } catch (const std::system_error&) {
        close(timer);
        return false;
    }
    return true;
}

// Started by the first timed wait. A function's static, not std::call_once: once it is made,
// each wait pays a look at one byte, where call_once would set two thread-local variables of
// the C++ library (through the dynamic loader's lookup of them) and call pthread_once.
PLATFORM_HOT void WatchHostClockSteps()
{
    static const bool watching = StartStepWatcher();
    (void)watching;
}

// Counts a thread in snooze() while it sleeps.
class Sleeper {
public:
    Sleeper()
    {
        std::lock_guard<std::mutex> lock(Line().lock);
        Line().sleepers++;
        Line().sleepersChanged.notify_all();
    }
    ~Sleeper()
    {
        std::lock_guard<std::mutex> lock(Line().lock);
        Line().sleepers--;
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
};

thread_local platform::TimeServiceReply tLastHostClockSet;

// Whether this process may set the host's clock itself (CAP_SYS_TIME in its effective set).
bool MaySetTheHostsClock()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0)
        return false;
    return (sets[CAP_TO_INDEX(CAP_SYS_TIME)].effective & CAP_TO_MASK(CAP_SYS_TIME)) != 0;
}

int ErrorOf(platform::TimeServiceAnswer answer)
{
    switch (answer) {
    case platform::TimeServiceAnswer::kDone:
        return 0;
    case platform::TimeServiceAnswer::kNotAuthorised:
    case platform::TimeServiceAnswer::kNoService:
        return EPERM;
    case platform::TimeServiceAnswer::kKeptByNtp:
        return EBUSY;
    case platform::TimeServiceAnswer::kFailed:
        break;
    }
    return EIO;
}

// Why the service did not set the clock, on standard error. A set the user asked for says it
// every time; one from a timer or a start says each reason once, so that a periodic sync that
// the policy refuses does not repeat it every interval.
void SayWhyNotSet(const platform::TimeServiceReply& reply, bool interactive)
{
    static std::atomic<uint32> said{0};
    const uint32 bit = 1u << static_cast<int>(reply.answer);
    if (!interactive && (said.fetch_or(bit) & bit) != 0)
        return;
    fprintf(stderr, "The host's clock was not set: %s%s\n", reply.words.c_str(),
            !interactive && reply.answer == platform::TimeServiceAnswer::kNotAuthorised
                ? " (said once; a set asked for from the menu or the Time preferences may ask "
                  "for a password)"
                : "");
}

} // namespace

PLATFORM_HOT bigtime_t system_time()
{
    if (sManual.load(std::memory_order_acquire))
        return sManualNow.load(std::memory_order_acquire);
    return HostClock(CLOCK_MONOTONIC) + sRealOffset.load(std::memory_order_relaxed);
}

status_t snooze(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return B_OK;
    bigtime_t when;
    if (__builtin_add_overflow(system_time(), microseconds, &when))
        when = B_INFINITE_TIMEOUT - 1;
    return snooze_until(when);
}

status_t snooze_until(bigtime_t when, int)
{
    if (when <= system_time())
        return B_OK;
    // Waits like any other waiter: on a manual time line only AdvanceTime() ends the sleep.
    Sleeper counted;
    std::mutex lock;
    platform::Wakeup woken;
    std::unique_lock<std::mutex> hold(lock);
    while (!platform::WaitUntil(hold, woken, when)) {
    }
    return B_OK;
}

PLATFORM_HOT bigtime_t real_time_clock_usecs()
{
    if (IsVirtual())
        return system_time() + sVirtualOffset.load();
    return HostClock(CLOCK_REALTIME);
}

unsigned long real_time_clock()
{
    return static_cast<unsigned long>(FloorDivide(real_time_clock_usecs(), 1000000));
}

void set_real_time_clock(unsigned long secondsSince1970)
{
    // Far enough that the microseconds, and the virtual clock running on from there, stay in
    // range: about 146,000 years.
    constexpr unsigned long kLatestSeconds = INT64_MAX / 2 / 1000000;
    tLastHostClockSet = platform::TimeServiceReply{platform::TimeServiceAnswer::kDone, ""};
    if (secondsSince1970 > kLatestSeconds) {
        errno = EINVAL;
        return;
    }
    bigtime_t target = static_cast<bigtime_t>(secondsSince1970) * 1000000;
    if (IsVirtual()) {
        sVirtualOffset.store(target - system_time());
        NoteWallClockStep();
        return;
    }
    // A refusal leaves errno for the caller (as clock_settime's would); the host's step reaches
    // the waiters through the step watcher.
    if (!MaySetTheHostsClock()) {
        const bool interactive = platform::ActingForUser();
        platform::TimeServiceReply reply =
            platform::SetHostClockThroughService(target, interactive);
        tLastHostClockSet = reply;
        if (reply.answer != platform::TimeServiceAnswer::kNoService) {
            if (reply.answer != platform::TimeServiceAnswer::kDone)
                SayWhyNotSet(reply, interactive);
            errno = ErrorOf(reply.answer);
            return;
        }
        // Without the service the set is tried as before, and refused as before.
        SayWhyNotSet(reply, interactive);
    }
    timespec when{static_cast<time_t>(secondsSince1970), 0};
    clock_settime(CLOCK_REALTIME, &when);
}

// Takes the place of the C library's time() for the whole process: the platform library is
// linked before the C library, so the dynamic linker binds every caller to this one.
extern "C" PLATFORM_HOT time_t time(time_t* result) noexcept
{
    time_t now = static_cast<time_t>(FloorDivide(real_time_clock_usecs(), 1000000));
    // Whoever reads the time next breaks it down in the zone the host has now.
    platform::FollowTimeZone(now);
    if (result != NULL)
        *result = now;
    return now;
}

namespace platform {

const TimeServiceReply& LastHostClockSet()
{
    return tLastHostClockSet;
}

ClockBackend CurrentClockBackend()
{
    return static_cast<ClockBackend>(sBackend.load());
}

void PinWallClock(bigtime_t usecsSince1970)
{
    sVirtualOffset.store(usecsSince1970 - system_time());
    sBackend.store(static_cast<int>(ClockBackend::kVirtual));
    NoteWallClockStep();
}

void SetManualTime(bool manual)
{
    std::lock_guard<std::mutex> lock(Line().lock);
    if (manual == sManual.load())
        return;
    bigtime_t host = HostClock(CLOCK_MONOTONIC);
    if (manual) {
        sManualNow.store(host + sRealOffset.load());
        // A host clock that runs on while the time line stands would make the two unrelated.
        if (!IsVirtual()) {
            sVirtualOffset.store(HostClock(CLOCK_REALTIME) - sManualNow.load());
            sBackend.store(static_cast<int>(ClockBackend::kVirtual));
        }
    } else {
        bigtime_t needed = sManualNow.load() - host;
        if (needed > sRealOffset.load())
            sRealOffset.store(needed);
    }
    sManual.store(manual, std::memory_order_release);
    WakeWaiters();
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

bool WaitForSleepers(int32 count)
{
    std::unique_lock<std::mutex> lock(Line().lock);
    return Line().sleepersChanged.wait_for(lock, kSleeperPatience,
                                           [count] { return Line().sleepers >= count; });
}

PLATFORM_HOT void Wakeup::Notify()
{
    // Either a waiter counted itself before this look and is woken, or it sees the new count
    // before it would sleep (both sides sequentially consistent).
    fSequence.fetch_add(1);
    if (fSleepers.load() > 0)
        Futex(fSequence, FUTEX_WAKE_PRIVATE, INT_MAX, NULL);
}

void TimeLineList::Add(Wakeup& wakeup)
{
    wakeup.fNext = Line().waiters;
    if (Line().waiters != NULL)
        Line().waiters->fPrevious = &wakeup;
    Line().waiters = &wakeup;
    wakeup.fListed.store(true);
}

void TimeLineList::Remove(Wakeup& wakeup)
{
    if (wakeup.fPrevious != NULL)
        wakeup.fPrevious->fNext = wakeup.fNext;
    else
        Line().waiters = wakeup.fNext;
    if (wakeup.fNext != NULL)
        wakeup.fNext->fPrevious = wakeup.fPrevious;
}

void TimeLineList::NotifyAll()
{
    for (Wakeup* wakeup = Line().waiters; wakeup != NULL; wakeup = wakeup->fNext)
        wakeup->Notify();
}

Wakeup::~Wakeup()
{
    if (!fListed.load())
        return;
    std::lock_guard<std::mutex> hold(Line().lock);
    TimeLineList::Remove(*this);
}

PLATFORM_HOT bool WaitUntil(std::unique_lock<std::mutex>& lock, Wakeup& wakeup, bigtime_t deadline)
{
    if (deadline != B_INFINITE_TIMEOUT)
        WatchHostClockSteps();
    if (!wakeup.fListed.load()) {
        // Listed before the count is taken below: every AdvanceTime(), change of mode or step
        // of the clock from then on notifies this wait.
        std::lock_guard<std::mutex> hold(Line().lock);
        if (!wakeup.fListed.load())
            TimeLineList::Add(wakeup);
    }
    // Taken with the caller's lock held: whatever is notified from now on ends the wait. The
    // time line is read after it, so a change of it that this reading misses moves the count.
    const uint32 seen = wakeup.fSequence.load();
    const bigtime_t now = system_time();
    if (now >= deadline)
        return true;
    timespec host = {};
    bool timed = false;
    if (!sManual.load() && deadline != B_INFINITE_TIMEOUT) {
        // The real time line is the host's monotonic clock plus sRealOffset, which changes only
        // on leaving manual mode (and that notifies every wakeup).
        const bigtime_t at = deadline - now < kLongestHostWait
                                 ? deadline - sRealOffset.load()
                                 : HostClock(CLOCK_MONOTONIC) + kLongestHostWait;
        host.tv_sec = static_cast<time_t>(at / 1000000);
        host.tv_nsec = static_cast<long>(at % 1000000) * 1000;
        timed = true;
    }
    lock.unlock();
    wakeup.fSleepers.fetch_add(1);
    if (wakeup.fSequence.load() == seen) {
        // Ends on a notification, at the deadline (absolute, on the host's monotonic clock), on
        // a signal, or at once if the count moved in between.
        Futex(wakeup.fSequence, FUTEX_WAIT_BITSET_PRIVATE, seen, timed ? &host : NULL);
    }
    wakeup.fSleepers.fetch_sub(1);
    lock.lock();
    return system_time() >= deadline;
}

PLATFORM_HOT bigtime_t WallClockOffset()
{
    if (IsVirtual())
        return sVirtualOffset.load();
    return HostClock(CLOCK_REALTIME) - system_time();
}

void ResetClock()
{
    SetManualTime(false);
    sBackend.store(static_cast<int>(ClockBackend::kSystem));
    sVirtualOffset.store(0);
    NoteWallClockStep();
    PinTimeZone(NULL);
}

} // namespace platform
