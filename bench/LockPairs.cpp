// Counts the mutex lock/unlock pairs of one tick on the path from a looper's wakeup to its
// handler and back to the wait: a BLooper whose handler a 1 ms BMessageRunner ticks (20 times a
// second on the real time line), as the Deskbar's window ticks a clock. The program's own
// pthread_mutex_lock takes the place of the C library's for the whole process and counts, per
// thread, the locks taken; each tick the handler notes how many its thread took since the last
// tick. A count, not a time: the same on a loaded machine as on a quiet one.
//
//   lock_pairs [TICKS]   (default 41; the first tick's figure is left out)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <vector>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>

namespace {

thread_local long tLocks = 0;

using LockFunction = int (*)(pthread_mutex_t*);

LockFunction LibraryLock()
{
    static const LockFunction function =
        reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return function;
}

class Ticks : public BHandler {
public:
    explicit Ticks(int ticks) : BHandler("ticks"), fWanted(ticks) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what != 'tick') {
            BHandler::MessageReceived(message);
            return;
        }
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

private:
    int fWanted;
    long fLast = -1;
};

} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    tLocks++;
    return LibraryLock()(mutex);
}

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? atoi(argv[1]) : 41;
    if (ticks < 2) {
        fprintf(stderr, "usage: lock_pairs [TICKS >= 2]\n");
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
    return 0;
}
