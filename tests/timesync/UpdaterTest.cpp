// One SNTP exchange against a scripted peer on loopback, inside the test's network namespace.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <OS.h>

#include "ClockPin.h"
#include "NetNamespace.h"
#include "ScriptedPeer.h"
#include "StdoutCapture.h"
#include "kernel/PlatformClock.h"
#include "timesync/Updater.h"

namespace {

constexpr char kPinned[] = "2020-01-01 00:00:00";
constexpr uint32 kPinnedSeconds = 1577836800;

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

class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_NETWORK_NAMESPACE();
        pin = std::make_unique<ClockPin>("UTC", kPinned);
    }
    void TearDown() override { pin.reset(); }

    // One exchange with `server`, and everything it printed.
    static std::string Run(const char* server)
    {
        StdoutCapture out;
        Updater updater;
        EXPECT_TRUE(updater.InitCheck());
        updater.DoUpdate(server);
        return out.Finish();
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
        // Seconds 0 (with a fraction): the subtraction wraps.
        {"127.0.0.1", Answer::kReply, 0, 2085978496u},
        // A longer datagram is cut to the 48 bytes that count.
        {"127.0.0.1", Answer::kLongReply, NtpSecondsOf(1234567890), 1234567890},
    };
    for (const auto& c : cases) {
        pin->Set(kPinned);
        ScriptedPeer peer(ScriptedPeer::Script().As(c.answer).At(c.transmitSeconds));
        ASSERT_EQ(peer.InitCheck(), B_OK);

        EXPECT_EQ(Run(c.server), kSuccess) << c.server;
        EXPECT_EQ(real_time_clock(), c.clock) << c.transmitSeconds;

        // What went out: the one request, byte for byte, stamped with the pinned clock.
        const std::vector<ScriptedPeer::Request> requests = peer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].size, 48u);
        const SntpPacket expected = MakeSntpRequest(NtpSecondsOf(kPinnedSeconds));
        EXPECT_EQ(memcmp(&requests[0].packet, &expected, sizeof(expected)), 0);
    }
}

TEST_F(Exchange, NoAnswerTimesOutAndLeavesTheClock)
{
    ScriptedPeer peer(ScriptedPeer::Script().As(ScriptedPeer::Answer::kSilence));
    ASSERT_EQ(peer.InitCheck(), B_OK);
    EXPECT_EQ(Run("127.0.0.1"),
              std::string(kUpToTheWait) + "Timeout, no answer from the server\nDone\n");
    EXPECT_EQ(real_time_clock(), kPinnedSeconds);
    EXPECT_EQ(peer.Requests().size(), 1u) << "one request, no retry";
}

TEST_F(Exchange, AnUnusableReplySetsNothingAndEndsAtOnce)
{
    using Answer = ScriptedPeer::Answer;
    const struct {
        const char* what;
        Answer answer;
        void (*edit)(SntpPacket&);
    } cases[] = {
        {"47 bytes", Answer::kShortReply, NULL},
        {"from another port", Answer::kFromOtherPort, NULL},
        {"from another address", Answer::kFromOtherAddress, NULL},
        {"client mode", Answer::kReply,
         [](SntpPacket& p) {
             p.leapVersionMode = 0x1B;
         }},
        {"broadcast mode", Answer::kReply,
         [](SntpPacket& p) {
             p.leapVersionMode = 0x1D;
         }},
        {"kiss-o'-death", Answer::kReply,
         [](SntpPacket& p) {
             p.stratum = 0;
             memcpy(p.referenceId, "RATE", 4);
         }},
        {"unsynchronised", Answer::kReply,
         [](SntpPacket& p) {
             p.leapVersionMode = 0xDC;
         }},
        {"no transmit time", Answer::kReply,
         [](SntpPacket& p) {
             memset(p.transmitTime, 0, sizeof(p.transmitTime));
         }},
        {"not our request", Answer::kReply,
         [](SntpPacket& p) {
             p.originateTime[3] ^= 0x10;
         }},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer(ScriptedPeer::Script().As(c.answer).Edited(c.edit));
        ASSERT_EQ(peer.InitCheck(), B_OK);
        EXPECT_EQ(Run("127.0.0.1"), std::string(kUpToTheWait) + "Done\n") << c.what;
        EXPECT_EQ(real_time_clock(), kPinnedSeconds) << c.what;
    }
}

TEST_F(Exchange, AClockThatRefusesTheTimeIsReportedNotPassedOffAsSuccess)
{
    // The host's clock, which the namespace may not set.
    platform::ResetClock();
    ScriptedPeer peer(ScriptedPeer::Script{});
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
