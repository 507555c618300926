/*
 * Spawns threads, resumes or waits for them, and checks their states, ids and exit values. The
 * tests hand RecordAndReturn a Probe on their own stack, which the new thread fills in, so a wait
 * must come before the probe is read or goes out of scope.
 */
#include <OS.h>

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>

#include "kernel/Threads.h"

namespace {

struct Probe {
    std::atomic<bool> ran{false};
    thread_id seenId = 0;
    char hostName[32] = {};
};

int32 RecordAndReturn(void* data)
{
    Probe* probe = static_cast<Probe*>(data);
    probe->seenId = find_thread(nullptr);
    pthread_getname_np(pthread_self(), probe->hostName, sizeof(probe->hostName));
    // Stored last: whoever sees ran as true also sees seenId and hostName, which are not atomic.
    probe->ran = true;
    return 1234;
}

} // namespace

TEST(Thread, RunsOnlyOnceResumedAndCarriesItsName)
{
    Probe probe;
    thread_id thread =
        spawn_thread(RecordAndReturn, "a rather long thread name", B_NORMAL_PRIORITY, &probe);
    ASSERT_GT(thread, 0);

    thread_info info;
    ASSERT_EQ(get_thread_info(thread, &info), B_OK);
    EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
    EXPECT_STREQ(info.name, "a rather long thread name");
    EXPECT_EQ(find_thread("a rather long thread name"), thread);
    EXPECT_FALSE(probe.ran);

    ASSERT_EQ(resume_thread(thread), B_OK);
    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 1234);
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.seenId, thread);
    // The host keeps 15 bytes of the name.
    EXPECT_STREQ(probe.hostName, "a rather long t");

    // The first wait used the id up, so the thread is now unknown rather than in a wrong state.
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
}

TEST(Thread, WaitingResumesASuspendedThreadAndIdsAreNeverReused)
{
    Probe first, second;
    thread_id a = spawn_thread(RecordAndReturn, "first", B_LOW_PRIORITY, &first);
    thread_id b = spawn_thread(RecordAndReturn, "second", B_DISPLAY_PRIORITY, &second);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    EXPECT_EQ(resume_thread(b), B_OK);
    // Whether b still runs or has already returned, its id stays known until someone waits for it.
    EXPECT_EQ(resume_thread(b), B_BAD_THREAD_STATE);
    // Nothing resumed a, so the wait has to start it or it would block for good.
    EXPECT_EQ(wait_for_thread(a, nullptr), B_OK);
    EXPECT_EQ(wait_for_thread(b, nullptr), B_OK);
    EXPECT_TRUE(first.ran && second.ran);

    Probe third;
    thread_id c = spawn_thread(RecordAndReturn, "third", B_NORMAL_PRIORITY, &third);
    // Both earlier threads are gone by now, yet their ids do not come back.
    EXPECT_GT(c, b);
    EXPECT_EQ(wait_for_thread(c, nullptr), B_OK);
    // The test's own thread was not spawned here but still has an id, the same at each call.
    EXPECT_NE(find_thread(nullptr), a);
    EXPECT_EQ(find_thread(nullptr), find_thread(nullptr));
}

TEST(Thread, SpawnFailuresCanBeForced)
{
    platform::FailNextSpawns(2);
    Probe probe;
    EXPECT_EQ(spawn_thread(RecordAndReturn, "x", B_NORMAL_PRIORITY, &probe), B_NO_MORE_THREADS);
    EXPECT_EQ(spawn_thread(RecordAndReturn, "x", B_NORMAL_PRIORITY, &probe), B_NO_MORE_THREADS);
    // The two forced failures are used up, so the third spawn works.
    thread_id thread = spawn_thread(RecordAndReturn, "x", B_NORMAL_PRIORITY, &probe);
    ASSERT_GT(thread, 0);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_EQ(spawn_thread(nullptr, "x", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}
