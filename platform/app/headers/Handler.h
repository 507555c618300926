// An object that receives messages in the thread of the looper it belongs to.
//
// Every handler has a process-wide token; messengers and queued messages name handlers by token,
// so a destroyed handler is simply no longer found. The destructor takes the handler out of its
// looper (locking it).
#pragma once

#include <Archivable.h>
#include <String.h>
#include <SupportDefs.h>

class BLooper;
class BMessage;
namespace platform {
struct HandlerAccess;
}

class BHandler : public BArchivable {
public:
    BHandler(const char* name = NULL);
    // Takes the name from the archive's "_name" field.
    BHandler(BMessage* archive);
    virtual ~BHandler();

    static BArchivable* Instantiate(BMessage* archive);
    // Adds "class" and, for a named handler, "_name".
    virtual status_t Archive(BMessage* into, bool deep = true) const;

    // Default: hands the message to the next handler when there is one; otherwise, when the
    // sender waits for a reply, replies B_MESSAGE_NOT_UNDERSTOOD; otherwise does nothing.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    void SetName(const char* name);
    const char* Name() const;

    // AddHandler makes the looper a handler's next handler; SetNextHandler changes it. A chain
    // that would come back to this handler is refused.
    virtual void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const { return fNextHandler; }

    // Lock the looper this handler belongs to; false (B_BAD_VALUE) when it has none or the
    // handler left it while waiting.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

private:
    friend class BLooper;
    friend struct platform::HandlerAccess;

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    int32 fToken;
    BString fName;
    bool fHasName;
    BLooper* fLooper;
    BHandler* fNextHandler;
};
