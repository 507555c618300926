// BLooper: the message loop, its lock and its handlers. The state shared with other threads
// lives in the LooperCore, which outlives the looper.
#include <Looper.h>

#include <deque>
#include <unistd.h>

#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

#include "app/HandlerRegistry.h"
#include "app/LooperAccess.h"
#include "app/LooperCore.h"
#include "app/MessageData.h"
#include "app/MessageQueueAccess.h"
#include "app/RunnerTable.h"
#include "kernel/PlatformClock.h"
#include "kernel/UserAction.h"
#include "support/HotPath.h"

using platform::HandlerRegistry;
using platform::LooperCore;
using platform::MessageAccess;

PLATFORM_HOT status_t LooperCore::Post(BMessage* message, bool atFront)
{
    // What the user set off travels with the message to the thread that handles it.
    if (platform::ActingForUser())
        MessageAccess::Delivery(*message).forUser = true;
    {
        std::lock_guard<std::mutex> state(stateLock);
        if (!dead) {
            if (atFront)
                platform::MessageQueueAccess::AddFront(queue, message);
            else
                queue.AddMessage(message);
            message = NULL;
        }
    }
    if (message != NULL) {
        delete message;
        return B_BAD_PORT_ID;
    }
    wake.Notify();
    return B_OK;
}

// The flag stays set until the loop clears it, so a change made while the loop is busy dispatching
// is not lost: the loop checks the flag before it sleeps.
void LooperCore::NoteRunnersChanged()
{
    {
        std::lock_guard<std::mutex> state(stateLock);
        runnersChanged = true;
    }
    wake.Notify();
}

namespace {

// Before a looper is deleted: from here on nothing reaches it, not even during the destructors
// of its subclasses.
void Retire(LooperCore& core)
{
    {
        std::lock_guard<std::mutex> state(core.stateLock);
        // Marked dead before the registry entry goes: a poster that already holds the core is then
        // refused by Post(), whatever it looked up earlier.
        core.dead = true;
    }
    HandlerRegistry::UnregisterLooper(core.token);
}

} // namespace

// A looper that its own loop thread will delete (kLoopThread) does not count as closing until
// Retire() marks it dead, so until then other threads can still lock it.
PLATFORM_HOT bool LooperCore::Closing()
{
    std::lock_guard<std::mutex> state(stateLock);
    return dead || deleter == Deleter::kOtherThread;
}

// The looper starts out locked by the constructing thread. It is also its own first handler, at
// index 0, and its one token serves as handler token and looper token. Registration comes last,
// when the core's token, lock and handler list are ready to be found.
BLooper::BLooper(const char* name, int32 priority, int32)
    : BHandler(name), fCore(std::make_shared<LooperCore>()), fPreferredToken(0),
      fPriority(priority), fCurrentMessage(NULL), fCurrentDetached(false)
{
    fCore->token = fToken;
    fCore->lock.Lock();
    fCore->initialLockHeld = true;
    fLooper = this;
    fHandlers.push_back(this);
    HandlerRegistry::SetLooper(fToken, fToken);
    HandlerRegistry::RegisterLooper(fToken, this, fCore);
}

BLooper::~BLooper()
{
    std::shared_ptr<LooperCore> core = fCore;
    if (!core->lock.IsLocked())
        core->lock.Lock();

    std::deque<BMessage*> drained;
    {
        std::lock_guard<std::mutex> state(core->stateLock);
        core->dead = true;
        while (BMessage* message = core->queue.NextMessage())
            drained.push_back(message);
    }
    for (BMessage* message : drained)
        delete message;

    HandlerRegistry::UnregisterLooper(fToken);
    platform::RunnerTable::LooperGone(fToken);
    for (BHandler* handler : fHandlers) {
        if (handler == this)
            continue;
        handler->fLooper = NULL;
        if (handler->fNextHandler == this)
            handler->fNextHandler = NULL;
    }
    fHandlers.clear();
    fLooper = NULL;

    // Waiters for the lock wake up and find the looper dead.
    while (core->lock.IsLocked())
        core->lock.Unlock();
}

// Also refuses a dead looper with B_ALREADY_RUNNING. The new thread stays suspended until
// resume_thread(), so thread and loopRunning are set before the loop can run; Quit() decides by
// both. ThreadEntry() leaves the thread id in place, so a looper whose loop has ended cannot be
// run again.
thread_id BLooper::Run()
{
    std::shared_ptr<LooperCore> core = fCore;
    {
        std::lock_guard<std::mutex> state(core->stateLock);
        if (core->thread >= 0 || core->dead)
            return B_ALREADY_RUNNING;
    }
    thread_id thread =
        spawn_thread(ThreadEntry, Name() != NULL ? Name() : "looper", fPriority, this);
    if (thread < 0)
        return thread;
    {
        std::lock_guard<std::mutex> state(core->stateLock);
        core->thread = thread;
        core->loopRunning = true;
    }
    // The loop takes this lock for each message and would block on its first one if the
    // constructor's lock were kept. Just one level is released: a caller that locked the looper
    // once more still holds it afterwards.
    if (core->initialLockHeld && core->lock.IsLocked()) {
        core->initialLockHeld = false;
        core->lock.Unlock();
    }
    resume_thread(thread);
    return thread;
}

int32 BLooper::ThreadEntry(void* data)
{
    BLooper* looper = static_cast<BLooper*>(data);
    // Once loopRunning is false, a thread waiting in Quit() may delete the looper, so everything
    // after the loop goes through this share of the core.
    std::shared_ptr<LooperCore> core = looper->fCore;
    looper->Loop();

    bool deleteHere;
    {
        std::lock_guard<std::mutex> state(core->stateLock);
        deleteHere = core->deleter == LooperCore::Deleter::kLoopThread;
        core->loopRunning = false;
    }
    core->loopEnded.notify_all();
    // Otherwise the thread that called Quit() deletes the looper once it sees the loop ended;
    // from here on this thread must not touch it.
    if (deleteHere) {
        // Waits for any other thread that still holds the looper, so it is not deleted under that
        // thread's feet.
        core->lock.Lock();
        Retire(*core);
        delete looper;
    }
    return B_OK;
}

PLATFORM_HOT void BLooper::Loop()
{
    std::shared_ptr<LooperCore> core = fCore;
    // A looper's thread acts for the user only while it handles a message that does, even when
    // it was started from one (a window opened by a click).
    const platform::UserActionScope unmarked(false);
    // When the next of this looper's runners is due; this thread takes their deliveries itself.
    // At first they are served at once, like at every moment one is due.
    platform::DueDeliveries due;
    bigtime_t runnersDue = 0;
    while (true) {
        BMessage* message = NULL;
        bool serveRunners = false;
        {
            std::unique_lock<std::mutex> state(core->stateLock);
            // A wake without a message or a change of the runners is the time line reaching
            // their moment, or a step of the wall clock, which moves that moment.
            bool lookAtRunners = false;
            while (!core->quitting && core->queue.IsEmpty() && !core->runnersChanged &&
                   !lookAtRunners) {
                lookAtRunners =
                    platform::WaitUntil(state, core->wake, runnersDue) || core->queue.IsEmpty();
            }
            if (core->quitting)
                break;
            // Due runners are posted behind the messages already queued, never ahead of them.
            if (lookAtRunners || core->runnersChanged ||
                (runnersDue != B_INFINITE_TIMEOUT && system_time() >= runnersDue)) {
                core->runnersChanged = false;
                serveRunners = true;
            } else {
                message = core->queue.NextMessage();
            }
        }
        if (serveRunners) {
            // With nothing queued the due deliveries are handled here and now, without the queue.
            const bool queued = !core->queue.IsEmpty();
            due.count = 0;
            runnersDue = platform::RunnerTable::ServeLooper(fToken, queued ? NULL : &due);
            for (int32 i = 0; i < due.count; i++) {
                if (!Handle(*core, due.messages[i])) {
                    for (int32 rest = i + 1; rest < due.count; rest++)
                        delete due.messages[rest];
                    return;
                }
            }
            continue;
        }
        if (!Handle(*core, message))
            break;
    }
}

PLATFORM_HOT bool BLooper::Handle(LooperCore& core, BMessage* message)
{
    MessageAccess::LeftQueue(*message);
    core.lock.Lock();
    if (core.quitting.load()) {
        // Quit() from another thread came while this one waited for the lock.
        delete message;
        core.lock.Unlock();
        return false;
    }

    // Resolve the target now: it may have been destroyed, or left, since it was queued. What
    // the message was resolved to before (a runner's, delivered again) stands until a handler
    // goes or moves, or the preferred handler changes.
    platform::MessageDelivery* delivery = MessageAccess::DeliveryOf(*message);
    const int32 preferred = core.preferredToken.load();
    const uint64 generation = HandlerRegistry::Generation();
    BHandler* target;
    if (delivery != NULL && delivery->resolvedGeneration == generation &&
        delivery->resolvedPreferred == preferred) {
        target = delivery->resolvedHandler;
    } else {
        int32 token = delivery != NULL ? delivery->targetToken : 0;
        if (token == 0) {
            token = preferred;
            if (token == 0 || HandlerRegistry::HandlerIn(token, fToken) == NULL)
                token = fToken;
        }
        target = HandlerRegistry::HandlerIn(token, fToken);
        if (delivery != NULL && delivery->runner && target != NULL) {
            delivery->resolvedHandler = target;
            delivery->resolvedGeneration = generation;
            delivery->resolvedPreferred = preferred;
        }
    }
    bool detached = false;
    if (target != NULL) {
        const platform::UserActionScope acting(delivery != NULL && delivery->forUser);
        fCurrentMessage = message;
        fCurrentDetached = false;
        DispatchMessage(message, target);
        fCurrentMessage = NULL;
        detached = fCurrentDetached;
    }
    // A detached message is its handler's (which may have deleted it already): not touched.
    if (!detached && !MessageAccess::Handled(*message, false))
        delete message;
    core.lock.Unlock();
    return true;
}

// The first caller to set deleter, under stateLock, settles who deletes the looper. One that never
// ran is deleted here at once; one quit from its own loop thread is deleted by ThreadEntry(); one
// quit from another thread is deleted here after its loop has ended, so the pointer is dead when
// this returns.
void BLooper::Quit()
{
    std::shared_ptr<LooperCore> core = fCore;
    thread_id self = find_thread(NULL);
    std::unique_lock<std::mutex> state(core->stateLock);
    if (core->deleter != LooperCore::Deleter::kNobody) {
        // Already on its way out; let the loop finish if it waits for our lock.
        state.unlock();
        while (core->lock.IsLocked())
            core->lock.Unlock();
        return;
    }
    if (core->thread < 0) {
        core->deleter = LooperCore::Deleter::kOtherThread;
        state.unlock();
        if (!core->lock.IsLocked())
            core->lock.Lock();
        Retire(*core);
        delete this;
        return;
    }
    core->quitting = true;
    if (core->thread == self) {
        // The loop ends after the current message and its thread deletes the looper.
        core->deleter = LooperCore::Deleter::kLoopThread;
        state.unlock();
        core->wake.Notify();
        return;
    }

    core->deleter = LooperCore::Deleter::kOtherThread;
    thread_id thread = core->thread;
    state.unlock();
    core->wake.Notify();
    // Each level this thread holds must go: the loop may be waiting for the lock with a message in
    // hand, and would otherwise never see quitting.
    while (core->lock.IsLocked())
        core->lock.Unlock();
    {
        std::unique_lock<std::mutex> waitState(core->stateLock);
        // Run() sets loopRunning before it resumes the thread, so a loop that has not begun yet is
        // waited for as well.
        core->loopEnded.wait(waitState, [&] { return !core->loopRunning; });
    }
    wait_for_thread(thread, NULL);
    core->lock.Lock();
    Retire(*core);
    delete this;
}

bool BLooper::QuitRequested()
{
    return true;
}

PLATFORM_HOT void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message == NULL || handler == NULL)
        return;
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        const bool quitting = QuitRequested();
        // A sender that waits (a session shutting down) learns whether the looper agreed.
        if (message->IsSourceWaiting()) {
            BMessage reply(B_REPLY);
            reply.AddBool("result", quitting);
            message->SendReply(&reply);
        }
        if (quitting)
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message, NULL, NULL);
}

status_t BLooper::PostMessage(BMessage* message)
{
    return PostMessage(message, NULL, NULL);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
    BMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

// Queues a copy, so the caller keeps its message. The target travels as a token, not a pointer,
// which lets Loop() notice that a handler has been destroyed or moved since. A handler of another
// looper, or of none, gives B_MISMATCHED_VALUES.
status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
    if (message == NULL)
        return B_BAD_VALUE;
    int32 target = 0;
    if (handler != NULL) {
        target = platform::HandlerAccess::Token(handler);
        if (HandlerRegistry::LooperTokenOf(target) != fToken)
            return B_MISMATCHED_VALUES;
    }
    BMessage* copy = new BMessage(*message);
    platform::MessageDelivery& delivery = MessageAccess::Delivery(*copy);
    delivery.targetToken = target;
    if (replyTo != NULL)
        delivery.replyTo = BMessenger(replyTo);
    // Once queued, the message may end the looper (and its core) before Post() has woken the
    // loop: the core is kept until then.
    std::shared_ptr<LooperCore> core = fCore;
    return core->Post(copy);
}

// A handler that already has a looper is ignored without an error; it must be removed there first.
void BLooper::AddHandler(BHandler* handler)
{
    if (handler == NULL || handler->fLooper != NULL)
        return;
    handler->fLooper = this;
    handler->fNextHandler = this;
    fHandlers.push_back(handler);
    HandlerRegistry::SetLooper(handler->fToken, fToken);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (handler == NULL || handler == this || handler->fLooper != this)
        return false;
    for (auto it = fHandlers.begin(); it != fHandlers.end(); ++it) {
        if (*it == handler) {
            fHandlers.erase(it);
            break;
        }
    }
    HandlerRegistry::SetLooper(handler->fToken, 0);
    handler->fLooper = NULL;
    handler->fNextHandler = NULL;
    // Chains through the removed handler now end at the looper instead of a stale pointer.
    for (BHandler* other : fHandlers) {
        if (other->fNextHandler == handler)
            other->fNextHandler = this;
    }
    int32 token = handler->fToken;
    // Clears the preference only if it names this handler. A failed exchange writes the current
    // value into its first argument, hence the local copy.
    fCore->preferredToken.compare_exchange_strong(token, 0);
    return true;
}

BLocker& platform::LooperAccess::LockOf(BLooper* looper)
{
    return looper->fCore->lock;
}

int32 BLooper::CountHandlers() const
{
    return static_cast<int32>(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= fHandlers.size())
        return NULL;
    return fHandlers[static_cast<size_t>(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
    for (size_t i = 0; i < fHandlers.size(); i++) {
        if (fHandlers[i] == handler)
            return static_cast<int32>(i);
    }
    return B_ERROR;
}

BHandler* BLooper::PreferredHandler() const
{
    int32 token = fCore->preferredToken.load();
    return token == 0 ? NULL : HandlerRegistry::HandlerIn(token, fToken);
}

// A handler that does not belong to this looper clears the preference instead of leaving the
// earlier one.
void BLooper::SetPreferredHandler(BHandler* handler)
{
    fCore->preferredToken.store(handler != NULL && handler->fLooper == this ? handler->fToken : 0);
}

bool BLooper::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

// Waits on its own share of the core, since the looper may be deleted meanwhile. Only a first lock
// is checked against Closing(): a thread that already holds the looper can nest further locks
// while it closes.
status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    std::shared_ptr<LooperCore> core = fCore;
    bool alreadyHeld = core->lock.IsLocked();
    status_t status = core->lock.LockWithTimeout(timeout);
    if (status != B_OK)
        return status;
    if (!alreadyHeld && core->Closing()) {
        core->lock.Unlock();
        return B_BAD_VALUE;
    }
    return B_OK;
}

void BLooper::Unlock()
{
    fCore->lock.Unlock();
}

bool BLooper::IsLocked() const
{
    return fCore->lock.IsLocked();
}

thread_id BLooper::LockingThread() const
{
    return fCore->lock.LockingThread();
}

int32 BLooper::CountLocks() const
{
    return fCore->lock.CountLocks();
}

BMessage* BLooper::CurrentMessage() const
{
    return fCurrentMessage;
}

BMessage* BLooper::DetachCurrentMessage()
{
    BMessage* message = fCurrentMessage;
    if (message != NULL) {
        fCurrentDetached = true;
        // A runner's message is the handler's from now on; the runner prepares another.
        MessageAccess::Handled(*message, true);
    }
    fCurrentMessage = NULL;
    return message;
}

BMessageQueue* BLooper::MessageQueue() const
{
    return &fCore->queue;
}

bool BLooper::IsMessageWaiting() const
{
    return !fCore->queue.IsEmpty();
}

thread_id BLooper::Thread() const
{
    std::lock_guard<std::mutex> state(fCore->stateLock);
    return fCore->thread >= 0 ? fCore->thread : B_ERROR;
}

team_id BLooper::Team() const
{
    return getpid();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
    return HandlerRegistry::LooperForThread(thread);
}
