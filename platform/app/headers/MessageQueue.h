// A thread-safe first-in first-out queue of messages, as each looper keeps. The queue owns the
// messages in it.
#pragma once

#include <SupportDefs.h>

class BMessage;
namespace platform {
struct MessageQueueData;
struct MessageQueueAccess;
} // namespace platform

class BMessageQueue {
public:
    BMessageQueue();
    virtual ~BMessageQueue();

    BMessageQueue(const BMessageQueue&) = delete;
    BMessageQueue& operator=(const BMessageQueue&) = delete;

    void AddMessage(BMessage* message);
    // Takes the message out again; the caller owns it then.
    void RemoveMessage(BMessage* message);
    int32 CountMessages() const;
    bool IsEmpty() const;
    // Looks into the queue without taking anything out; hold Lock() while using the result.
    BMessage* FindMessage(int32 index) const;
    BMessage* FindMessage(uint32 what, int32 index = 0) const;
    // Takes out the oldest message (NULL when empty); the caller owns it.
    BMessage* NextMessage();

    // A recursive lock over the queue, to make several calls at once.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

private:
    friend struct platform::MessageQueueAccess;
    platform::MessageQueueData* fData;
};
