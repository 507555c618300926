// The sync thread and its three triggers: the boot trigger, "Update Time Now" ('LvUN') and the
// periodic 'Utme'.
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <Message.h>
#include <OS.h>

#include "BootVolumeFixture.h"
#include "ClockPin.h"
#include "FramePictures.h"
#include "NetNamespace.h"
#include "ReplicantTestAccess.h"
#include "ScriptedPeer.h"
#include "StdoutCapture.h"
#include "TrayHost.h"
#include "kernel/PlatformClock.h"
#include "kernel/Threads.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr char kSyncThread[] = "VevizovOzedu";
constexpr bigtime_t kBootDelay = 30000000;

// Waits until every sync thread has ended.
void WaitForSyncs()
{
    thread_id thread;
    while ((thread = find_thread(kSyncThread)) >= 0) {
        status_t ignored;
        wait_for_thread(thread, &ignored);
    }
}

int32 DoNothing(void*)
{
    return 0;
}

// True when `action` asked for a thread: the single spawn that is told to fail is then used up,
// and a probe spawned afterwards succeeds.
bool AsksForAThread(const std::function<void()>& action)
{
    platform::FailNextSpawns(1);
    action();
    const thread_id probe = spawn_thread(DoNothing, "probe", B_NORMAL_PRIORITY, nullptr);
    platform::FailNextSpawns(0);
    if (probe < 0)
        return false;
    status_t ignored;
    wait_for_thread(probe, &ignored);
    return true;
}

void ExpectNoLeak()
{
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "something was left on the heap";
#endif
}

// The host's names of this process's threads.
std::vector<std::string> HostThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

void SendTo(LumitickReplicant& replicant, uint32 what)
{
    BMessage message(what);
    replicant.MessageReceived(&message);
}

class Sync : public BootVolumeFixture {
protected:
    void SetUp() override
    {
        BootVolumeFixture::SetUp();
        pin = std::make_unique<ClockPin>("UTC", "2020-01-01 00:00:00");
        // The test thread takes its id before anything counts spawns.
        find_thread(nullptr);
    }
    void TearDown() override
    {
        WaitForSyncs();
        platform::FailNextSpawns(0);
        pin.reset();
        BootVolumeFixture::TearDown();
    }

    void WriteUpdaterSettings(bool enabled, bool onBoot, const char* server)
    {
        UTSettings record;
        SetDefaultUTSettings(record);
        record.enabled = enabled;
        record.updateOnBoot = onBoot;
        record.updateManually = !onBoot;
        strncpy(record.serverName, server, sizeof(record.serverName) - 1);
        SaveUTSettings(record);
    }

    std::unique_ptr<ClockPin> pin;
};

TEST_F(Sync, ThreadWithoutServerTextSaysSoAndOpensNoSocket)
{
    const int lowestFree = dup(STDIN_FILENO);
    close(lowestFree);
    StdoutCapture out;
    auto* message = new BMessage('uptm');
    message->AddBool("wait", false);
    EXPECT_EQ(LumitickReplicant::thread_func(message), 0);
    EXPECT_EQ(LumitickReplicant::thread_func(nullptr), 0);
    EXPECT_EQ(out.Finish(), "error in transmitting server string\n"
                            "error in transmitting server string\n");
    const int next = dup(STDIN_FILENO);
    close(next);
    EXPECT_EQ(next, lowestFree) << "no descriptor was left open";
    ExpectNoLeak();
}

TEST_F(Sync, DefaultsStartNothingAndUpdateNowCannotResolveThePrompt)
{
    std::unique_ptr<LumitickReplicant> replicant;
    EXPECT_FALSE(AsksForAThread([&] { replicant.reset(RestoreReplicant()); }))
        << "no boot sync by default";
    ASSERT_NE(replicant, nullptr);
    EXPECT_FALSE(AsksForAThread([&] { SendTo(*replicant, 'Utme'); }))
        << "no periodic sync by default";

    // The prompt goes to the name lookup: only inside a network of the test's own.
    REQUIRE_NETWORK_NAMESPACE();
    StdoutCapture out;
    SendTo(*replicant, 'LvUN');
    WaitForSyncs();
    EXPECT_EQ(out.Finish(), "Connecting to server\nErreur at Gethostbyname()\n");
    EXPECT_EQ(real_time_clock(), 1577836800u);
}

TEST_F(Sync, PeriodicSyncNeedsTheUpdaterOnAndAnIntervalOfOneOrMore)
{
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ASSERT_NE(replicant, nullptr);
    UTSettings& record = ReplicantTestAccess(*replicant).Record();
    const struct {
        uint8 enabled;
        uint8 updateEvery;
        int32 minutes;
        bool syncs;
    } cases[] = {
        {0, 1, 60, false}, {1, 1, 0, false}, {1, 1, -5, false},
        {0, 1, 0, false},  {1, 1, 1, true},  {2, 1, 60, true}, // any nonzero byte is on
        {1, 0, 60, true}, // "Update Time every" decides only the runner
    };
    for (const auto& c : cases) {
        record.enabled = c.enabled;
        record.updateEvery = c.updateEvery;
        record.intervalMinutes = c.minutes;
        EXPECT_EQ(AsksForAThread([&] { SendTo(*replicant, 'Utme'); }), c.syncs)
            << int(c.enabled) << " " << c.minutes;
    }
}

TEST_F(Sync, AThreadThatCannotBeSpawnedLeavesNothingBehind)
{
    WriteUpdaterSettings(true, true, "127.0.0.1");
    const bigtime_t before = system_time();
    StdoutCapture out;
    platform::FailNextSpawns(2);
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ASSERT_NE(replicant, nullptr);
    SendTo(*replicant, 'LvUN');
    platform::FailNextSpawns(0);
    EXPECT_EQ(out.Finish(), "");
    // Nothing waited in the constructor: the boot delay belongs to the sync thread.
    EXPECT_EQ(system_time(), before);
    ExpectNoLeak();
}

TEST_F(Sync, BootSyncWaits30SecondsInItsOwnNamedThread)
{
    REQUIRE_NETWORK_NAMESPACE();
    WriteUpdaterSettings(true, true, "127.0.0.1");
    ScriptedPeer peer(ScriptedPeer::Script().At(NtpSecondsOf(1234567890)).Held());
    ASSERT_EQ(peer.InitCheck(), B_OK);
    const bigtime_t start = system_time();

    StdoutCapture out;
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ASSERT_NE(replicant, nullptr);
    // The constructor is back while the sync thread sleeps; the time line takes it to the end
    // of its 30 seconds, and then the exchange waits for the peer.
    ASSERT_TRUE(platform::WaitForSleepers(1));
    EXPECT_EQ(system_time(), start) << "the sleeper did not move the time";
    platform::AdvanceTime(kBootDelay);
    ASSERT_TRUE(peer.WaitForRequests(1));
    const std::vector<ScriptedPeer::Request> requests = peer.Requests();
    EXPECT_GE(requests[0].arrival, start + kBootDelay) << "sent only after the 30 seconds";

    const thread_id thread = find_thread(kSyncThread);
    ASSERT_GE(thread, 0);
    thread_info info;
    ASSERT_EQ(get_thread_info(thread, &info), B_OK);
    EXPECT_STREQ(info.name, kSyncThread);
    EXPECT_EQ(info.priority, B_NORMAL_PRIORITY);
    const std::vector<std::string> names = HostThreadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), kSyncThread), names.end())
        << "the host sees the thread's name";

    peer.Release();
    WaitForSyncs();
    EXPECT_EQ(out.Finish().substr(0, 21), "Connecting to server\n");
    EXPECT_EQ(real_time_clock(), 1234567890u);
}

TEST_F(Sync, TwoSyncsAtOnceEachUseTheirOwnSocket)
{
    REQUIRE_NETWORK_NAMESPACE();
    WriteUpdaterSettings(true, false, "127.0.0.1");
    ScriptedPeer peer(ScriptedPeer::Script().At(NtpSecondsOf(1234567890)).Held());
    ASSERT_EQ(peer.InitCheck(), B_OK);
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ASSERT_NE(replicant, nullptr);

    StdoutCapture out;
    SendTo(*replicant, 'LvUN');
    SendTo(*replicant, 'LvUN');
    // Both requests are out before either is answered.
    ASSERT_TRUE(peer.WaitForRequests(2));
    peer.Release();
    WaitForSyncs();
    const std::string text = out.Finish();

    const std::vector<ScriptedPeer::Request> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].fromPort, requests[1].fromPort);
    // The lines of the two threads may interleave; each thread printed its own success.
    auto count = [&](const std::string& line) {
        size_t found = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            found++;
        return found;
    };
    EXPECT_EQ(count("Progress 100%"), 2u) << text;
    EXPECT_EQ(count("Done"), 2u) << text;
    EXPECT_EQ(real_time_clock(), 1234567890u);
}

TEST_F(Sync, ThePeriodicRunnerSyncsEveryIntervalAndTheClockShowsTheServersTime)
{
    REQUIRE_NETWORK_NAMESPACE();
    UTSettings record;
    SetDefaultUTSettings(record);
    record.enabled = 1;
    record.updateEvery = 1;
    record.intervalMinutes = 1;
    strncpy(record.serverName, "127.0.0.1", sizeof(record.serverName) - 1);
    SaveUTSettings(record);
    // 12:34:56 UTC, to the whole second: the frame the clock then shows is kTimeFrame.
    ScriptedPeer peer(
        ScriptedPeer::Script()
            .At(NtpSecondsOf(static_cast<uint32>(ClockPin::SecondsOf("2009-03-05 12:34:56"))))
            .Edited([](SntpPacket& reply) { std::memset(reply.transmitTime + 4, 0, 4); }));
    ASSERT_EQ(peer.InitCheck(), B_OK);

    StdoutCapture out;
    TrayHost host; // attached: the tick runner and the sync runner start
    ASSERT_NE(ReplicantTestAccess(host.Replicant()).SyncRunner(), nullptr);
    constexpr int kTicksPerMinute = 60 * 20;
    host.Ticks(kTicksPerMinute - 20);
    WaitForSyncs();
    EXPECT_TRUE(peer.Requests().empty()) << "nothing before the first minute is up";

    host.Ticks(20);
    ASSERT_TRUE(peer.WaitForRequests(1)) << "the runner fired after a minute";
    WaitForSyncs();
    EXPECT_EQ(real_time_clock(), ClockPin::SecondsOf("2009-03-05 12:34:56"));
    // The next ticks show the new time, once the old figures have faded.
    host.Ticks(12);
    EXPECT_EQ(host.Picture(make_color(0, 0, 0), DBBackground), kTimeFrame);

    // And again a minute later, from the clock as the sync left it.
    host.Ticks(kTicksPerMinute - 12);
    ASSERT_TRUE(peer.WaitForRequests(2)) << "the runner fires every minute";
    WaitForSyncs();
    EXPECT_EQ(peer.Requests().size(), 2u);
    const std::string text = out.Finish();
    EXPECT_NE(text.find("Done"), std::string::npos) << text;
}

} // namespace
