/*
 * Ties a BLocker or BLooper lock to a scope: fLocked records whether locking succeeded, so an
 * early Unlock() and the destructor together release it at most once.
 */
#include <Autolock.h>

#include <Locker.h>
#include <Looper.h>

BAutolock::BAutolock(BLocker* locker)
    : fLocker(locker), fLooper(NULL), fLocked(locker != NULL && locker->Lock())
{
}

BAutolock::BAutolock(BLocker& locker) : fLocker(&locker), fLooper(NULL), fLocked(locker.Lock()) {}

BAutolock::BAutolock(BLooper* looper)
    : fLocker(NULL), fLooper(looper), fLocked(looper != NULL && looper->Lock())
{
}

BAutolock::~BAutolock()
{
    Unlock();
}

void BAutolock::Unlock()
{
    if (!fLocked)
        return;
    fLocked = false;
    // fLocked was true, so one of the two pointers is set.
    if (fLocker != NULL)
        fLocker->Unlock();
    else
        fLooper->Unlock();
}
