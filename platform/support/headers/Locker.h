// A recursive lock: the thread that holds it may lock it again and must unlock it as often.
// Taking a free lock and giving it back are one atomic operation each on one word; only a
// thread that finds the lock taken goes to the kernel (a futex wait), and only an unlock that
// finds waiters wakes one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <SupportDefs.h>

class BLocker {
public:
    BLocker();
    BLocker(const char* name);
    // Style flags are accepted for compatibility; every lock here behaves the same.
    BLocker(bool benaphoreStyle);
    BLocker(const char* name, bool benaphoreStyle);
    virtual ~BLocker();

    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    status_t InitCheck() const { return B_OK; }

    // Waits as long as it takes; true once the calling thread holds the lock.
    bool Lock();
    // B_OK, or B_TIMED_OUT when the lock was not free within timeout microseconds of real
    // time (B_INFINITE_TIMEOUT waits for ever).
    status_t LockWithTimeout(bigtime_t timeout);
    // Releases one level; ignored when the calling thread does not hold the lock.
    void Unlock();

    // The holder, or B_ERROR when nobody holds the lock.
    thread_id LockingThread() const;
    // True when the calling thread holds the lock.
    bool IsLocked() const;
    // How many times the holder has locked it (0 when free).
    int32 CountLocks() const;
    // Threads holding or waiting for the lock.
    int32 CountLockRequests() const;
    const char* Name() const { return fName; }

private:
    // 0 free, 1 held, 2 held and maybe waited for; the futex word.
    std::atomic<uint32> fState;
    // The holder (-1: none), written only by the holder; read by any thread, which finds its
    // own id there only while it holds the lock.
    std::atomic<thread_id> fOwner;
    std::atomic<int32> fCount;   // the holder's nesting; changed only by the holder
    std::atomic<int32> fWaiting; // threads in LockWithTimeout that found the lock taken
    char fName[32];
};
