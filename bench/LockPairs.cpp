// Counts the mutex lock/unlock pairs of one tick on the path from a looper's wakeup to its
// handler and back to the wait: a BLooper whose handler a 1 ms BMessageRunner ticks (20 times a
// second on the real time line), as the Deskbar's window ticks a clock. The program's own
// pthread_mutex_lock takes the place of the C library's for the whole process and counts, per
// thread, the locks taken; each tick the handler notes how many its thread took since the last
// tick. A count, not a time: the same on a loaded machine as on a quiet one.
//
//   lock_pairs [TICKS] [cold]   (default 41; the first tick's figure is left out)
// With `cold` the handler reads 64 MiB at each tick, so that under `valgrind --tool=callgrind
// --cache-sim=yes --I1=1024,2,64 --LL=33554432,16,64` the last level's misses are the memory
// lines the looper's way from one wakeup to the next needs, as a running program's tick finds
// them after other programs ran: the reading is left out of the counts, which start at the
// fifth tick (the first ones resolve symbols and fill the allocator) and are written out
// (callgrind's dump "cold ticks") at the last; their ticks are printed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <vector>

#include <valgrind/callgrind.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>

namespace {

thread_local long tLocks = 0;
bool sCold = false;

} // namespace

extern "C" void EvictCaches();

namespace {

using LockFunction = int (*)(pthread_mutex_t*);

LockFunction LibraryLock()
{
    static const LockFunction function =
        reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return function;
}

class Ticks : public BHandler {
public:
    explicit Ticks(int ticks) : BHandler("ticks"), fWanted(ticks) { fPerTick.reserve(ticks); }
    void MessageReceived(BMessage* message) override
    {
        if (message->what != 'tick') {
            BHandler::MessageReceived(message);
            return;
        }
        if (sCold)
            ColdTick();
        const long now = tLocks;
        if (fLast >= 0)
            fPerTick.push_back(now - fLast);
        fLast = now;
        if (static_cast<int>(fPerTick.size()) == fWanted) {
            done.store(true);
            done.notify_all();
        }
    }
    std::vector<long> fPerTick;
    std::atomic<bool> done{false};
    static constexpr int kFirstCounted = 5;

private:
    void ColdTick()
    {
        const int tick = fSeen++;
        if (tick == kFirstCounted)
            CALLGRIND_ZERO_STATS;
        if (tick == fWanted) {
            CALLGRIND_DUMP_STATS_AT("cold ticks");
            return;
        }
        CALLGRIND_TOGGLE_COLLECT;
        EvictCaches();
        CALLGRIND_TOGGLE_COLLECT;
    }

    int fWanted;
    int fSeen = 0;
    long fLast = -1;
};

} // namespace

// Reads 64 MiB, a line at a time: out of every cache, simulated or real, goes what a tick used.
extern "C" __attribute__((noinline)) void EvictCaches()
{
    constexpr size_t kBytes = 64u << 20;
    static std::vector<unsigned char> memory(kBytes, 1);
    volatile unsigned sum = 0;
    for (size_t at = 0; at < kBytes; at += 64)
        sum = sum + memory[at];
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    tLocks++;
    return LibraryLock()(mutex);
}

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? atoi(argv[1]) : 41;
    sCold = argc > 2 && strcmp(argv[2], "cold") == 0;
    if (ticks < 2 || argc > 3 || (argc == 3 && !sCold)) {
        fprintf(stderr, "usage: lock_pairs [TICKS >= 2] [cold]\n");
        return 2;
    }
    auto* looper = new BLooper("ticked");
    auto* handler = new Ticks(ticks - 1);
    looper->AddHandler(handler);
    looper->Run();
    {
        BMessageRunner runner(BMessenger(handler), BMessage('tick'), 1000);
        handler->done.wait(false);
    }
    looper->Lock();
    std::vector<long> perTick = handler->fPerTick;
    looper->Quit();
    std::sort(perTick.begin(), perTick.end());
    printf("lock pairs per tick, looper thread (%zu ticks): median %ld, least %ld, most %ld\n",
           perTick.size(), perTick[perTick.size() / 2], perTick.front(), perTick.back());
    if (sCold)
        printf("cold ticks counted: %d\n", ticks - 1 - Ticks::kFirstCounted);
    return 0;
}
