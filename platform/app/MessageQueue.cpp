/*
 * Keeps message pointers in arrival order behind a recursive mutex, with an atomic count beside
 * the list that lets IsEmpty() answer without locking. The queue owns what it holds: the
 * destructor deletes the messages left in it, while NextMessage() and RemoveMessage() hand a
 * message back undeleted. Because the mutex is recursive, a thread that has called Lock() can
 * still use the other methods to make several steps one unit.
 */
#include <MessageQueue.h>

#include <atomic>
#include <deque>
#include <mutex>

#include <Message.h>
#include <OS.h>

#include "app/MessageQueueAccess.h"
#include "support/HotPath.h"

namespace platform {

struct MessageQueueData {
    mutable std::recursive_mutex lock;
    std::deque<BMessage*> messages;
    // How many messages there are, kept under the lock, so that a look whether there are any
    // (a looper's, several times a message) takes no lock.
    std::atomic<int32> count{0};
    // Set by Lock() alone; the guards inside the other methods leave it at -1, so IsLocked() does
    // not report them.
    std::atomic<thread_id> owner{-1};
    int32 depth = 0; // Lock() levels of the owner
};

void MessageQueueAccess::AddFront(BMessageQueue& queue, BMessage* message)
{
    std::lock_guard<std::recursive_mutex> lock(queue.fData->lock);
    queue.fData->messages.push_front(message);
    queue.fData->count.store(static_cast<int32>(queue.fData->messages.size()));
}

} // namespace platform

BMessageQueue::BMessageQueue() : fData(new platform::MessageQueueData) {}

BMessageQueue::~BMessageQueue()
{
    for (BMessage* message : fData->messages)
        delete message;
    delete fData;
}

PLATFORM_HOT void BMessageQueue::AddMessage(BMessage* message)
{
    if (message == NULL)
        return;
    std::lock_guard<std::recursive_mutex> lock(fData->lock);
    fData->messages.push_back(message);
    fData->count.store(static_cast<int32>(fData->messages.size()));
}

void BMessageQueue::RemoveMessage(BMessage* message)
{
    std::lock_guard<std::recursive_mutex> lock(fData->lock);
    for (auto it = fData->messages.begin(); it != fData->messages.end(); ++it) {
        if (*it == message) {
            fData->messages.erase(it);
            fData->count.store(static_cast<int32>(fData->messages.size()));
            return;
        }
    }
}

int32 BMessageQueue::CountMessages() const
{
    std::lock_guard<std::recursive_mutex> lock(fData->lock);
    return static_cast<int32>(fData->messages.size());
}

PLATFORM_HOT bool BMessageQueue::IsEmpty() const
{
    // The answer may be outdated at once if another thread adds or takes a message, so a caller
    // must still expect NULL from NextMessage().
    return fData->count.load() == 0;
}

BMessage* BMessageQueue::FindMessage(int32 index) const
{
    std::lock_guard<std::recursive_mutex> lock(fData->lock);
    if (index < 0 || static_cast<size_t>(index) >= fData->messages.size())
        return NULL;
    return fData->messages[static_cast<size_t>(index)];
}

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
    std::lock_guard<std::recursive_mutex> lock(fData->lock);
    int32 seen = 0;
    for (BMessage* message : fData->messages) {
        // The counter moves only on a matching what: with codes A, B, A, asking for A at index 1
        // returns the third message. A negative index matches nothing.
        if (message->what == what && seen++ == index)
            return message;
    }
    return NULL;
}

PLATFORM_HOT BMessage* BMessageQueue::NextMessage()
{
    std::lock_guard<std::recursive_mutex> lock(fData->lock);
    if (fData->messages.empty())
        return NULL;
    BMessage* message = fData->messages.front();
    fData->messages.pop_front();
    fData->count.store(static_cast<int32>(fData->messages.size()));
    return message;
}

bool BMessageQueue::Lock()
{
    fData->lock.lock();
    fData->owner.store(find_thread(NULL));
    fData->depth++;
    return true;
}

void BMessageQueue::Unlock()
{
    if (!IsLocked())
        return;
    // The owner is cleared before the mutex is released; afterwards, the store could overwrite the
    // next owner's id.
    if (--fData->depth == 0)
        fData->owner.store(-1);
    fData->lock.unlock();
}

bool BMessageQueue::IsLocked() const
{
    return fData->owner.load() == find_thread(NULL);
}
