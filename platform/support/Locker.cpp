/*
 * Builds a recursive lock with timeouts from a mutex and a condition variable. fMutex is held just
 * long enough to look at or change the owner, depth and waiter count; the lock itself is that
 * state, not the mutex. A thread that finds it taken sleeps on fReleased until the last Unlock()
 * wakes it.
 */
#include <Locker.h>

#include <chrono>
#include <cstring>

#include <OS.h>

#include "support/HotPath.h"

BLocker::BLocker() : BLocker("some BLocker", true) {}

BLocker::BLocker(const char* name) : BLocker(name, true) {}

BLocker::BLocker(bool benaphoreStyle) : BLocker("some BLocker", benaphoreStyle) {}

BLocker::BLocker(const char* name, bool) : fOwner(-1), fCount(0), fWaiting(0), fName()
{
    // fName starts zeroed and at most 31 of its 32 bytes are filled, so a longer name is cut but
    // stays terminated.
    strncpy(fName, name == NULL ? "" : name, sizeof(fName) - 1);
}

BLocker::~BLocker() = default;

PLATFORM_HOT bool BLocker::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

PLATFORM_HOT status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
    thread_id self = find_thread(NULL);
    std::unique_lock<std::mutex> lock(fMutex);
    // A free lock has owner -1, so a match means the caller already holds it and just goes one
    // level deeper.
    if (fOwner == self) {
        fCount++;
        return B_OK;
    }
    fWaiting++;
    auto isFree = [this] {
        return fCount == 0;
    };
    bool acquired;
    if (timeout == B_INFINITE_TIMEOUT) {
        fReleased.wait(lock, isFree);
        acquired = true;
    } else {
        // A zero or negative timeout makes the deadline now: the predicate is still tested, so a
        // free lock is taken without waiting.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(timeout > 0 ? timeout : 0);
        acquired = fReleased.wait_until(lock, deadline, isFree);
    }
    fWaiting--;
    if (!acquired)
        return B_TIMED_OUT;
    fOwner = self;
    fCount = 1;
    return B_OK;
}

PLATFORM_HOT void BLocker::Unlock()
{
    std::lock_guard<std::mutex> lock(fMutex);
    if (fCount == 0 || fOwner != find_thread(NULL))
        return;
    if (--fCount == 0) {
        fOwner = -1;
        // Waiters count themselves under fMutex: with none, nobody needs waking. The waiter is
        // woken before fMutex is given back: from then on it may take the lock and delete it.
        if (fWaiting > 0)
            fReleased.notify_one();
    }
}

thread_id BLocker::LockingThread() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fCount > 0 ? fOwner : B_ERROR;
}

PLATFORM_HOT bool BLocker::IsLocked() const
{
    thread_id self = find_thread(NULL);
    std::lock_guard<std::mutex> lock(fMutex);
    return fCount > 0 && fOwner == self;
}

int32 BLocker::CountLocks() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fCount;
}

int32 BLocker::CountLockRequests() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    // The holder counts once whatever its depth: locked three times with two threads waiting gives
    // 3.
    return fWaiting + (fCount > 0 ? 1 : 0);
}
