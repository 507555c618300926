#include <Looper.h>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <Handler.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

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
