#include <Locker.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <OS.h>

#include "support/HotPath.h"

BLocker::BLocker() : BLocker("some BLocker", true) {}

BLocker::BLocker(const char* name) : BLocker(name, true) {}

BLocker::BLocker(bool benaphoreStyle) : BLocker("some BLocker", benaphoreStyle) {}

BLocker::BLocker(const char* name, bool) : fState(0), fOwner(-1), fCount(0), fWaiting(0), fName()
{
    strncpy(fName, name == NULL ? "" : name, sizeof(fName) - 1);
}

BLocker::~BLocker() = default;

namespace {

// Waits while word holds value, until an absolute moment of the host's monotonic clock (NULL:
// no end). False once that moment has passed.
bool FutexWait(std::atomic<uint32>& word, uint32 value, const timespec* deadline)
{
    static_assert(sizeof(std::atomic<uint32>) == sizeof(uint32) &&
                  std::atomic<uint32>::is_always_lock_free);
    const long result =
        syscall(SYS_futex, reinterpret_cast<uint32*>(&word), FUTEX_WAIT_BITSET_PRIVATE, value,
                deadline, NULL, FUTEX_BITSET_MATCH_ANY);
    return result == 0 || errno != ETIMEDOUT;
}

// Only the word's address reaches the kernel, which touches no memory there: the lock may be
// gone already (the thread it was handed to may delete it at once).
void FutexWakeOne(std::atomic<uint32>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32*>(&word), FUTEX_WAKE_PRIVATE, 1, NULL, NULL, 0);
}

} // namespace

PLATFORM_HOT bool BLocker::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

PLATFORM_HOT status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
    const thread_id self = find_thread(NULL);
    if (fOwner.load(std::memory_order_relaxed) == self) {
        fCount.store(fCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return B_OK;
    }
    uint32 state = 0;
    if (!fState.compare_exchange_strong(state, 1, std::memory_order_acquire)) {
        if (timeout <= 0 && timeout != B_INFINITE_TIMEOUT)
            return B_TIMED_OUT;
        // Beyond some 30 years a wait has no end worth keeping.
        if (timeout > (bigtime_t{1} << 50))
            timeout = B_INFINITE_TIMEOUT;
        timespec deadline = {};
        if (timeout != B_INFINITE_TIMEOUT) {
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const bigtime_t at = deadline.tv_nsec / 1000 + timeout;
            deadline.tv_sec += static_cast<time_t>(at / 1000000);
            deadline.tv_nsec = static_cast<long>(at % 1000000) * 1000;
        }
        fWaiting.fetch_add(1);
        // Marked waited for, so that the holder's unlock wakes a waiter; taken when it was free.
        while (fState.exchange(2, std::memory_order_acquire) != 0) {
            if (!FutexWait(fState, 2, timeout == B_INFINITE_TIMEOUT ? NULL : &deadline)) {
                state = 0;
                if (fState.compare_exchange_strong(state, 2, std::memory_order_acquire))
                    break;
                fWaiting.fetch_sub(1);
                return B_TIMED_OUT;
            }
        }
        fWaiting.fetch_sub(1);
    }
    fOwner.store(self, std::memory_order_relaxed);
    fCount.store(1, std::memory_order_relaxed);
    return B_OK;
}

PLATFORM_HOT void BLocker::Unlock()
{
    if (fOwner.load(std::memory_order_relaxed) != find_thread(NULL))
        return;
    const int32 count = fCount.load(std::memory_order_relaxed) - 1;
    fCount.store(count, std::memory_order_relaxed);
    if (count > 0)
        return;
    fOwner.store(-1, std::memory_order_relaxed);
    // The last touch of the lock: from here on a waiter may have it, and delete it.
    if (fState.exchange(0, std::memory_order_release) == 2)
        FutexWakeOne(fState);
}

thread_id BLocker::LockingThread() const
{
    const thread_id owner = fOwner.load(std::memory_order_relaxed);
    return owner >= 0 ? owner : B_ERROR;
}

PLATFORM_HOT bool BLocker::IsLocked() const
{
    return fOwner.load(std::memory_order_relaxed) == find_thread(NULL);
}

int32 BLocker::CountLocks() const
{
    return fState.load() != 0 ? fCount.load(std::memory_order_relaxed) : 0;
}

int32 BLocker::CountLockRequests() const
{
    return fWaiting.load() + (fState.load() != 0 ? 1 : 0);
}
