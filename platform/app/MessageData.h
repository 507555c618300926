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

namespace platform {

struct MessageField {
    std::string name;
    type_code type = 0;
    bool fixedSize = false;
    // Each item's bytes plus one hidden NUL, so string items are always terminated.
    std::vector<std::vector<uint8>> items;
};

struct MessageData {
    std::vector<MessageField> fields;

    // Made and freed with every message: from kept blocks (app/BlockCache.h).
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);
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
    // Set while a runner's delivery waits in a queue; cleared when it leaves the queue.
    std::shared_ptr<std::atomic<bool>> runnerPending;
    // Sent while acting for the user: handled so too (kernel/UserAction.h).
    bool forUser = false;

    // Made and freed with every delivered message: from kept blocks (app/BlockCache.h).
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);
};

struct MessageAccess {
    static MessageData& Data(BMessage& message) { return *message.fData; }
    static const MessageData& Data(const BMessage& message) { return *message.fData; }
    // The delivery state, made on first use.
    static MessageDelivery& Delivery(BMessage& message);
    static MessageDelivery* DeliveryOf(const BMessage& message) { return message.fDelivery; }
    // Leaves the queue: a runner may deliver again.
    static void LeftQueue(BMessage& message);
};

// Flattened forms. Validates a flattened message without building one; depth is the nesting
// level of the buffer (0 at the top).
status_t ValidateFlattened(const uint8* buffer, size_t size, int depth);

// The deepest nesting of messages that Unflatten accepts, the top level included.
inline constexpr int kMaxMessageDepth = 64;
// The largest flattened message that Unflatten(BDataIO*) reads, in bytes.
inline constexpr size_t kMaxStreamedMessageSize = 16 * 1024 * 1024;

} // namespace platform
