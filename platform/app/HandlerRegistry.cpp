/*
 * Maps handler and looper tokens to live objects under a single mutex, so other threads can hold a
 * number instead of a pointer that may dangle. A handler is registered first and then tied to a
 * looper with SetLooper; a looper uses its own handler token as its key in both maps. Changes that
 * can invalidate a resolved handler also advance sGeneration, which lets BLooper::Handle reuse a
 * runner's target without taking the mutex.
 */
#include "app/HandlerRegistry.h"

#include <mutex>
#include <unordered_map>

#include <Handler.h>

#include "app/LooperCore.h"
#include "support/HotPath.h"

namespace {

struct HandlerEntry {
    BHandler* handler;
    int32 looperToken;
};

struct LooperEntry {
    BLooper* looper;
    std::shared_ptr<platform::LooperCore> core;
};

// Never destroyed: loopers and the runner table may still use it while the process exits.
struct Registry {
    std::mutex lock;
    std::unordered_map<int32, HandlerEntry> handlers;
    std::unordered_map<int32, LooperEntry> loopers;
    // Tokens are never reused, so a stale token can never name a newer handler.
    int32 nextToken = 1;
};

PLATFORM_HOT Registry& Table()
{
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

namespace platform {

std::atomic<uint64> HandlerRegistry::sGeneration{1};

int32 HandlerAccess::Token(const BHandler* handler)
{
    return handler->fToken;
}

int32 HandlerRegistry::Register(BHandler* handler)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    int32 token = Table().nextToken++;
    Table().handlers[token] = HandlerEntry{handler, 0};
    return token;
}

void HandlerRegistry::Unregister(int32 token)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    Table().handlers.erase(token);
    // Handle reads the generation before its lookup. If it reads 7 and this makes it 8 meanwhile,
    // the target is kept under 7 and the next delivery looks it up again.
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void HandlerRegistry::SetLooper(int32 handlerToken, int32 looperToken)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().handlers.find(handlerToken);
    if (found != Table().handlers.end())
        found->second.looperToken = looperToken;
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void HandlerRegistry::RegisterLooper(int32 looperToken, BLooper* looper,
                                     std::shared_ptr<LooperCore> core)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    Table().loopers[looperToken] = LooperEntry{looper, std::move(core)};
}

void HandlerRegistry::UnregisterLooper(int32 looperToken)
{
    // Locals are destroyed in reverse order, so this must stay declared before the guard.
    std::shared_ptr<LooperCore> core; // released outside the lock
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().loopers.find(looperToken);
    // A looper that quits gets here twice, from Retire and from its destructor; the second call
    // finds no entry and changes nothing.
    if (found == Table().loopers.end())
        return;
    core = std::move(found->second.core);
    Table().loopers.erase(found);
    // The looper's handlers stay registered but belong to no looper, so HandlerIn stops finding
    // them under the old token.
    for (auto& [token, entry] : Table().handlers) {
        if (entry.looperToken == looperToken)
            entry.looperToken = 0;
    }
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
}

PLATFORM_HOT std::shared_ptr<LooperCore> HandlerRegistry::CoreOf(int32 looperToken)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().loopers.find(looperToken);
    return found == Table().loopers.end() ? NULL : found->second.core;
}

PLATFORM_HOT BLooper* HandlerRegistry::LooperOf(int32 looperToken)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().loopers.find(looperToken);
    return found == Table().loopers.end() ? NULL : found->second.looper;
}

int32 HandlerRegistry::LooperTokenOf(int32 handlerToken)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().handlers.find(handlerToken);
    return found == Table().handlers.end() ? 0 : found->second.looperToken;
}

PLATFORM_HOT BHandler* HandlerRegistry::HandlerIn(int32 handlerToken, int32 looperToken)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    auto found = Table().handlers.find(handlerToken);
    // Zero is refused explicitly: a handler without a looper also stores 0, and would otherwise
    // match.
    if (found == Table().handlers.end() || looperToken == 0 ||
        found->second.looperToken != looperToken)
        return NULL;
    return found->second.handler;
}

BLooper* HandlerRegistry::LooperForThread(thread_id thread)
{
    std::lock_guard<std::mutex> lock(Table().lock);
    for (const auto& [token, entry] : Table().loopers) {
        // Lock order is the table first, then stateLock. Calling the registry with a stateLock
        // held could deadlock, which is why Retire releases it before unregistering.
        std::lock_guard<std::mutex> stateLock(entry.core->stateLock);
        if (entry.core->thread == thread && !entry.core->dead)
            return entry.looper;
    }
    return NULL;
}

} // namespace platform
