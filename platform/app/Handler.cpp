/*
 * Gives each handler a registry token for as long as it lives, passes unhandled messages along a
 * chain of handlers, and locks the looper a handler belongs to. Locking goes through the token and
 * the shared LooperCore rather than the fLooper pointer, so a looper that goes away during the
 * wait leads to an error instead of a dead pointer.
 */
#include <Handler.h>

#include <Looper.h>
#include <Message.h>

#include "app/HandlerRegistry.h"
#include "app/LooperAccess.h"
#include "app/LooperCore.h"

using platform::HandlerRegistry;

BHandler::BHandler(const char* name)
    : fToken(HandlerRegistry::Register(this)), fHasName(name != NULL), fLooper(NULL),
      fNextHandler(NULL)
{
    fName.SetTo(name);
}

BHandler::BHandler(BMessage* archive)
    : BArchivable(archive), fToken(HandlerRegistry::Register(this)), fHasName(false), fLooper(NULL),
      fNextHandler(NULL)
{
    const char* name;
    if (archive != NULL && archive->FindString("_name", &name) == B_OK) {
        fName.SetTo(name);
        fHasName = true;
    }
}

BHandler::~BHandler()
{
    // A looper takes itself out of its own list in its destructor.
    // The lock is taken directly: a looper being quit refuses new lockers, but must still lose
    // this handler from its list.
    if (fLooper != NULL && fLooper != this) {
        BLooper* looper = fLooper;
        BLocker& lock = platform::LooperAccess::LockOf(looper);
        lock.Lock();
        looper->RemoveHandler(this);
        lock.Unlock();
    }
    HandlerRegistry::Unregister(fToken);
}

BArchivable* BHandler::Instantiate(BMessage* archive)
{
    if (!validate_instantiation(archive, "BHandler"))
        return NULL;
    return new BHandler(archive);
}

status_t BHandler::Archive(BMessage* into, bool deep) const
{
    status_t status = BArchivable::Archive(into, deep);
    // The name is stored only when there is one, so a handler without a name comes back with
    // Name() NULL, not "".
    if (status == B_OK && fHasName)
        status = into->AddString("_name", fName);
    return status;
}

void BHandler::MessageReceived(BMessage* message)
{
    if (fNextHandler != NULL) {
        fNextHandler->MessageReceived(message);
        return;
    }
    // The end of the chain: a sender waiting for an answer gets one here, or it would go on
    // waiting.
    if (message != NULL && message->IsSourceWaiting())
        message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

void BHandler::SetName(const char* name)
{
    fName.SetTo(name);
    fHasName = name != NULL;
}

const char* BHandler::Name() const
{
    return fHasName ? fName.String() : NULL;
}

void BHandler::SetNextHandler(BHandler* handler)
{
    // With A already leading to B, giving B the next handler A walks from A to B and is refused.
    // NULL simply ends the chain.
    for (BHandler* next = handler; next != NULL; next = next->fNextHandler) {
        if (next == this)
            return; // the chain would loop for ever
    }
    fNextHandler = handler;
}

bool BHandler::LockLooper()
{
    return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    // A handler in no looper has looper token 0, which finds no core. The shared pointer keeps the
    // lock itself alive while this thread waits on it.
    int32 looperToken = HandlerRegistry::LooperTokenOf(fToken);
    std::shared_ptr<platform::LooperCore> core = HandlerRegistry::CoreOf(looperToken);
    if (core == NULL)
        return B_BAD_VALUE;
    // Noted before locking, since a thread that already holds the lock may nest it even while the
    // looper is closing; a newcomer is turned away.
    bool alreadyHeld = core->lock.IsLocked();
    status_t status = core->lock.LockWithTimeout(timeout);
    if (status != B_OK)
        return status;
    // The handler may have left the looper, or the looper died, while we waited.
    if ((!alreadyHeld && core->Closing()) ||
        HandlerRegistry::LooperTokenOf(fToken) != looperToken ||
        HandlerRegistry::CoreOf(looperToken) != core) {
        core->lock.Unlock();
        return B_BAD_VALUE;
    }
    return B_OK;
}

void BHandler::UnlockLooper()
{
    if (fLooper != NULL)
        fLooper->Unlock();
}
