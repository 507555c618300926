// The process-wide table of handler tokens and, for loopers, their cores. Only tokens are handed
// out; a lookup of a token whose handler was destroyed finds nothing.
#pragma once

#include <memory>

#include <OS.h>

class BHandler;
class BLooper;

namespace platform {

struct LooperCore;

class HandlerRegistry {
public:
    static int32 Register(BHandler* handler);
    static void Unregister(int32 token);
    // Records which looper a handler belongs to (0: none).
    static void SetLooper(int32 handlerToken, int32 looperToken);

    static void RegisterLooper(int32 looperToken, BLooper* looper,
                               std::shared_ptr<LooperCore> core);
    static void UnregisterLooper(int32 looperToken);

    static std::shared_ptr<LooperCore> CoreOf(int32 looperToken);
    static BLooper* LooperOf(int32 looperToken);
    // The looper a handler belongs to, or 0.
    static int32 LooperTokenOf(int32 handlerToken);
    // The handler, if it exists and belongs to that looper; NULL otherwise.
    static BHandler* HandlerIn(int32 handlerToken, int32 looperToken);
    static BLooper* LooperForThread(thread_id thread);
};

struct HandlerAccess {
    static int32 Token(const BHandler* handler);
};

} // namespace platform
