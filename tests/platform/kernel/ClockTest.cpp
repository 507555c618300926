#include <OS.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel/PlatformClock.h"

namespace {

class Clock : public testing::Test {
protected:
    void SetUp() override { platform::ResetClock(); }
    void TearDown() override { platform::ResetClock(); }
};

std::string Format(const tm& parts)
{
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S %Z", &parts);
    return text;
}

// 2024-03-31 00:59:59 UTC: one second before Central Europe moves its clocks forward.
constexpr time_t kBeforeSwitch = 1711846799;

} // namespace

TEST_F(Clock, PinnedInstantAndZoneGiveTheCalendarTime)
{
    struct Case {
        const char* zone;
        time_t instant;
        const char* local;
    };
    const Case cases[] = {
        {"UTC", kBeforeSwitch, "2024-03-31 00:59:59 UTC"},
        {"Europe/Berlin", kBeforeSwitch, "2024-03-31 01:59:59 CET"},
        {"Europe/Berlin", kBeforeSwitch + 1, "2024-03-31 03:00:00 CEST"},
        {"America/New_York", kBeforeSwitch, "2024-03-30 20:59:59 EDT"},
        {"America/New_York", 0, "1969-12-31 19:00:00 EST"},
        {"UTC", 4102444800, "2100-01-01 00:00:00 UTC"},
    };
    platform::SetManualTime(true); // so the pinned instant stays put
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        platform::PinTimeZone(c.zone);
        platform::PinWallClock(static_cast<bigtime_t>(c.instant) * 1000000);
        time_t now = 0;
        EXPECT_EQ(time(&now), c.instant);
        EXPECT_EQ(now, c.instant);
        tm local{}, universal{};
        localtime_r(&now, &local);
        gmtime_r(&now, &universal);
        EXPECT_EQ(Format(local), c.local);
        EXPECT_EQ(timegm(&universal), c.instant);
    }
}

TEST_F(Clock, VirtualSetMovesTimeAndTheRealTimeClockButNotTheHost)
{
    platform::SetManualTime(true);
    platform::PinWallClock(kBeforeSwitch * bigtime_t(1000000));
    EXPECT_EQ(real_time_clock(), static_cast<uint32>(kBeforeSwitch));

    const uint32 newTime = 1000000000; // 2001
    errno = 0;
    set_real_time_clock(newTime);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(real_time_clock(), newTime);
    EXPECT_EQ(time(nullptr), static_cast<time_t>(newTime));
    EXPECT_EQ(real_time_clock_usecs(), newTime * bigtime_t(1000000));
    timespec host;
    clock_gettime(CLOCK_REALTIME, &host);
    EXPECT_GT(host.tv_sec, static_cast<time_t>(newTime) + 365 * 86400);

    // The virtual clock moves with the time line.
    platform::AdvanceTime(2500000);
    EXPECT_EQ(real_time_clock(), newTime + 2);
}

// Runs in a child that first gives up every capability, so that even a privileged test run
// cannot move the host's clock.
[[noreturn]] void SetHostClockWithoutPrivilege()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0)
        _exit(2);
    // The set reports nothing itself: the clock read back and errno tell.
    const unsigned long target = real_time_clock() + 3600;
    errno = 0;
    set_real_time_clock(target);
    _exit(errno == EPERM && real_time_clock() < target ? 0 : 1);
}

TEST_F(Clock, ATimeBeyondWhatTheClockHoldsIsRefused)
{
    platform::SetManualTime(true);
    platform::PinWallClock(kBeforeSwitch * bigtime_t(1000000));
    const unsigned long latest = INT64_MAX / 2 / 1000000; // about 146,000 years on
    const struct {
        unsigned long seconds;
        bool taken;
    } cases[] = {
        {latest, true},
        {latest + 1, false},
        {1UL << 62, false},
        {ULONG_MAX, false},
    };
    for (const auto& c : cases) {
        platform::PinWallClock(kBeforeSwitch * bigtime_t(1000000));
        errno = 0;
        set_real_time_clock(c.seconds);
        EXPECT_EQ(errno, c.taken ? 0 : EINVAL) << c.seconds;
        EXPECT_EQ(real_time_clock(), c.taken ? c.seconds : kBeforeSwitch) << c.seconds;
    }
}

TEST_F(Clock, TheSystemBackendReportsARefusedSet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SetHostClockWithoutPrivilege(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(platform::CurrentClockBackend(), platform::ClockBackend::kSystem);
}

TEST_F(Clock, ASleeperWaitsForTheManualTimeLineAndNeverMovesIt)
{
    platform::SetManualTime(true);
    platform::PinWallClock(kBeforeSwitch * bigtime_t(1000000));
    const bigtime_t start = system_time();
    EXPECT_EQ(system_time(), start);

    // A background thread sleeping 30 s, as the boot sync does: what everybody else sees of the
    // time stays where it is until the time line is moved for it.
    std::atomic<bool> awake{false};
    std::thread sleeper([&] {
        EXPECT_EQ(snooze(30000000), B_OK);
        awake = true;
    });
    ASSERT_TRUE(platform::WaitForSleepers(1));
    EXPECT_EQ(system_time(), start);
    EXPECT_EQ(time(nullptr), kBeforeSwitch);
    platform::AdvanceTime(29999999);
    EXPECT_FALSE(awake) << "woke before its deadline";
    platform::AdvanceTime(1);
    sleeper.join();
    EXPECT_TRUE(awake);
    EXPECT_EQ(system_time(), start + 30000000) << "only the advances moved the time line";
    EXPECT_EQ(time(nullptr), kBeforeSwitch + 30);

    // A deadline already passed, or no time at all, returns at once.
    EXPECT_EQ(snooze_until(start), B_OK);
    EXPECT_EQ(snooze(0), B_OK);
    EXPECT_EQ(snooze(-5), B_OK);
    EXPECT_EQ(system_time(), start + 30000000);

    // Leaving manual mode never goes back in time, and a sleeper left then wakes in real time.
    std::thread late([] { EXPECT_EQ(snooze(1000), B_OK); });
    ASSERT_TRUE(platform::WaitForSleepers(1));
    platform::AdvanceTime(3600000000LL);
    late.join();
    bigtime_t manualEnd = system_time();
    platform::SetManualTime(false);
    EXPECT_GE(system_time(), manualEnd);
}

TEST_F(Clock, ManualTimeMakesTheWallClockMoveWithIt)
{
    // Pinned or not, a wall clock on a stopped time line stands too.
    platform::SetManualTime(true);
    EXPECT_EQ(platform::CurrentClockBackend(), platform::ClockBackend::kVirtual);
    const bigtime_t wall = real_time_clock_usecs();
    timespec host;
    clock_gettime(CLOCK_REALTIME, &host);
    EXPECT_NEAR(static_cast<double>(wall), host.tv_sec * 1e6 + host.tv_nsec / 1e3, 5e6)
        << "it starts where the host's clock stood";
    EXPECT_EQ(real_time_clock_usecs(), wall);
    platform::AdvanceTime(1500000);
    EXPECT_EQ(real_time_clock_usecs(), wall + 1500000);
    EXPECT_EQ(platform::WallClockOffset(), real_time_clock_usecs() - system_time());
}

// One notification wakes every thread that waits on the wakeup, whether it sleeps already or is
// still on its way there; the time line stands still meanwhile, so no deadline ends a wait.
TEST_F(Clock, ANotificationWakesEveryWaiter)
{
    platform::SetManualTime(true);
    std::mutex lock;
    platform::Wakeup wakeup;
    int waiting = 0;
    bool told = false;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; i++) {
        waiters.emplace_back([&, i] {
            std::unique_lock<std::mutex> hold(lock);
            waiting++;
            while (!told)
                platform::WaitUntil(hold, wakeup, i == 0 ? B_INFINITE_TIMEOUT : system_time() + 1);
            woken++;
        });
    }
    // Once all three counted themselves, each gives the lock back only inside its wait.
    while (true) {
        std::lock_guard<std::mutex> hold(lock);
        if (waiting == 3) {
            told = true;
            break;
        }
    }
    wakeup.Notify();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST_F(Clock, WaitersWakeWhenTheTimeLinePassesTheirDeadline)
{
    platform::SetManualTime(true);
    const bigtime_t deadline = system_time() + 1000000;
    std::mutex lock;
    platform::Wakeup changed;
    bool reached = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!platform::WaitUntil(hold, changed, deadline)) {
        }
        reached = true;
    });
    platform::AdvanceTime(400000);
    platform::AdvanceTime(600000);
    waiter.join();
    EXPECT_TRUE(reached);
    EXPECT_GE(system_time(), deadline);
}

// A wakeup waited on again and again (a looper's) stays known to the time line between its
// waits, so every advance past each new deadline ends that wait; wakeups that are gone (each
// sleeper's own) are no longer known to it, and the advances after them touch nothing of them.
TEST_F(Clock, EachWaitOnTheSameWakeupEndsAtItsDeadline)
{
    platform::SetManualTime(true);
    constexpr int kWaits = 50;
    std::mutex lock;
    platform::Wakeup wakeup;
    std::atomic<int> reached{0};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> hold(lock);
        const bigtime_t start = system_time();
        for (int i = 1; i <= kWaits; i++) {
            while (!platform::WaitUntil(hold, wakeup, start + i * 1000)) {
            }
            reached.store(i);
        }
    });
    for (int i = 1; i <= kWaits; i++) {
        // A sleeper of its own beside it, ended (and its wakeup gone) before the next step.
        std::thread sleeper([] { EXPECT_EQ(snooze(500), B_OK); });
        ASSERT_TRUE(platform::WaitForSleepers(1));
        platform::AdvanceTime(1000);
        sleeper.join();
        while (reached.load() < i)
            std::this_thread::yield();
        EXPECT_EQ(reached.load(), i) << "a wait ended before its deadline";
    }
    waiter.join();
    platform::AdvanceTime(1000);
}
