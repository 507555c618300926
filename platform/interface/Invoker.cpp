/*
 * Pairs an owned message with a target and sends the one to the other on Invoke. Whether a target
 * is set is kept in a flag beside the messenger, and Invoke refuses to send without it.
 */
#include <Invoker.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

BInvoker::BInvoker() : fMessage(NULL), fHasTarget(false) {}

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message), fHasTarget(false)
{
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fHasTarget(false)
{
    SetTarget(target);
}

BInvoker::~BInvoker()
{
    delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
    // Setting the message already held must not delete it, or fMessage would dangle.
    if (message != fMessage)
        delete fMessage;
    fMessage = message;
    return B_OK;
}

BMessage* BInvoker::Message() const
{
    return fMessage;
}

uint32 BInvoker::Command() const
{
    return fMessage != NULL ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // The old target is dropped first, so a failed change leaves no target at all. Two NULLs clear
    // the target and count as success.
    fMessenger = BMessenger();
    fHasTarget = false;
    if (handler == NULL && looper == NULL)
        return B_OK;
    status_t status = B_OK;
    BMessenger messenger(handler, looper, &status);
    if (status != B_OK)
        return status;
    fMessenger = messenger;
    fHasTarget = true;
    return B_OK;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    fMessenger = messenger;
    // Validity is read once, here; HasTarget reports this result and does not ask the messenger
    // again.
    fHasTarget = messenger.IsValid();
    return B_OK;
}

bool BInvoker::IsTargetLocal() const
{
    return fMessenger.IsTargetLocal();
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    return fMessenger.Target(looper);
}

BMessenger BInvoker::Messenger() const
{
    return fMessenger;
}

bool BInvoker::HasTarget() const
{
    return fHasTarget;
}

status_t BInvoker::Invoke(BMessage* message)
{
    // A message passed in replaces the stored one for this call only.
    if (message == NULL)
        message = fMessage;
    if (message == NULL)
        return B_BAD_VALUE;
    if (!fHasTarget)
        return B_BAD_VALUE;
    return fMessenger.SendMessage(message);
}
