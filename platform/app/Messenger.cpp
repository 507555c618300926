/*
 * Addresses a looper, or one handler in it, by number instead of by pointer, so a messenger can
 * outlive its target. Each use looks the tokens up in the handler registry again and reports an
 * error when the target is gone. Sending copies the message, sets its delivery state and posts it
 * to the looper's core; a synchronous send also attaches a shared reply slot and waits on it. A
 * handler token of 0 stands for the looper without a particular handler.
 */
#include <Messenger.h>

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <tuple>
#include <unistd.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessageData.h"
#include "app/MessengerAccess.h"
#include "kernel/PlatformClock.h"
#include "support/HotPath.h"

using platform::HandlerAccess;
using platform::HandlerRegistry;
using platform::LooperCore;
using platform::MessageAccess;

namespace {

// getpid() is a system call, and a messenger is made with every message (a runner's every
// tick), so the team is read once, and again in the child of a fork.
std::atomic<team_id> sTeam{-1};

// Threads that race here read the same process id and store the same value, so relaxed ordering is
// enough.
team_id ThisTeam()
{
    team_id team = sTeam.load(std::memory_order_relaxed);
    if (team < 0) {
        // The static makes the registration happen once per process. A forked child inherits both
        // it and the cached parent id, which the child hook resets to -1 so that the next call
        // asks again.
        [[maybe_unused]] static const int forgetInChild =
            pthread_atfork(NULL, NULL, [] { sTeam.store(-1, std::memory_order_relaxed); });
        team = getpid();
        sTeam.store(team, std::memory_order_relaxed);
    }
    return team;
}

} // namespace

namespace platform {

void MessengerAccess::Flatten(const BMessenger& messenger, uint8* out)
{
    // The shifts fix the byte order whatever the host uses: 0x01020304 is written as 04 03 02 01.
    // The caller provides kFlatSize bytes.
    const int32 values[4] = {messenger.fTeam, messenger.fLooperToken, messenger.fHandlerToken, 0};
    for (int v = 0; v < 4; v++) {
        uint32 value = static_cast<uint32>(values[v]);
        for (int i = 0; i < 4; i++)
            out[4 * v + i] = static_cast<uint8>(value >> (8 * i));
    }
}

BMessenger MessengerAccess::Unflatten(const uint8* in)
{
    int32 values[4];
    for (int v = 0; v < 4; v++) {
        uint32 value = 0;
        for (int i = 0; i < 4; i++)
            value |= static_cast<uint32>(in[4 * v + i]) << (8 * i);
        values[v] = static_cast<int32>(value);
    }
    // Starts out with this process's team and zero tokens, and stays so when the bytes name
    // another team. Such a messenger does not compare equal to the one that was flattened.
    BMessenger messenger;
    // A messenger of another process cannot be reached from here.
    if (values[0] == ThisTeam()) {
        messenger.fLooperToken = values[1];
        messenger.fHandlerToken = values[2];
    }
    return messenger;
}

BMessenger MessengerAccess::Make(int32 looperToken, int32 handlerToken)
{
    BMessenger messenger;
    messenger.fLooperToken = looperToken;
    messenger.fHandlerToken = handlerToken;
    return messenger;
}

status_t MessengerAccess::Deliver(const BMessenger& target, BMessage* message)
{
    // Holding the shared pointer keeps the core alive through the post, even if the looper goes
    // away meanwhile.
    std::shared_ptr<LooperCore> core = HandlerRegistry::CoreOf(target.fLooperToken);
    if (core == NULL) {
        delete message;
        return B_BAD_PORT_ID;
    }
    return Deliver(target, message, *core);
}

PLATFORM_HOT status_t MessengerAccess::Deliver(const BMessenger& target, BMessage* message,
                                               LooperCore& core)
{
    // The handler must still belong to this very looper; one that has moved to another looper is
    // refused with B_BAD_HANDLER. Token 0 skips the check.
    if (target.fHandlerToken != 0 &&
        HandlerRegistry::HandlerIn(target.fHandlerToken, target.fLooperToken) == NULL) {
        delete message;
        return B_BAD_HANDLER;
    }
    // Written before Post(), because from then on the message belongs to the queue and the
    // looper's thread may already be handling it.
    MessageAccess::Delivery(*message).targetToken = target.fHandlerToken;
    return core.Post(message);
}

} // namespace platform

PLATFORM_HOT BMessenger::BMessenger() : fLooperToken(0), fHandlerToken(0), fTeam(ThisTeam()) {}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
    : BMessenger()
{
    status_t status = B_OK;
    if (handler != NULL) {
        int32 handlerToken = HandlerAccess::Token(handler);
        int32 looperToken = HandlerRegistry::LooperTokenOf(handlerToken);
        // A looper token of 0 means the handler is in no looper, which is a mismatch even when the
        // caller named none. On every error both tokens stay 0, as the delegated constructor left
        // them.
        if (looperToken == 0 || (looper != NULL && HandlerAccess::Token(looper) != looperToken)) {
            status = B_MISMATCHED_VALUES;
        } else {
            fLooperToken = looperToken;
            fHandlerToken = handlerToken;
        }
    } else if (looper != NULL) {
        int32 looperToken = HandlerAccess::Token(looper);
        if (HandlerRegistry::CoreOf(looperToken) == NULL)
            status = B_BAD_HANDLER;
        else
            fLooperToken = looperToken;
    } else {
        status = B_BAD_VALUE;
    }
    if (result != NULL)
        *result = status;
}

PLATFORM_HOT BMessenger::BMessenger(const BMessenger& other) = default;

PLATFORM_HOT BMessenger::~BMessenger() = default;

PLATFORM_HOT BMessenger& BMessenger::operator=(const BMessenger& other) = default;

PLATFORM_HOT bool BMessenger::operator==(const BMessenger& other) const
{
    return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken &&
           fTeam == other.fTeam;
}

bool operator<(const BMessenger& a, const BMessenger& b)
{
    return std::tie(a.fTeam, a.fLooperToken, a.fHandlerToken) <
           std::tie(b.fTeam, b.fLooperToken, b.fHandlerToken);
}

PLATFORM_HOT bool operator!=(const BMessenger& a, const BMessenger& b)
{
    return !(a == b);
}

bool BMessenger::IsValid() const
{
    std::shared_ptr<LooperCore> core = HandlerRegistry::CoreOf(fLooperToken);
    if (core == NULL)
        return false;
    return fHandlerToken == 0 || HandlerRegistry::HandlerIn(fHandlerToken, fLooperToken) != NULL;
}

bool BMessenger::IsTargetLocal() const
{
    return fLooperToken != 0;
}

PLATFORM_HOT BHandler* BMessenger::Target(BLooper** looper) const
{
    // The looper is reported even when the handler lookup below returns NULL, so a caller can tell
    // a lost handler from a lost looper.
    BLooper* targetLooper = HandlerRegistry::LooperOf(fLooperToken);
    if (looper != NULL)
        *looper = targetLooper;
    if (targetLooper == NULL)
        return NULL;
    if (fHandlerToken != 0)
        return HandlerRegistry::HandlerIn(fHandlerToken, fLooperToken);
    std::shared_ptr<LooperCore> core = HandlerRegistry::CoreOf(fLooperToken);
    int32 preferred = core != NULL ? core->preferredToken.load() : 0;
    // The preferred token may name a handler that has since left the looper; the looper itself
    // then stands in.
    BHandler* handler = preferred != 0 ? HandlerRegistry::HandlerIn(preferred, fLooperToken) : NULL;
    return handler != NULL ? handler : targetLooper;
}

PLATFORM_HOT bool BMessenger::LockTarget() const
{
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

PLATFORM_HOT status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    std::shared_ptr<LooperCore> core = HandlerRegistry::CoreOf(fLooperToken);
    if (core == NULL)
        return B_BAD_PORT_ID;
    // Must be read before locking, since afterwards the lock is held in either case.
    bool alreadyHeld = core->lock.IsLocked();
    status_t status = core->lock.LockWithTimeout(timeout);
    if (status != B_OK)
        return status;
    // The wait may have been long, so the looper is looked up again. A closing looper is refused
    // to newcomers, but a thread that already held the lock may nest. Each failure from here on
    // gives back the one level taken above.
    if ((!alreadyHeld && core->Closing()) || HandlerRegistry::CoreOf(fLooperToken) != core) {
        core->lock.Unlock();
        return B_BAD_PORT_ID;
    }
    if (fHandlerToken != 0 && HandlerRegistry::HandlerIn(fHandlerToken, fLooperToken) == NULL) {
        core->lock.Unlock();
        return B_BAD_HANDLER;
    }
    return B_OK;
}

team_id BMessenger::Team() const
{
    return fTeam;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
    return SendMessage(message, replyTo != NULL ? BMessenger(replyTo) : BMessenger(), timeout);
}

// The caller keeps its message, since only the copy is queued, and Deliver() frees that copy on
// failure. The timeout is not used.
status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t) const
{
    if (message == NULL)
        return B_BAD_VALUE;
    BMessage* copy = new BMessage(*message);
    MessageAccess::Delivery(*copy).replyTo = replyTo;
    return platform::MessengerAccess::Deliver(*this, copy);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
    BMessage message(command);
    return SendMessage(&message, reply, B_INFINITE_TIMEOUT, B_INFINITE_TIMEOUT);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t,
                                 bigtime_t replyTimeout) const
{
    if (message == NULL || reply == NULL)
        return B_BAD_VALUE;
    std::shared_ptr<LooperCore> core = HandlerRegistry::CoreOf(fLooperToken);
    if (core == NULL)
        return B_BAD_PORT_ID;
    {
        // Waiting on the looper's own thread would block the very thread that has to answer. The
        // state lock covers both fields so they are read as a pair, and is released before
        // delivery.
        std::lock_guard<std::mutex> state(core->stateLock);
        if (core->loopRunning && core->thread == find_thread(NULL))
            return B_MESSAGE_TO_SELF;
    }

    // Shared with the queued copy, so a reply that comes after this call has timed out still finds
    // a live slot.
    auto slot = std::make_shared<platform::ReplySlot>();
    BMessage* copy = new BMessage(*message);
    MessageAccess::Delivery(*copy).replySlot = slot;
    status_t status = platform::MessengerAccess::Deliver(*this, copy);
    if (status != B_OK)
        return status;

    bigtime_t deadline = B_INFINITE_TIMEOUT;
    if (replyTimeout != B_INFINITE_TIMEOUT) {
        bigtime_t now = system_time();
        // Compares by subtraction so that the sum cannot overflow. At now 5000000, a timeout of
        // 2000000 gives 7000000, and -1 counts as 0 and gives 5000000.
        deadline = replyTimeout > B_INFINITE_TIMEOUT - now
                       ? B_INFINITE_TIMEOUT
                       : now + std::max<bigtime_t>(replyTimeout, 0);
    }
    std::unique_lock<std::mutex> lock(slot->lock);
    while (!slot->answered) {
        // The answer is checked again after a timeout, so one that arrives right at the deadline
        // is still taken; a wake-up without an answer just waits again.
        if (platform::WaitUntil(lock, slot->arrived, deadline) && !slot->answered)
            return B_TIMED_OUT;
    }
    *reply = slot->reply;
    platform::MessageDelivery& delivery = MessageAccess::Delivery(*reply);
    delivery.isReply = true;
    platform::MessageDelivery* answered = MessageAccess::DeliveryOf(slot->reply);
    // Taken from the slot's own message, so the caller can answer the reply in turn; without
    // delivery state there, the address is a default messenger.
    delivery.replyTo = answered != NULL ? answered->replyTo : BMessenger();
    return B_OK;
}
