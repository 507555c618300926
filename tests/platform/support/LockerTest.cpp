#include <Locker.h>

#include <Autolock.h>
#include <OS.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {
// The outcome of trying the lock from another thread without waiting.
status_t TryFromOtherThread(BLocker& locker)
{
    status_t result = B_ERROR;
    std::thread([&] {
        result = locker.LockWithTimeout(0);
        if (result == B_OK)
            locker.Unlock();
    }).join();
    return result;
}
} // namespace

TEST(Locker, IsRecursiveAndOwnedByOneThread)
{
    BLocker locker("test lock");
    EXPECT_STREQ(locker.Name(), "test lock");
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    EXPECT_EQ(locker.CountLocks(), 2);
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), find_thread(nullptr));
    EXPECT_EQ(TryFromOtherThread(locker), B_TIMED_OUT);

    locker.Unlock();
    EXPECT_EQ(TryFromOtherThread(locker), B_TIMED_OUT);
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), B_ERROR);
    EXPECT_EQ(TryFromOtherThread(locker), B_OK);
}

TEST(Locker, UnlockByAnotherThreadIsIgnored)
{
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    std::thread([&] {
        locker.Unlock();
        EXPECT_FALSE(locker.IsLocked());
    }).join();
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_EQ(locker.CountLocks(), 1);
    locker.Unlock();
}

TEST(Locker, AutolockHoldsForItsScope)
{
    BLocker locker;
    {
        BAutolock hold(locker);
        EXPECT_TRUE(hold.IsLocked());
        EXPECT_TRUE(locker.IsLocked());
        hold.Unlock();
        EXPECT_FALSE(locker.IsLocked());
    }
    {
        BAutolock hold(&locker);
        EXPECT_TRUE(locker.IsLocked());
    }
    EXPECT_FALSE(locker.IsLocked());
    BAutolock none(static_cast<BLocker*>(nullptr));
    EXPECT_FALSE(none.IsLocked());
}

// The thread that a lock is handed over to may delete it at once: the thread that gave it up
// touches nothing of it once a waiter can have it. (ThreadSanitizer sees a wakeup of the waiter
// that comes after the handover as a race with the deletion.)
TEST(Locker, TheThreadItIsHandedOverToMayDeleteIt)
{
    auto* locker = new BLocker("handed over");
    ASSERT_TRUE(locker->Lock());
    std::thread taker([locker] {
        EXPECT_TRUE(locker->Lock());
        locker->Unlock();
        delete locker;
    });
    while (locker->CountLockRequests() < 2)
        std::this_thread::yield();
    locker->Unlock();
    taker.join();
}

// Threads that find the lock taken wait in the kernel and are woken as it is given back: with
// many of them, each holding it nested and in turn, every increment under it stays whole.
TEST(Locker, ContendedHoldersExcludeEachOther)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    BLocker locker("contended");
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; i++) {
                ASSERT_TRUE(locker.Lock());
                ASSERT_TRUE(locker.Lock());
                const long seen = counter;
                if (i % 64 == 0)
                    std::this_thread::yield(); // let the others find it taken
                counter = seen + 1;
                locker.Unlock();
                EXPECT_TRUE(locker.IsLocked());
                locker.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.CountLockRequests(), 0);
}

// A wait with a time limit ends without the lock while another thread keeps it, and gets it
// once that thread gives it back within the limit.
TEST(Locker, TimedWaitEndsOrGetsTheLockWhenGivenBack)
{
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    std::thread([&] { EXPECT_EQ(locker.LockWithTimeout(20000), B_TIMED_OUT); }).join();

    std::thread taker([&] {
        EXPECT_EQ(locker.LockWithTimeout(60 * 1000000LL), B_OK);
        EXPECT_TRUE(locker.IsLocked());
        locker.Unlock();
    });
    while (locker.CountLockRequests() < 2)
        std::this_thread::yield();
    locker.Unlock();
    taker.join();
    EXPECT_EQ(TryFromOtherThread(locker), B_OK);
}
