// Runners on the manual time line: every tick is delivered by AdvanceTime and Flush, and Sync
// waits until the target has handled it, so nothing here depends on real time.
#include <MessageRunner.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>

#include "app/RunnerTable.h"
#include "kernel/PlatformClock.h"

namespace {

enum { kTick = 'tick', kSync = 'sync' };

// 2024-03-31 00:59:59 UTC, a whole second: the fixture's wall clock starts on the runners' grid.
constexpr bigtime_t kStart = 1711846799LL * 1000000;
constexpr bigtime_t kSecond = 1000000;

// Counts ticks and notes, for each, the wall clock and the messages still queued behind it.
class TickCounter : public BHandler {
public:
    TickCounter() : BHandler("ticks") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kTick) {
            {
                std::lock_guard<std::mutex> lock(fLock);
                fWalls.push_back(real_time_clock_usecs());
                fQueued.push_back(Looper()->MessageQueue()->CountMessages());
                fThread = gettid();
            }
            ticks++;
            ticks.notify_all();
        } else if (message->what == kSync) {
            message->SendReply('done');
        } else {
            BHandler::MessageReceived(message);
        }
    }
    // Waits, without a deadline, until `count` ticks have been handled.
    void WaitForTicks(int count)
    {
        for (int seen = ticks.load(); seen < count; seen = ticks.load())
            ticks.wait(seen);
    }
    std::vector<bigtime_t> Walls()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fWalls;
    }
    std::vector<int32> Queued()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fQueued;
    }
    pid_t Thread()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fThread;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fWalls.clear();
        fQueued.clear();
    }
    std::atomic<int> ticks{0};

private:
    std::mutex fLock;
    std::vector<bigtime_t> fWalls;
    std::vector<int32> fQueued;
    pid_t fThread = 0;
};

// The first whole multiple of the runners' granularity at or after a wall-clock moment.
bigtime_t GridPointFrom(bigtime_t wall)
{
    const bigtime_t late = wall % platform::kRunnerGranularity;
    return late == 0 ? wall : wall + platform::kRunnerGranularity - late;
}

// How often a thread of this process has gone to sleep and been woken.
long VoluntarySwitches(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

std::string ThreadName(pid_t thread)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<pid_t> ThreadsOfThisProcess()
{
    std::vector<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return threads;
}

class Runner : public testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetClock();
        platform::SetManualTime(true);
        platform::PinWallClock(kStart);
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
            platform::RunnerTable::Flush();
            BMessage reply;
            BMessage sync(kSync);
            ASSERT_EQ(target.SendMessage(&sync, &reply), B_OK);
        }
    }

    BLooper* looper = nullptr;
    TickCounter* counter = nullptr;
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
    BMessageRunner runner(BMessenger(nullptr, idle), &tick, 1000);
    for (int i = 0; i < 10; i++) {
        platform::AdvanceTime(platform::kRunnerGranularity);
        platform::RunnerTable::Flush();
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
    int32 activeBefore = platform::RunnerTable::CountActiveRunners();
    ASSERT_TRUE(looper->Lock());
    delete gone;
    looper->Unlock();
    Step(platform::kRunnerGranularity);
    EXPECT_EQ(platform::RunnerTable::CountActiveRunners(), activeBefore - 1);
    bigtime_t interval;
    EXPECT_EQ(runner.GetInfo(&interval, nullptr), B_BAD_VALUE);
}

TEST_F(Runner, InvalidArgumentsAreRefused)
{
    EXPECT_EQ(BMessageRunner(BMessenger(), &tick, 1000).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(target, static_cast<const BMessage*>(nullptr), 1000).InitCheck(),
              B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(target, &tick, 0).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(target, &tick, 1000, 0).InitCheck(), B_BAD_VALUE);
    BMessageRunner failed(target, &tick, -5);
    EXPECT_EQ(failed.SetInterval(1000), B_BAD_VALUE);
}

TEST_F(Runner, DestructionRacesWithTheLoopersThreadSafely)
{
    // The looper's own thread delivers while runners come and go in this one.
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop)
            platform::AdvanceTime(platform::kRunnerGranularity);
    });
    for (int i = 0; i < 200; i++) {
        BMessageRunner runner(target, &tick, 1000);
        platform::RunnerTable::Flush();
    }
    stop = true;
    clock.join();
    Step(0);
    int settled = counter->ticks;
    Step(platform::kRunnerGranularity, 5);
    EXPECT_EQ(counter->ticks, settled);
}

TEST_F(Runner, TicksFallOnTheWallClocksGridWhateverTheStart)
{
    // Whole milliseconds after a whole second, stepped through a millisecond at a time, so that
    // every tick is handled at the very moment it falls due.
    const bigtime_t phases[] = {0, 1000, 17000, 49000, 50000, 999000};
    for (bigtime_t phase : phases) {
        SCOPED_TRACE(phase);
        platform::PinWallClock(kStart + phase);
        counter->Forget();
        BMessageRunner runner(target, &tick, 1000);
        Step(1000, 1100);
        const std::vector<bigtime_t> walls = counter->Walls();
        ASSERT_GE(walls.size(), 21u);
        // The first grid point at least the asked interval from the start, then every one.
        EXPECT_EQ(walls[0], GridPointFrom(kStart + phase + 1000));
        for (size_t i = 1; i < walls.size(); i++)
            EXPECT_EQ(walls[i] - walls[i - 1], platform::kRunnerGranularity) << i;
        const bigtime_t nextSecond = (kStart + phase) / kSecond * kSecond + kSecond;
        EXPECT_NE(std::find(walls.begin(), walls.end(), nextSecond), walls.end())
            << "a tick at the whole second";
    }
}

TEST_F(Runner, AStepOfTheWallClockMovesTheGridAtOnce)
{
    // Started 17 ms after a whole second, ticks at .050, .100 and .150; 167 ms in, the wall
    // clock is set. The 33 ms left until the next tick are kept, and that tick falls on the
    // first grid point of the new wall clock after them.
    const bigtime_t left = 33000;
    const struct {
        const char* how;
        bigtime_t to;       // the wall clock right after the step
        bool realTimeClock; // set through set_real_time_clock() (whole seconds), not pinned
    } steps[] = {
        {"forward into another phase", kStart + 10 * kSecond + 30000, false},
        {"back an hour", kStart + 167000 - 3600 * kSecond - 3000, false},
        {"a sync to a whole second", kStart + 86400 * kSecond, true},
        {"back to the second before", kStart - kSecond, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        platform::PinWallClock(kStart + 17000);
        counter->Forget();
        BMessageRunner runner(target, &tick, 1000);
        Step(1000, 150);
        ASSERT_EQ(counter->Walls().size(), 3u);
        counter->Forget();
        if (step.realTimeClock)
            set_real_time_clock(static_cast<unsigned long>(step.to / kSecond));
        else
            platform::PinWallClock(step.to);
        const bigtime_t stepped = system_time();

        Step(1000, 300);
        const std::vector<bigtime_t> walls = counter->Walls();
        ASSERT_GE(walls.size(), 5u) << "the ticks go on";
        EXPECT_EQ(walls[0], GridPointFrom(step.to + left));
        EXPECT_LE(walls[0] - step.to, left + platform::kRunnerGranularity);
        for (size_t i = 1; i < walls.size(); i++)
            EXPECT_EQ(walls[i] - walls[i - 1], platform::kRunnerGranularity) << i;
        EXPECT_EQ(system_time() - stepped, 300000) << "the step did not move the time line";
    }
}

TEST_F(Runner, OneWakeupOfTheTargetsThreadServesEveryRunnerDueTogether)
{
    // Sixteen runners of one looper, as sixteen clocks in one tray. The time line moves and
    // nothing else: no Flush(), the looper's own thread posts the deliveries.
    constexpr int kRunners = 16;
    constexpr int kTicks = 20;
    std::vector<std::unique_ptr<BMessageRunner>> runners;
    for (int i = 0; i < kRunners; i++)
        runners.push_back(std::make_unique<BMessageRunner>(target, &tick, 1000));
    platform::AdvanceTime(platform::kRunnerGranularity);
    counter->WaitForTicks(kRunners);

    const pid_t self = gettid();
    const pid_t served = counter->Thread();
    std::vector<std::pair<pid_t, long>> before;
    for (pid_t thread : ThreadsOfThisProcess())
        before.emplace_back(thread, VoluntarySwitches(thread));
    for (int round = 2; round <= kTicks + 1; round++) {
        platform::AdvanceTime(platform::kRunnerGranularity);
        counter->WaitForTicks(kRunners * round);
    }

    // With the queue empty, the looper's thread took all sixteen in one serving and handled them
    // at once: none of them went through the queue.
    const std::vector<int32> queued = counter->Queued();
    ASSERT_EQ(queued.size(), static_cast<size_t>(kRunners * (kTicks + 1)));
    for (size_t i = 0; i < queued.size(); i++)
        EXPECT_EQ(queued[i], 0) << "tick " << i / kRunners;
    for (const auto& [thread, switches] : before) {
        // The step watcher sleeps until the host's clock is set (and may only now have gone to
        // sleep for the first time).
        if (thread == self || ThreadName(thread) == "clock steps")
            continue;
        const long woke = VoluntarySwitches(thread) - switches;
        if (thread == served) {
            // A wakeup a tick, not one a runner. The advancing thread holds the time line's
            // lock while it wakes the looper, which may sleep once or twice more to get it.
            EXPECT_LE(woke, 4 * kTicks) << "the looper's thread";
        } else {
            EXPECT_EQ(woke, 0) << "no other thread takes part: " << ThreadName(thread);
        }
    }
}

namespace {

// Says who got each tick: the handlers of one test note their names in one list.
class NamedTarget : public BHandler {
public:
    NamedTarget(const char* name, std::vector<std::string>* got) : BHandler(name), fGot(got) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kTick)
            fGot->push_back(Name());
        else
            BHandler::MessageReceived(message);
    }

private:
    std::vector<std::string>* fGot; // guarded by the looper's lock
};

} // namespace

// A runner hands out one prepared message and keeps the handler it was resolved to: a target
// removed and replaced, also by a handler made where the old one lay, never gets another tick.
TEST_F(Runner, ATargetRemovedAndReplacedGetsNoMoreTicksTheNewOneOrNobodyDoes)
{
    struct Case {
        const char* name;
        bool toPreferred;  // the runner targets the looper's preferred handler
        bool deleteOld;    // the old handler is deleted, not only removed
        const char* after; // who gets the ticks after the change ("": nobody)
    };
    const Case cases[] = {
        {"preferred handler replaced", true, false, "new"},
        {"preferred handler deleted and replaced", true, true, "new"},
        {"handler removed, another added", false, false, ""},
        {"handler deleted, another made in its place", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        auto* old = new NamedTarget("old", &got);
        ASSERT_TRUE(looper->Lock());
        looper->AddHandler(old);
        if (c.toPreferred)
            looper->SetPreferredHandler(old);
        looper->Unlock();
        BMessageRunner runner(c.toPreferred ? BMessenger(nullptr, looper) : BMessenger(old), &tick,
                              1000);
        ASSERT_EQ(runner.InitCheck(), B_OK);
        Step(platform::kRunnerGranularity, 3);
        ASSERT_TRUE(looper->Lock());
        ASSERT_EQ(got, std::vector<std::string>(3, "old"));
        got.clear();
        looper->RemoveHandler(old);
        NamedTarget* kept = old;
        if (c.deleteOld) {
            delete old;
            kept = nullptr;
        }
        auto* replacement = new NamedTarget("new", &got);
        looper->AddHandler(replacement);
        if (c.toPreferred)
            looper->SetPreferredHandler(replacement);
        looper->Unlock();

        Step(platform::kRunnerGranularity, 3);
        ASSERT_TRUE(looper->Lock());
        EXPECT_EQ(got, *c.after == '\0' ? std::vector<std::string>()
                                        : std::vector<std::string>(3, c.after));
        looper->SetPreferredHandler(nullptr);
        looper->RemoveHandler(replacement);
        looper->Unlock();
        delete replacement;
        delete kept;
    }
}

// What a handler changes in a runner's message does not reach the next delivery, and a message
// the handler keeps (detaches) stays its own while the runner delivers a fresh one.
TEST_F(Runner, EachDeliveryIsTheRunnersMessageAsMadeWhateverTheHandlerDidWithTheLast)
{
    class Meddler : public BHandler {
    public:
        Meddler() : BHandler("meddler") {}
        void MessageReceived(BMessage* message) override
        {
            if (message->what != kTick) {
                BHandler::MessageReceived(message);
                return;
            }
            int32 value = -1;
            seen.push_back(message->FindInt32("value", &value) == B_OK ? value : -1);
            fields.push_back(message->CountNames(B_ANY_TYPE));
            message->ReplaceInt32("value", 99);
            message->AddString("extra", "from the handler");
            message->what = 'gone';
            if (seen.size() % 2 == 0)
                detached.emplace_back(Looper()->DetachCurrentMessage());
        }
        std::vector<int32> seen;
        std::vector<int32> fields;
        std::vector<std::unique_ptr<BMessage>> detached;
    };
    auto* meddler = new Meddler;
    ASSERT_TRUE(looper->Lock());
    looper->AddHandler(meddler);
    looper->Unlock();
    BMessage withValue(kTick);
    withValue.AddInt32("value", 7);
    {
        BMessageRunner runner(BMessenger(meddler), &withValue, 1000);
        Step(platform::kRunnerGranularity, 6);
        ASSERT_TRUE(looper->Lock());
        EXPECT_EQ(meddler->seen, std::vector<int32>(6, 7));
        EXPECT_EQ(meddler->fields, std::vector<int32>(6, 1));
        ASSERT_EQ(meddler->detached.size(), 3u);
        for (const auto& kept : meddler->detached) {
            EXPECT_EQ(kept->what, static_cast<uint32>('gone'));
            int32 value = 0;
            EXPECT_EQ(kept->FindInt32("value", &value), B_OK);
            EXPECT_EQ(value, 99);
        }
        looper->Unlock();
    }
    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(meddler);
    looper->Unlock();
    delete meddler;
}
