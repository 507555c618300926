#include "app/HandlerRegistry.h"

#include <mutex>
#include <unordered_map>

#include <Handler.h>

#include "app/LooperCore.h"

namespace {

struct HandlerEntry {
    BHandler* handler;
    int32 looperToken;
};

struct LooperEntry {
    BLooper* looper;
    std::shared_ptr<platform::LooperCore> core;
};

std::mutex sLock;
std::unordered_map<int32, HandlerEntry> sHandlers;
std::unordered_map<int32, LooperEntry> sLoopers;
// Tokens are never reused, so a stale token can never name a newer handler.
int32 sNextToken = 1;

} // namespace

namespace platform {

int32 HandlerAccess::Token(const BHandler* handler)
{
    return handler->fToken;
}

int32 HandlerRegistry::Register(BHandler* handler)
{
    std::lock_guard<std::mutex> lock(sLock);
    int32 token = sNextToken++;
    sHandlers[token] = HandlerEntry{handler, 0};
    return token;
}

void HandlerRegistry::Unregister(int32 token)
{
    std::lock_guard<std::mutex> lock(sLock);
    sHandlers.erase(token);
}

void HandlerRegistry::SetLooper(int32 handlerToken, int32 looperToken)
{
    std::lock_guard<std::mutex> lock(sLock);
    auto found = sHandlers.find(handlerToken);
    if (found != sHandlers.end())
        found->second.looperToken = looperToken;
}

void HandlerRegistry::RegisterLooper(int32 looperToken, BLooper* looper,
                                     std::shared_ptr<LooperCore> core)
{
    std::lock_guard<std::mutex> lock(sLock);
    sLoopers[looperToken] = LooperEntry{looper, std::move(core)};
}

void HandlerRegistry::UnregisterLooper(int32 looperToken)
{
    std::shared_ptr<LooperCore> core;  // released outside the lock
    std::lock_guard<std::mutex> lock(sLock);
    auto found = sLoopers.find(looperToken);
    if (found == sLoopers.end())
        return;
    core = std::move(found->second.core);
    sLoopers.erase(found);
    for (auto& [token, entry] : sHandlers) {
        if (entry.looperToken == looperToken)
            entry.looperToken = 0;
    }
}

std::shared_ptr<LooperCore> HandlerRegistry::CoreOf(int32 looperToken)
{
    std::lock_guard<std::mutex> lock(sLock);
    auto found = sLoopers.find(looperToken);
    return found == sLoopers.end() ? nullptr : found->second.core;
}

BLooper* HandlerRegistry::LooperOf(int32 looperToken)
{
    std::lock_guard<std::mutex> lock(sLock);
    auto found = sLoopers.find(looperToken);
    return found == sLoopers.end() ? NULL : found->second.looper;
}

int32 HandlerRegistry::LooperTokenOf(int32 handlerToken)
{
    std::lock_guard<std::mutex> lock(sLock);
    auto found = sHandlers.find(handlerToken);
    return found == sHandlers.end() ? 0 : found->second.looperToken;
}

BHandler* HandlerRegistry::HandlerIn(int32 handlerToken, int32 looperToken)
{
    std::lock_guard<std::mutex> lock(sLock);
    auto found = sHandlers.find(handlerToken);
    if (found == sHandlers.end() || looperToken == 0 || found->second.looperToken != looperToken)
        return NULL;
    return found->second.handler;
}

BLooper* HandlerRegistry::LooperForThread(thread_id thread)
{
    std::lock_guard<std::mutex> lock(sLock);
    for (const auto& [token, entry] : sLoopers) {
        std::lock_guard<std::mutex> stateLock(entry.core->stateLock);
        if (entry.core->thread == thread && !entry.core->dead)
            return entry.looper;
    }
    return NULL;
}

} // namespace platform
