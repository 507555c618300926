// The part of a looper that outlives it: its lock and its queue. Messengers, posters and lock
// waiters hold it by shared pointer, so a looper that goes away leaves them a valid object that
// says "dead" instead of a dangling pointer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <Locker.h>
#include <MessageQueue.h>
#include <OS.h>

#include "kernel/PlatformClock.h"

class BLooper;

namespace platform {

struct LooperCore {
    BLocker lock{"looper lock"};
    BMessageQueue queue;

    // Guards the fields below; the loop waits on wake with it.
    std::mutex stateLock;
    platform::Wakeup wake;
    std::condition_variable_any loopEnded;
    bool dead = false; // the looper is gone; nothing may be queued
    // The loop is to end. Set under stateLock; read without it by the loop after it took the
    // looper's lock.
    std::atomic<bool> quitting{false};
    bool loopRunning = false;
    // The looper's runners changed (one added, or its interval set): the loop works out again
    // when the next of them is due.
    bool runnersChanged = false;
    enum class Deleter { kNobody, kLoopThread, kOtherThread } deleter = Deleter::kNobody;
    bool deleteWhenLoopEnds = true; // false for the application, which its owner deletes
    thread_id thread = -1;

    // The constructor's lock, which Run() gives up.
    bool initialLockHeld = false;
    std::atomic<int32> preferredToken{0};
    int32 token = 0;

    // Queues message (owned). B_BAD_PORT_ID, and the message deleted, once the looper is gone.
    status_t Post(BMessage* message, bool atFront = false);
    // Sets runnersChanged and wakes the loop.
    void NoteRunnersChanged();
    // True once the looper is gone or another thread's Quit() is taking it down: lockers that
    // get the lock then must give it back at once, or Quit() could never delete the looper.
    bool Closing();
};

} // namespace platform
