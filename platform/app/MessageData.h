// What a BMessage holds inside: its fields, and the state of a message on its way to a handler.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Message.h>
#include <Messenger.h>
#include <Point.h>

#include "kernel/PlatformClock.h"

class BHandler;

namespace platform {

struct MessageField {
    std::string name;
    type_code type = 0;
    bool fixedSize = false;
    // Each item's bytes plus one hidden NUL, so string items are always terminated.
    std::vector<std::vector<uint8>> items;

    bool operator==(const MessageField&) const = default;
};

struct MessageData {
    std::vector<MessageField> fields;
};

// Where a runner's prepared message is. The runner hands the same message out again once it has
// come back (kHome); a message that goes elsewhere (detached by its handler, deleted while
// queued) is replaced by a new one.
struct RunnerSlot {
    enum State : int32 {
        kHome,   // the runner holds it
        kQueued, // in the target's queue: the runner skips its deliveries meanwhile
        kOut,    // taken from the queue, being handled
        kGone,   // no longer the runner's: detached or deleted
        kOrphan, // the runner was removed while it was out: whoever has it deletes it
    };
    std::atomic<int32> state{kHome};
};

// A synchronous sender's wait for the reply.
struct ReplySlot {
    std::mutex lock;
    Wakeup arrived;
    bool answered = false;
    BMessage reply;
};

struct MessageDelivery {
    // The target handler's token; 0 for the looper's preferred handler.
    int32 targetToken = 0;
    // Where replies go when nobody waits synchronously.
    BMessenger replyTo;
    std::shared_ptr<ReplySlot> replySlot;
    bool isReply = false;
    bool dropped = false;
    BPoint dropPoint;
    BPoint dropOffset;
    // A runner's prepared message: where it is (NULL for every other message).
    std::shared_ptr<RunnerSlot> runner;
    // The handler the looper resolved this message's target to, while the handler registry's
    // generation is resolvedGeneration and the looper's preferred handler resolvedPreferred.
    BHandler* resolvedHandler = NULL;
    uint64 resolvedGeneration = 0;
    int32 resolvedPreferred = 0;
    // Sent while acting for the user: handled so too (kernel/UserAction.h).
    bool forUser = false;
};

struct MessageAccess {
    static MessageData& Data(BMessage& message) { return *message.fData; }
    static const MessageData& Data(const BMessage& message) { return *message.fData; }
    // The delivery state, made on first use.
    static MessageDelivery& Delivery(BMessage& message);
    static MessageDelivery* DeliveryOf(const BMessage& message) { return message.fDelivery; }
    // Leaves the queue: a runner's message is being handled.
    static void LeftQueue(BMessage& message);
    // After it was handled: a runner's message goes home (true) or is the caller's to delete
    // (false, also for every other message). detached: the handler kept it.
    static bool Handled(BMessage& message, bool detached);
};

// Flattened forms. Validates a flattened message without building one; depth is the nesting
// level of the buffer (0 at the top).
status_t ValidateFlattened(const uint8* buffer, size_t size, int depth);

// The deepest nesting of messages that Unflatten accepts, the top level included.
inline constexpr int kMaxMessageDepth = 64;
// The largest flattened message that Unflatten(BDataIO*) reads, in bytes.
inline constexpr size_t kMaxStreamedMessageSize = 16 * 1024 * 1024;

} // namespace platform
