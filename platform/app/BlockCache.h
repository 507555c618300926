// Freed blocks of one size, kept for the next allocation of that size.
//
// A message and its two parts are made and freed for every delivery, a runner's every tick. The
// allocator's way there and back runs through code of the C and C++ libraries that a tick finds
// out of the caches; taking a kept block is a few instructions beside the tick's own code.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <pthread.h>

#include <SupportDefs.h>

#include "support/HotPath.h"

// Under AddressSanitizer a kept block is poisoned until it is taken again, so that a use of a
// freed message is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ASAN 1
#endif
#endif
#ifdef PLATFORM_ASAN
#include <sanitizer/asan_interface.h>
#define PLATFORM_POISON_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define PLATFORM_UNPOISON_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define PLATFORM_POISON_BLOCK(block, size) ((void)(block), (void)(size))
#define PLATFORM_UNPOISON_BLOCK(block, size) ((void)(block), (void)(size))
#endif

namespace platform {

template <size_t Size> class BlockCache {
public:
    // A block of Size bytes; throws std::bad_alloc as operator new does.
    PLATFORM_HOT static void* Take()
    {
        Kept& kept = Instance();
        {
            std::lock_guard<std::mutex> hold(kept.lock);
            if (kept.count > 0) {
                void* block = kept.blocks[--kept.count];
                PLATFORM_UNPOISON_BLOCK(block, Size);
                return block;
            }
        }
        return ::operator new(Size);
    }

    // A block from Take() (NULL: nothing), kept or freed.
    PLATFORM_HOT static void Give(void* block) noexcept
    {
        if (block == NULL)
            return;
        Kept& kept = Instance();
        {
            std::lock_guard<std::mutex> hold(kept.lock);
            if (kept.count < kMostKept) {
                PLATFORM_POISON_BLOCK(block, Size);
                kept.blocks[kept.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

private:
    // Enough for the messages of a burst (a queue full of input events); more go back.
    static constexpr int32 kMostKept = 64;

    struct Kept {
        std::mutex lock;
        int32 count = 0;
        void* blocks[kMostKept];
    };

    static Kept& Instance()
    {
        // Never destroyed: messages may be freed while the process exits.
        static Kept* kept = [] {
            Kept* made = new Kept;
            // A fork while another thread holds the lock would leave the child's copy of it held
            // for ever: the fork waits until it is free, and both sides go on with it given back.
            pthread_atfork(HoldForFork, GiveBackAfterFork, GiveBackAfterFork);
            return made;
        }();
        return *kept;
    }

    static void HoldForFork() { Instance().lock.lock(); }
    static void GiveBackAfterFork() { Instance().lock.unlock(); }
};

} // namespace platform
