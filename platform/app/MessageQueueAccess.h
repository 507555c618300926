// Queue operations only the looper uses.
#pragma once

#include <MessageQueue.h>

namespace platform {

struct MessageQueueAccess {
    // Puts message ahead of every other (the application's B_READY_TO_RUN).
    static void AddFront(BMessageQueue& queue, BMessage* message);
};

} // namespace platform
