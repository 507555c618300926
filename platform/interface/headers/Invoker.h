// Something that sends a message to a target when it is invoked (controls, menu items).
//
// The invoker owns its message. The target is kept as a messenger, so a target that goes away
// makes Invoke fail cleanly instead of reaching freed memory.
#pragma once

#include <Messenger.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
    BInvoker();
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = NULL);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();

    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Takes over the message (deleting the previous one); NULL leaves none.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const;
    uint32 Command() const;

    // A handler that belongs to no looper (and no looper) gives B_BAD_VALUE and no target.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = NULL);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const;
    BHandler* Target(BLooper** looper = NULL) const;
    BMessenger Messenger() const;
    // Whether a target was set at all (a control without one sends to its window).
    bool HasTarget() const;

    // Sends a copy of `message`, or of the invoker's own when NULL. B_BAD_VALUE when there is
    // nothing to send; the messenger's error when the target is gone.
    virtual status_t Invoke(BMessage* message = NULL);

private:
    BMessage* fMessage;
    BMessenger fMessenger;
    bool fHasTarget;
};
