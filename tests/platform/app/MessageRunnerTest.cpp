// Runners on the manual time line: every tick is delivered by AdvanceTime and Flush, and Sync
// waits until the target has handled it, so nothing here depends on real time.
#include <MessageRunner.h>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>

#include "app/RunnerDispatcher.h"
#include "kernel/PlatformClock.h"

namespace {

enum { kTick = 'tick', kSync = 'sync' };

class TickCounter : public BHandler {
public:
    TickCounter() : BHandler("ticks") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kTick)
            ticks++;
        else if (message->what == kSync)
            message->SendReply('done');
        else
            BHandler::MessageReceived(message);
    }
    std::atomic<int> ticks{0};
};

class Runner : public testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetClock();
        platform::SetManualTime(true);
        looper = new BLooper("runner target");
        counter = new TickCounter;
        looper->AddHandler(counter);
        looper->Run();
        target = BMessenger(counter);
    }
    void TearDown() override
    {
        if (looper->Lock())
            looper->Quit();
        delete counter;
        platform::ResetClock();
    }

    // Moves the time line, posts what is due and waits until the target has handled it.
    void Step(bigtime_t delta, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            platform::AdvanceTime(delta);
            platform::RunnerDispatcher::Flush();
            BMessage reply;
            BMessage sync(kSync);
            ASSERT_EQ(target.SendMessage(&sync, &reply), B_OK);
        }
    }

    BLooper* looper = NULL;
    TickCounter* counter = NULL;
    BMessenger target;
    const BMessage tick{kTick};
};

} // namespace

TEST_F(Runner, AMillisecondIntervalDeliversTwentyTimesASimulatedSecond)
{
    BMessageRunner runner(target, &tick, 1000);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    Step(platform::kRunnerGranularity - 1);
    EXPECT_EQ(counter->ticks, 0);
    Step(1);
    EXPECT_EQ(counter->ticks, 1);
    Step(10000, 95); // the rest of the second in steps finer than the granularity
    EXPECT_EQ(counter->ticks, 20);
    Step(platform::kRunnerGranularity, 20);
    EXPECT_EQ(counter->ticks, 40);
}

TEST_F(Runner, ALongIntervalIsDeliveredAsAsked)
{
    const bigtime_t hour = 3600000000LL;
    BMessageRunner runner(target, tick, hour);
    Step(hour - 1);
    EXPECT_EQ(counter->ticks, 0);
    Step(1);
    EXPECT_EQ(counter->ticks, 1);
    Step(hour / 2, 2);
    EXPECT_EQ(counter->ticks, 2);
    bigtime_t interval = 0;
    int32 count = 0;
    EXPECT_EQ(runner.GetInfo(&interval, &count), B_OK);
    EXPECT_EQ(interval, hour);
    EXPECT_EQ(count, -1);
}

TEST_F(Runner, MissedTicksCollapseIntoOneDelivery)
{
    BMessageRunner runner(target, &tick, 1000);
    Step(10000000); // ten seconds at once
    EXPECT_EQ(counter->ticks, 1);
    Step(platform::kRunnerGranularity);
    EXPECT_EQ(counter->ticks, 2);
}

TEST_F(Runner, ACountLimitsTheDeliveries)
{
    BMessageRunner runner(target, &tick, 100000, 3);
    Step(100000);
    bigtime_t interval = 0;
    int32 count = 0;
    ASSERT_EQ(runner.GetInfo(&interval, &count), B_OK);
    EXPECT_EQ(count, 2);
    Step(100000, 9);
    EXPECT_EQ(counter->ticks, 3);
    EXPECT_EQ(runner.GetInfo(&interval, &count), B_BAD_VALUE);

    ASSERT_EQ(runner.InitCheck(), B_OK);
    EXPECT_EQ(runner.SetCount(5), B_BAD_VALUE); // a finished runner stays finished
}

TEST_F(Runner, SetIntervalAndSetCountChangeTheSchedule)
{
    BMessageRunner runner(target, &tick, 1000000);
    Step(500000);
    ASSERT_EQ(runner.SetInterval(200000), B_OK); // the next one is 200 ms from now
    Step(200000);
    EXPECT_EQ(counter->ticks, 1);
    ASSERT_EQ(runner.SetCount(1), B_OK);
    Step(200000, 3);
    EXPECT_EQ(counter->ticks, 2);
    EXPECT_EQ(runner.SetInterval(0), B_BAD_VALUE);
}

TEST_F(Runner, NothingIsPostedAfterTheDestructor)
{
    auto runner = std::make_unique<BMessageRunner>(target, &tick, 1000);
    Step(platform::kRunnerGranularity, 2);
    EXPECT_EQ(counter->ticks, 2);
    runner.reset();
    Step(platform::kRunnerGranularity, 10);
    EXPECT_EQ(counter->ticks, 2);
}

TEST_F(Runner, ASlowTargetIsNotFlooded)
{
    // A looper that never runs: deliveries pile up unless skipped.
    auto* idle = new BLooper("idle target");
    BMessageRunner runner(BMessenger(NULL, idle), &tick, 1000);
    for (int i = 0; i < 10; i++) {
        platform::AdvanceTime(platform::kRunnerGranularity);
        platform::RunnerDispatcher::Flush();
    }
    EXPECT_EQ(idle->MessageQueue()->CountMessages(), 1);
    idle->Quit(); // never ran: deleted at once, with its queue
}

TEST_F(Runner, ARunnerWhoseTargetIsGoneGoesIdle)
{
    auto* gone = new TickCounter;
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(gone);
    looper->Unlock();
    BMessageRunner runner(BMessenger(gone), &tick, 1000);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    int32 activeBefore = platform::RunnerDispatcher::CountActiveRunners();
    ASSERT_TRUE(looper->Lock());
    delete gone;
    looper->Unlock();
    Step(platform::kRunnerGranularity);
    EXPECT_EQ(platform::RunnerDispatcher::CountActiveRunners(), activeBefore - 1);
    bigtime_t interval;
    EXPECT_EQ(runner.GetInfo(&interval, NULL), B_BAD_VALUE);
}

TEST_F(Runner, InvalidArgumentsAreRefused)
{
    EXPECT_EQ(BMessageRunner(BMessenger(), &tick, 1000).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(target, static_cast<const BMessage*>(NULL), 1000).InitCheck(),
              B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(target, &tick, 0).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(target, &tick, 1000, 0).InitCheck(), B_BAD_VALUE);
    BMessageRunner failed(target, &tick, -5);
    EXPECT_EQ(failed.SetInterval(1000), B_BAD_VALUE);
}

TEST_F(Runner, DestructionRacesWithTheDispatcherThreadSafely)
{
    // The dispatcher's own thread delivers while runners come and go in this one.
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop)
            platform::AdvanceTime(platform::kRunnerGranularity);
    });
    for (int i = 0; i < 200; i++) {
        BMessageRunner runner(target, &tick, 1000);
        platform::RunnerDispatcher::Flush();
    }
    stop = true;
    clock.join();
    Step(0);
    int settled = counter->ticks;
    Step(platform::kRunnerGranularity, 5);
    EXPECT_EQ(counter->ticks, settled);
}
