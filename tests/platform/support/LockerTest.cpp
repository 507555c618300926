#include <Locker.h>

#include <Autolock.h>
#include <OS.h>
#include <gtest/gtest.h>
#include <thread>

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
