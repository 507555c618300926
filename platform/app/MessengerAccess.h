// The platform's view into messengers: their tokens, their flat form in messages, and delivery.
#pragma once

#include <Messenger.h>

class BMessage;

namespace platform {

struct LooperCore;

struct MessengerAccess {
    // A messenger in a message: team, looper token, handler token, zero; int32 each, little
    // endian.
    static constexpr size_t kFlatSize = 16;
    static void Flatten(const BMessenger& messenger, uint8* out);
    static BMessenger Unflatten(const uint8* in);

    static BMessenger Make(int32 looperToken, int32 handlerToken);
    static int32 LooperToken(const BMessenger& messenger) { return messenger.fLooperToken; }
    static int32 HandlerToken(const BMessenger& messenger) { return messenger.fHandlerToken; }

    // Queues message (owned, freed on failure; its delivery state already set but for the
    // target) for the messenger's target. B_BAD_PORT_ID when the looper is gone, B_BAD_HANDLER
    // when only the handler is.
    static status_t Deliver(const BMessenger& target, BMessage* message);
    // The same into the queue of the target's looper, already known (a runner keeps it), without
    // looking the looper up again.
    static status_t Deliver(const BMessenger& target, BMessage* message, LooperCore& core);
};

} // namespace platform
