#include <Looper.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <Handler.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"

namespace {

enum {
    kSync = 'sync',
    kDone = 'done',
    kRecord = 'rcrd',
};

// Records where and how each message arrived; answers kSync so a test can wait for the queue.
class Recorder : public BHandler {
public:
    explicit Recorder(const char* name = "recorder", std::atomic<int>* counter = nullptr)
        : BHandler(name), fCounter(counter)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kSync:
            message->SendReply(kDone);
            break;
        case kRecord: {
            received++;
            if (fCounter != nullptr)
                (*fCounter)++;
            thread = find_thread(nullptr);
            lockHeld = Looper() != nullptr && Looper()->IsLocked();
            looperOfThread = BLooper::LooperForThread(thread);
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            threadName = name;
            break;
        }
        default:
            BHandler::MessageReceived(message);
        }
    }

    int received = 0;
    thread_id thread = -1;
    bool lockHeld = false;
    BLooper* looperOfThread = nullptr;
    std::string threadName;

private:
    std::atomic<int>* fCounter;
};

// A looper that tells when it is destroyed and may refuse to quit.
class WatchedLooper : public BLooper {
public:
    explicit WatchedLooper(const char* name) : BLooper(name) {}
    ~WatchedLooper() override { destroyed.set_value(); }
    bool QuitRequested() override { return allowQuit; }

    std::promise<void> destroyed;
    std::atomic<bool> allowQuit{true};
};

// Waits until the target has handled everything queued before; the reply's code.
uint32 Sync(const BMessenger& target)
{
    BMessage reply;
    BMessage sync(kSync);
    EXPECT_EQ(target.SendMessage(&sync, &reply), B_OK);
    return reply.what;
}

// A running looper with one recorder, quit at the end of each test.
class LooperFixture : public testing::Test {
protected:
    void SetUp() override
    {
        looper = new WatchedLooper("test looper");
        recorder = new Recorder;
        looper->AddHandler(recorder);
        ASSERT_GT(looper->Run(), 0);
        target = BMessenger(recorder);
    }
    void TearDown() override
    {
        if (looper != nullptr && looper->Lock())
            looper->Quit();
        delete recorder;
    }

    WatchedLooper* looper = nullptr;
    Recorder* recorder = nullptr;
    BMessenger target;
};

} // namespace

TEST_F(LooperFixture, DispatchesToTheTargetInTheLooperThreadWithTheLockHeld)
{
    ASSERT_TRUE(target.IsValid());
    EXPECT_EQ(target.SendMessage(kRecord), B_OK);
    EXPECT_EQ(Sync(target), static_cast<uint32>(kDone));
    EXPECT_EQ(recorder->received, 1);
    EXPECT_EQ(recorder->thread, looper->Thread());
    EXPECT_NE(recorder->thread, find_thread(nullptr));
    EXPECT_TRUE(recorder->lockHeld);
    EXPECT_EQ(recorder->looperOfThread, looper);
    EXPECT_EQ(recorder->threadName, "test looper");
    BLooper* targetLooper = nullptr;
    EXPECT_EQ(target.Target(&targetLooper), recorder);
    EXPECT_EQ(targetLooper, looper);
}

TEST_F(LooperFixture, UnhandledAndUnansweredMessagesGetTheSystemReplies)
{
    BMessage reply;
    BMessage unknown('what');
    ASSERT_EQ(target.SendMessage(&unknown, &reply), B_OK);
    EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
    EXPECT_TRUE(reply.IsReply());

    BMessage handledSilently(kRecord);
    ASSERT_EQ(target.SendMessage(&handledSilently, &reply), B_OK);
    EXPECT_EQ(reply.what, static_cast<uint32>(B_NO_REPLY));
}

TEST_F(LooperFixture, PostingRoutesToHandlersOfThisLooperOnly)
{
    Recorder preferred("preferred");
    Recorder stranger("stranger");
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(&preferred);
    looper->SetPreferredHandler(&preferred);
    EXPECT_EQ(looper->CountHandlers(), 3);
    EXPECT_EQ(looper->HandlerAt(0), looper);
    EXPECT_EQ(recorder->NextHandler(), looper);
    looper->Unlock();

    EXPECT_EQ(looper->PostMessage(kRecord), B_OK);
    EXPECT_EQ(looper->PostMessage(kRecord, recorder), B_OK);
    EXPECT_EQ(looper->PostMessage(kRecord, &stranger), B_MISMATCHED_VALUES);
    EXPECT_EQ(Sync(target), static_cast<uint32>(kDone));
    EXPECT_EQ(preferred.received, 1);
    EXPECT_EQ(recorder->received, 1);
    EXPECT_EQ(stranger.received, 0);

    status_t result = B_OK;
    BMessenger toStranger(&stranger, nullptr, &result);
    EXPECT_EQ(result, B_MISMATCHED_VALUES);
    EXPECT_FALSE(toStranger.IsValid());
    BMessenger explicitLooper(recorder, looper, &result);
    EXPECT_EQ(result, B_OK);
    EXPECT_TRUE(explicitLooper == target);
    BMessenger(static_cast<const BHandler*>(nullptr), nullptr, &result);
    EXPECT_EQ(result, B_BAD_VALUE);

    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->RemoveHandler(&preferred));
    EXPECT_EQ(looper->PreferredHandler(), nullptr);
    looper->Unlock();
}

TEST_F(LooperFixture, AMessengerToADeletedHandlerFailsCleanly)
{
    auto* doomed = new Recorder("doomed");
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(doomed);
    looper->Unlock();
    BMessenger messenger(doomed);
    ASSERT_TRUE(messenger.IsValid());

    ASSERT_TRUE(looper->Lock());
    delete doomed; // leaves the looper on its way out
    looper->Unlock();
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kRecord), B_BAD_HANDLER);
    EXPECT_FALSE(messenger.LockTarget());
    EXPECT_EQ(messenger.Target(nullptr), nullptr);
    BMessage reply;
    EXPECT_EQ(messenger.SendMessage(kSync, &reply), B_BAD_HANDLER);
    // The looper itself carries on.
    EXPECT_EQ(Sync(target), static_cast<uint32>(kDone));
}

TEST_F(LooperFixture, AMessageQueuedForAHandlerDestroyedMeanwhileIsDropped)
{
    std::atomic<int> deliveries{0};
    auto* doomed = new Recorder("doomed", &deliveries);
    ASSERT_TRUE(looper->Lock()); // holds the loop off while the message waits
    looper->AddHandler(doomed);
    EXPECT_EQ(BMessenger(doomed).SendMessage(kRecord), B_OK);
    delete doomed;
    looper->Unlock();
    EXPECT_EQ(Sync(target), static_cast<uint32>(kDone));
    EXPECT_EQ(deliveries, 0);
}

TEST_F(LooperFixture, QuitFromInsideEndsAndDeletesTheLooper)
{
    std::future<void> destroyed = looper->destroyed.get_future();
    looper->allowQuit = false;
    EXPECT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    EXPECT_EQ(Sync(target), static_cast<uint32>(kDone)); // still there

    looper->allowQuit = true;
    BMessenger toLooper(nullptr, looper);
    thread_id thread = looper->Thread();
    EXPECT_EQ(toLooper.SendMessage(B_QUIT_REQUESTED), B_OK);
    // The looper's thread deletes it and then ends.
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    looper = nullptr;
    EXPECT_FALSE(toLooper.IsValid());
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.SendMessage(kRecord), B_BAD_PORT_ID);
    EXPECT_EQ(toLooper.LockTargetWithTimeout(0), B_BAD_PORT_ID);
    EXPECT_EQ(recorder->Looper(), nullptr);
}

TEST_F(LooperFixture, QuitFromOutsideWaitsForTheLoopAndDeletes)
{
    std::future<void> destroyed = looper->destroyed.get_future();
    for (int i = 0; i < 50; i++)
        target.SendMessage(kRecord);
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    looper = nullptr;
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(target.SendMessage(kRecord), B_BAD_PORT_ID);
    EXPECT_LE(recorder->received, 50);
}

TEST(Looper, ALooperThatNeverRanIsSimplyDeletedAndDropsItsQueue)
{
    auto* looper = new WatchedLooper("idle");
    std::future<void> destroyed = looper->destroyed.get_future();
    BMessage waiting(kSync);
    BMessenger messenger(nullptr, looper);
    EXPECT_TRUE(looper->IsLocked()); // by its constructor, until Run()
    EXPECT_EQ(looper->Thread(), B_ERROR);
    EXPECT_EQ(messenger.SendMessage(&waiting), B_OK);
    looper->Quit();
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(messenger.SendMessage(&waiting), B_BAD_PORT_ID);
}

TEST(Looper, LockWaitersLearnThatTheLooperWentAway)
{
    auto* looper = new WatchedLooper("contended");
    looper->Run();
    BMessenger messenger(nullptr, looper);
    ASSERT_TRUE(looper->Lock());
    std::promise<void> waiting;
    bool locked = true;
    std::thread waiter([&] {
        waiting.set_value();
        locked = messenger.LockTarget();
    });
    waiting.get_future().wait();
    looper->Quit();
    waiter.join();
    EXPECT_FALSE(locked);
}

// A messenger says which team it was made in, also in the child of a fork, which is another.
TEST(Messenger, NamesTheTeamItIsMadeInAlsoAfterAFork)
{
    EXPECT_EQ(BMessenger().Team(), getpid());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(BMessenger().Team() == getpid() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's messenger named "
                                                                  "its parent";
}

namespace {

// Two threads on one CPU, one of them at the lowest priority (SCHED_IDLE): the other runs the
// moment it wakes, so a race between them falls out the same way every time. The CPU is the one
// the test runs on, which the host had room on.
int ThisCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cpu = sched_getcpu();
    if (cpu < 0 || sched_getaffinity(0, sizeof(allowed), &allowed) != 0 ||
        !CPU_ISSET(cpu, &allowed))
        return -1;
    return cpu;
}

bool KeepCallingThreadOn(int cpu)
{
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    return sched_setaffinity(0, sizeof(only), &only) == 0;
}

bool RunCallingThreadOnlyWhenIdle()
{
    sched_param none{};
    return sched_setscheduler(0, SCHED_IDLE, &none) == 0;
}

pid_t KernelThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Waits until thread `id` of this process sleeps in a futex wait on `word` (nullptr: any word);
// false when it has not within 10 s.
bool WaitUntilAsleepOn(pid_t id, const void* word)
{
    const std::string path = "/proc/self/task/" + std::to_string(id) + "/syscall";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (FILE* file = fopen(path.c_str(), "r")) {
            long number = -1;
            unsigned long first = 0;
            const int read = fscanf(file, "%ld %lx", &number, &first);
            fclose(file);
            if (read == 2 && number == SYS_futex &&
                (word == nullptr || first == reinterpret_cast<uintptr_t>(word)))
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

enum { kKeepOnCpu = 'cpu ' };

// A looper whose thread keeps itself on one CPU when asked and says its kernel id.
class PinnedLooper : public WatchedLooper {
public:
    PinnedLooper() : WatchedLooper("pinned") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kKeepOnCpu) {
            BLooper::MessageReceived(message);
            return;
        }
        int32 cpu = -1;
        kernelId = KernelThreadId();
        pinned = message->FindInt32("cpu", &cpu) == B_OK && KeepCallingThreadOn(cpu);
        message->SendReply(kDone);
    }

    std::atomic<pid_t> kernelId{0};
    std::atomic<bool> pinned{false};
};

} // namespace

// The poster of the message that ends a looper is still inside PostMessage() when the looper's
// thread takes the message, quits, deletes the looper and ends: what it does there must not
// touch the looper's parts any more. The thread of the looper and the poster share a CPU, the
// poster at the lowest priority, so the looper's thread runs on as soon as the poster lets go of
// the queue; the test holds the queue's lock meanwhile to stop the poster just inside.
TEST(Looper, APosterOutlivedByTheLooperItEndedTouchesNothingOfIt)
{
    const int cpu = ThisCpu();
    ASSERT_GE(cpu, 0);
    auto* looper = new PinnedLooper;
    std::future<void> destroyed = looper->destroyed.get_future();
    ASSERT_GT(looper->Run(), 0);
    BMessage pin(kKeepOnCpu);
    pin.AddInt32("cpu", cpu);
    BMessage reply;
    ASSERT_EQ(BMessenger(nullptr, looper).SendMessage(&pin, &reply), B_OK);
    ASSERT_TRUE(looper->pinned);
    const pid_t loopThread = looper->kernelId;
    std::shared_ptr<platform::LooperCore> core =
        platform::HandlerRegistry::CoreOf(platform::HandlerAccess::Token(looper));
    ASSERT_NE(core, nullptr);
    const void* stateLock = &core->stateLock;
    ASSERT_TRUE(WaitUntilAsleepOn(loopThread, nullptr)) << "the looper never waited";

    BMessageQueue* queue = looper->MessageQueue();
    ASSERT_TRUE(queue->Lock());
    std::atomic<pid_t> poster{0};
    std::atomic<bool> posterReady{false};
    status_t posted = B_ERROR;
    std::thread quitter([&] {
        posterReady = KeepCallingThreadOn(cpu) && RunCallingThreadOnlyWhenIdle();
        poster = KernelThreadId();
        if (posterReady)
            posted = looper->PostMessage(B_QUIT_REQUESTED);
    });
    while (poster == 0)
        std::this_thread::yield();
    const bool posterStopped = posterReady && WaitUntilAsleepOn(poster, nullptr);
    // Woken while the poster holds the looper's state, the loop waits for it.
    core->wake.Notify();
    const bool loopStopped = posterStopped && WaitUntilAsleepOn(loopThread, stateLock);
    core.reset();
    queue->Unlock();
    quitter.join();
    ASSERT_TRUE(posterReady) << "the poster could not be put beside the looper's thread";
    ASSERT_TRUE(posterStopped) << "the poster never waited for the queue";
    ASSERT_TRUE(loopStopped) << "the looper's thread never waited for the poster";
    EXPECT_EQ(posted, B_OK);
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
