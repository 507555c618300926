// Holds a lock for the lifetime of a scope: locks on construction, unlocks on destruction.
#pragma once

#include <SupportDefs.h>

class BLocker;
class BLooper;

class BAutolock {
public:
    BAutolock(BLocker* locker);
    BAutolock(BLocker& locker);
    BAutolock(BLooper* looper);
    ~BAutolock();

    BAutolock(const BAutolock&) = delete;
    BAutolock& operator=(const BAutolock&) = delete;

    // True while the lock is held through this object.
    bool IsLocked() { return fLocked; }
    // Releases the lock early; the destructor then does nothing.
    void Unlock();

private:
    BLocker* fLocker;
    BLooper* fLooper;
    bool fLocked;
};
