// One SNTP exchange against a scripted peer on loopback, inside the test's network namespace.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <OS.h>

#include "BackgroundSync.h"
#include "ClockPin.h"
#include "NetNamespace.h"
#include "ScriptedPeer.h"
#include "StdoutCapture.h"
#include "kernel/PlatformClock.h"
#include "timesync/Updater.h"

namespace {

constexpr char kPinned[] = "2020-01-01 00:00:00";
constexpr uint32 kPinnedSeconds = 1577836800;
constexpr bigtime_t kReplyTimeout = 2000000; // microseconds
// The pinned clock after the time line ran out a reply's timeout: it moved on, untouched.
constexpr uint32 kPinnedAfterTheWait = kPinnedSeconds + 2;

constexpr char kSuccess[] = "Connecting to server\n"
                            "Progress 25%\n"
                            "Sending Request\n"
                            "Progress 50%\n"
                            "Waiting for Reply\n"
                            "Progress 75%\n"
                            "Updating Clock\n"
                            "Progress 100%\n"
                            "Done\n";
constexpr char kUpToTheWait[] = "Connecting to server\n"
                                "Progress 25%\n"
                                "Sending Request\n"
                                "Progress 50%\n"
                                "Waiting for Reply\n";
constexpr char kTimedOut[] = "Timeout, no answer from the server\nDone\n";

class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_NETWORK_NAMESPACE();
        pin = std::make_unique<ClockPin>("UTC", kPinned);
    }
    void TearDown() override { pin.reset(); }

    // One exchange with `server` while the time line stands still, and what it had written to
    // standard output when it ended, without flushing for it: every line must reach its reader
    // at once, not when the desktop quits. An exchange that still waits is a failure, ended by
    // running out its timeout.
    static std::string Run(const char* server)
    {
        const std::unique_ptr<BackgroundSync> sync = Start(server);
        if (!sync->WaitForEnd()) {
            ADD_FAILURE() << "the exchange with " << server << " still waits";
            platform::AdvanceTime(kReplyTimeout);
        }
        return sync->Finish();
    }

    // One exchange in a thread of its own, while the test moves the time line.
    static std::unique_ptr<BackgroundSync> Start(const char* server)
    {
        return std::make_unique<BackgroundSync>([server] {
            Updater updater;
            EXPECT_TRUE(updater.InitCheck());
            updater.DoUpdate(server);
        });
    }

    std::unique_ptr<ClockPin> pin;
};

TEST_F(Exchange, AUsableReplySetsTheClockFromItsTransmitSeconds)
{
    using Answer = ScriptedPeer::Answer;
    const struct {
        const char* server;
        Answer answer;
        uint32 transmitSeconds;
        uint32 clock;
    } cases[] = {
        {"127.0.0.1", Answer::kReply, NtpSecondsOf(1234567890), 1234567890},
        {"localhost", Answer::kReply, 2208988800u, 0}, // 1 January 1970
        // Seconds 0: the subtraction wraps.
        {"127.0.0.1", Answer::kReply, 0, 2085978496u},
        // A longer datagram is cut to the 48 bytes that count.
        {"127.0.0.1", Answer::kLongReply, NtpSecondsOf(1234567890), 1234567890},
    };
    for (const auto& c : cases) {
        pin->Set(kPinned);
        // The least fraction, which rounds to no microsecond (a transmit time of 0 would be no
        // answer at all).
        ScriptedPeer peer(ScriptedPeer::Script().As(c.answer).At(c.transmitSeconds, 1));
        ASSERT_EQ(peer.InitCheck(), B_OK);

        EXPECT_EQ(Run(c.server), kSuccess) << c.server;
        EXPECT_EQ(real_time_clock(), c.clock) << c.transmitSeconds;

        // What went out: the one request, byte for byte, stamped with the pinned clock.
        const std::vector<ScriptedPeer::Request> requests = peer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].size, 48u);
        // (Its fraction is random: what ties the reply to it.)
        const SntpPacket expected =
            MakeSntpRequest(NtpSecondsOf(kPinnedSeconds), TransmitFractionOf(requests[0].packet));
        EXPECT_EQ(memcmp(&requests[0].packet, &expected, sizeof(expected)), 0);
    }
}

TEST_F(Exchange, NoAnswerTimesOutAndLeavesTheClock)
{
    ScriptedPeer peer(ScriptedPeer::Script().As(ScriptedPeer::Answer::kSilence));
    ASSERT_EQ(peer.InitCheck(), B_OK);
    const std::unique_ptr<BackgroundSync> sync = Start("127.0.0.1");
    ASSERT_TRUE(peer.WaitForRequests(1));
    platform::AdvanceTime(kReplyTimeout);
    EXPECT_EQ(sync->Finish(), std::string(kUpToTheWait) + kTimedOut);
    EXPECT_EQ(real_time_clock(), kPinnedAfterTheWait);
    EXPECT_EQ(peer.Requests().size(), 1u) << "one request, no retry";
}

TEST_F(Exchange, AnAnswerCountsUntilTwoSecondsAfterTheRequest)
{
    const struct {
        bigtime_t late; // after the request went out
        bool counts;
    } cases[] = {{kReplyTimeout - 2, true}, {kReplyTimeout, false}};
    for (const auto& c : cases) {
        pin->Set(kPinned);
        ScriptedPeer peer(ScriptedPeer::Script().At(NtpSecondsOf(1234567890)).Held());
        ASSERT_EQ(peer.InitCheck(), B_OK);
        const std::unique_ptr<BackgroundSync> sync = Start("127.0.0.1");
        ASSERT_TRUE(peer.WaitForRequests(1));
        platform::AdvanceTime(c.late);
        if (c.counts) {
            peer.Release();
            // Half the round trip puts the server 1 microsecond before its next second.
            ASSERT_TRUE(sync->WaitForOutput("Updating Clock\n"));
            platform::AdvanceTime(1);
        }
        const std::string output = sync->Finish();
        EXPECT_EQ(output, c.counts ? std::string(kSuccess) : std::string(kUpToTheWait) + kTimedOut)
            << c.late;
        EXPECT_EQ(real_time_clock(), c.counts ? 1234567891u : kPinnedAfterTheWait) << c.late;
    }
}

TEST_F(Exchange, TheClockIsSetOnTheNextWholeSecondOfTheServersTime)
{
    // The server's time when its answer arrives is its transmit time plus half the round trip;
    // the clock, which takes whole seconds, is set when that time reaches the next one.
    const struct {
        uint32 transmitSeconds;
        uint32 fraction;     // 2^-32 seconds
        bigtime_t roundTrip; // microseconds
        uint32 second;       // set, after
        bigtime_t wait;      // microseconds from the arrival
    } cases[] = {
        {NtpSecondsOf(1234567890), 0x80000000, 40000, 1234567891, 480000}, // .5 + .02
        {NtpSecondsOf(1234567890), 0xFC000000, 40000, 1234567892, 995625}, // .984375 + .02
        {NtpSecondsOf(1234567890), 0x40000000, 1500000, 1234567891, 0},    // .25 + .75
        {NtpSecondsOf(1234567890), 0, 0, 1234567890, 0},                   // on the second
        {NtpSecondsOf(1234567890), 0xFFFFFFFF, 0, 1234567891, 0},          // rounds up to it
        {NtpSecondsOf(4294967295u), 0x80000000, 0, 0, 500000},             // wraps to 1970
    };
    for (const auto& c : cases) {
        pin->Set(kPinned);
        ScriptedPeer peer(ScriptedPeer::Script().At(c.transmitSeconds, c.fraction).Held());
        ASSERT_EQ(peer.InitCheck(), B_OK);
        const std::unique_ptr<BackgroundSync> sync = Start("127.0.0.1");
        ASSERT_TRUE(peer.WaitForRequests(1));
        const bigtime_t departure = peer.Requests()[0].arrival;
        platform::AdvanceTime(c.roundTrip);
        peer.Release();
        ASSERT_TRUE(sync->WaitForOutput("Updating Clock\n"));
        platform::AdvanceTime(c.wait);
        EXPECT_EQ(sync->Finish(), kSuccess);

        // The clock showed `second` exactly when the time line reached the arrival plus the wait,
        // and runs on from there.
        const bigtime_t setAt = departure + c.roundTrip + c.wait;
        EXPECT_EQ(real_time_clock_usecs() - system_time(), int64(c.second) * 1000000 - setAt)
            << c.fraction << " " << c.roundTrip;
    }
}

TEST_F(Exchange, AnUnusableDatagramIsDroppedAndTheWaitGoesOn)
{
    using Answer = ScriptedPeer::Answer;
    const struct {
        const char* what;
        Answer answer;
        void (*edit)(SntpPacket&);
        // What the exchange says of it when nothing usable follows.
        const char* said;
    } cases[] = {
        {"47 bytes", Answer::kShortReply, nullptr,
         "Refused the server's answer: 47 bytes, not 48\n"},
        {"from another port", Answer::kFromOtherPort, nullptr,
         "Refused an answer from 127.0.0.1 port "},
        {"from another address", Answer::kFromOtherAddress, nullptr,
         "Refused an answer from 127.0.0.2 port 123: not the server's address (127.0.0.1 port "
         "123)\n"},
        {"client mode", Answer::kReply, [](SntpPacket& p) { p.leapVersionMode = 0x1B; },
         "Refused the server's answer: mode 3, not a server's (4)\n"},
        {"broadcast mode", Answer::kReply, [](SntpPacket& p) { p.leapVersionMode = 0x1D; },
         "Refused the server's answer: mode 5, not a server's (4)\n"},
        {"kiss-o'-death", Answer::kReply,
         [](SntpPacket& p) {
             p.stratum = 0;
             memcpy(p.referenceId, "RATE", 4);
         },
         "Refused the server's answer: kiss-o'-death RATE\n"},
        {"unsynchronised", Answer::kReply, [](SntpPacket& p) { p.leapVersionMode = 0xDC; },
         "Refused the server's answer: the server is not synchronised (leap indicator 3)\n"},
        {"no transmit time", Answer::kReply,
         [](SntpPacket& p) { memset(p.transmitTime, 0, sizeof(p.transmitTime)); },
         "Refused the server's answer: it carries no transmit time\n"},
        {"not our request", Answer::kReply, [](SntpPacket& p) { p.originateTime[3] ^= 0x10; },
         "Refused the server's answer: it does not answer this request (its originate time is "
         "not the request's)\n"},
        // Forged by someone who knows the second the request went out, but not its fraction.
        {"the right second only", Answer::kReply,
         [](SntpPacket& p) { memset(p.originateTime + 4, 0, 4); },
         "Refused the server's answer: it does not answer this request (its originate time is "
         "not the request's)\n"},
    };
    for (const auto& c : cases) {
        // The answer right behind it is the one that counts.
        pin->Set(kPinned);
        {
            ScriptedPeer peer(ScriptedPeer::Script().After(c.answer, c.edit));
            ASSERT_EQ(peer.InitCheck(), B_OK);
            EXPECT_EQ(Run("127.0.0.1"), kSuccess) << c.what;
            EXPECT_EQ(real_time_clock(), 1234567890u) << c.what;
        }
        // With nothing behind it, the wait runs out, and what was wrong is said before that.
        pin->Set(kPinned);
        ScriptedPeer peer(ScriptedPeer::Script().After(c.answer, c.edit).As(Answer::kSilence));
        ASSERT_EQ(peer.InitCheck(), B_OK);
        const std::unique_ptr<BackgroundSync> sync = Start("127.0.0.1");
        ASSERT_TRUE(peer.WaitForResponses(1)) << "the refused datagram is on its way";
        platform::AdvanceTime(kReplyTimeout);
        const std::string said = sync->Finish();
        const std::string before = kUpToTheWait, after = kTimedOut;
        ASSERT_GT(said.size(), before.size() + after.size()) << c.what << ": " << said;
        EXPECT_EQ(said.substr(0, before.size()), before) << c.what;
        EXPECT_EQ(said.substr(said.size() - after.size()), after) << c.what;
        const std::string refusal =
            said.substr(before.size(), said.size() - before.size() - after.size());
        EXPECT_EQ(refusal.substr(0, strlen(c.said)), c.said) << c.what;
        EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
        EXPECT_EQ(real_time_clock(), kPinnedAfterTheWait) << c.what;
    }
}

// Every request carries a fraction of its own: what no one off the path can know.
TEST_F(Exchange, EachRequestCarriesRandomBitsInItsFraction)
{
    std::set<uint32> fractions;
    for (int i = 0; i < 4; i++) {
        pin->Set(kPinned);
        ScriptedPeer peer{ScriptedPeer::Script()};
        ASSERT_EQ(peer.InitCheck(), B_OK);
        EXPECT_EQ(Run("127.0.0.1"), kSuccess);
        const std::vector<ScriptedPeer::Request> requests = peer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(TransmitSecondsOf(requests[0].packet), NtpSecondsOf(kPinnedSeconds));
        fractions.insert(TransmitFractionOf(requests[0].packet));
    }
    EXPECT_EQ(fractions.size(), 4u);
}

TEST_F(Exchange, OnlyTheFirstUsableAnswerCounts)
{
    // A spoof from another port, the server's answer, then a second answer with another time:
    // the wait ended with the first answer, the second is never read.
    ScriptedPeer peer(ScriptedPeer::Script()
                          .After(ScriptedPeer::Answer::kFromOtherPort)
                          .After(ScriptedPeer::Answer::kReply)
                          .At(NtpSecondsOf(1234567890)));
    ASSERT_EQ(peer.InitCheck(), B_OK);
    EXPECT_EQ(Run("127.0.0.1"), kSuccess);
    EXPECT_EQ(real_time_clock(), ClockSecondsOf(ScriptedPeer::kAheadTransmitSeconds));
}

TEST_F(Exchange, AClockThatRefusesTheTimeIsReportedNotPassedOffAsSuccess)
{
    // The host's clock, which the namespace may not set, on the real time line (a manual one
    // would make the clock virtual); the answer comes a millisecond before the server's next
    // whole second, so the sync sets it without waiting long.
    platform::ResetClock();
    ScriptedPeer peer(ScriptedPeer::Script{}.At(NtpSecondsOf(1234567890), 0xFFBE76C9u));
    ASSERT_EQ(peer.InitCheck(), B_OK);
    EXPECT_EQ(Run("127.0.0.1"), std::string(kUpToTheWait) +
                                    "Progress 75%\n"
                                    "Updating Clock\n"
                                    "Can't set the clock: permission denied\n"
                                    "Done\n");
    EXPECT_GT(real_time_clock(), kPinnedSeconds) << "the host clock kept its own time";
}

TEST_F(Exchange, ANameThatDoesNotResolveEndsWithoutDone)
{
    ScriptedPeer peer(ScriptedPeer::Script{});
    ASSERT_EQ(peer.InitCheck(), B_OK);
    for (const char* server : {"Enter a local NTP Server", "", "no-such-host.invalid"}) {
        EXPECT_EQ(Run(server), "Connecting to server\nErreur at Gethostbyname()\n") << server;
    }
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_EQ(real_time_clock(), kPinnedSeconds);
}

TEST_F(Exchange, ARequestThatCannotBeSentEndsWithoutDone)
{
    // The namespace has loopback only: no route leads to a documentation address.
    EXPECT_EQ(Run("192.0.2.1"), "Connecting to server\n"
                                "Progress 25%\n"
                                "Sending Request\n"
                                "Can't send Request to server\n");
}

TEST(UpdaterSocket, IsOpenedByTheConstructorAndClosedByTheDestructor)
{
    // A new descriptor is the lowest free one, so the updater's socket takes this number.
    const int expected = dup(STDIN_FILENO);
    ASSERT_GE(expected, 0);
    close(expected);

    auto* updater = new Updater;
    EXPECT_TRUE(updater->InitCheck());
    EXPECT_NE(fcntl(expected, F_GETFD), -1);
    delete updater;
    errno = 0;
    EXPECT_EQ(fcntl(expected, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
