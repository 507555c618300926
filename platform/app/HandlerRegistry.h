// The process-wide table of handler tokens and, for loopers, their cores. Only tokens are handed
// out; a lookup of a token whose handler was destroyed finds nothing.
#pragma once

#include <atomic>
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

    // Counts every change that can make a handler resolved earlier wrong: a handler gone, or
    // moved into or out of a looper. A handler found while it read the same still stands, so a
    // delivery that keeps its resolved target looks it up again only after a change.
    static uint64 Generation() { return sGeneration.load(std::memory_order_acquire); }

private:
    static std::atomic<uint64> sGeneration;
};

struct HandlerAccess {
    static int32 Token(const BHandler* handler);
};

} // namespace platform
