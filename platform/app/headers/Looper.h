// A handler with a message queue and a thread that dispatches the queue's messages one at a time.
//
// Life cycle. A new looper is locked by the thread that constructs it; Run() starts the
// looper's thread (named after the looper) and releases that first lock. The thread takes the
// looper's lock for each message it dispatches, so code running in a handler's hooks always
// holds it, and other threads hold it to touch the looper's handlers safely.
//
// Quit() ends the looper and deletes it. Called in the looper's thread (a handler's hook, or
// B_QUIT_REQUESTED answered yes), the loop ends after the current message and the thread deletes
// the looper. Called from another thread, which should hold the lock (Quit takes it otherwise),
// the lock is released, the looper's thread is told to stop and waited for, and then the looper
// is deleted. A looper that never ran is simply deleted. Messages still queued are dropped.
//
// Messages are copied into the queue. Each names its target handler by token; one whose target
// was destroyed, or left this looper, before its turn is dropped without a word.
#pragma once

#include <memory>
#include <vector>

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

class BMessage;
class BMessageQueue;
namespace platform {
struct LooperCore;
struct LooperAccess;
} // namespace platform

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BLooper : public BHandler {
public:
    // portCapacity is accepted for compatibility; the queue has no fixed bound.
    BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
            int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    // Do not delete a running looper directly: use Quit().
    virtual ~BLooper();

    // Starts the looper's thread. Its id, B_ALREADY_RUNNING when it runs already, or the
    // spawn_thread error.
    virtual thread_id Run();
    virtual void Quit();
    // Asked on B_QUIT_REQUESTED; true lets the looper quit. The default says yes.
    virtual bool QuitRequested();
    // Called in the looper's thread with the lock held, once for each message. The default
    // answers B_QUIT_REQUESTED sent to the looper itself and hands everything else to
    // handler->MessageReceived(). Subclasses handle their own codes and then call this one.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

    // Posting copies the message into the queue. handler NULL means the preferred handler (the
    // looper itself when none is set); a handler of another looper gives B_MISMATCHED_VALUES.
    // replyTo, when given, receives the replies.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
    status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

    // Handlers; the caller holds the lock. The looper is always its own first handler.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    BHandler* PreferredHandler() const;
    void SetPreferredHandler(BHandler* handler);

    // The recursive looper lock. Lock() is false when the looper was deleted meanwhile, or
    // when another thread is quitting it (a thread that holds the lock already keeps it).
    bool Lock();
    void Unlock();
    status_t LockWithTimeout(bigtime_t timeout);
    bool IsLocked() const;
    thread_id LockingThread() const;
    int32 CountLocks() const;

    // The message being dispatched (in the looper's thread), or NULL. After
    // DetachCurrentMessage() the caller owns it and the loop does not delete it.
    BMessage* CurrentMessage() const;
    BMessage* DetachCurrentMessage();
    // The queue of messages waiting for their turn.
    BMessageQueue* MessageQueue() const;
    bool IsMessageWaiting() const;

    // The looper's thread, or B_ERROR before Run().
    thread_id Thread() const;
    team_id Team() const;
    static BLooper* LooperForThread(thread_id thread);

private:
    friend class BApplication;
    friend struct platform::LooperAccess;

    // The message loop, in the calling thread; returns when the looper quits.
    void Loop();
    // Hands one message (owned) to its target with the looper locked; false when the looper is
    // quitting instead (the message deleted).
    bool Handle(platform::LooperCore& core, BMessage* message);
    static int32 ThreadEntry(void* looper);

    std::shared_ptr<platform::LooperCore> fCore;
    std::vector<BHandler*> fHandlers;
    int32 fPreferredToken;
    int32 fPriority;
    BMessage* fCurrentMessage;
    bool fCurrentDetached;
};
