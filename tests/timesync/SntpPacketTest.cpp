// The SNTP request, the time conversions and the checks of a reply.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "timesync/SntpPacket.h"

namespace {

std::string Bytes(const SntpPacket& packet)
{
    // The explicit length keeps zero bytes, which would otherwise end the string.
    return std::string(reinterpret_cast<const char*>(&packet), sizeof(packet));
}

// A reply as a well-behaved server sends it to `request`.
SntpPacket GoodReply(const SntpPacket& request)
{
    SntpPacket reply = {};
    reply.leapVersionMode = 0x1C; // leap 0, version 3, server
    reply.stratum = 2;
    memcpy(reply.originateTime, request.transmitTime, sizeof(reply.originateTime));
    // Seconds 0xBF454890 and a fraction of one half. The fraction is not zero, so a test can clear
    // the seconds alone and still have a transmit time.
    const uint8 transmit[8] = {0xBF, 0x45, 0x48, 0x90, 0x80, 0, 0, 0};
    memcpy(reply.transmitTime, transmit, sizeof(transmit));
    return reply;
}

TEST(SntpRequest, IsTheFixedHeaderAndTheTransmitSeconds)
{
    // The length is given because the literal holds zero bytes. The first byte, 0xDB, is 11 011
    // 011 in bits: leap 3, version 3, mode 3. The parts add up to 12 + 28 + 4 + 4 = 48 bytes, the
    // whole packet.
    std::string expected("\xDB\x01\x00\xFA\x00\x01\x00\x00\x00\x01\x00\x00", 12);
    expected += std::string(28, '\0');
    // 1000000000 + 2208988800 = 3208988800, which is 0xBF454880, high byte first. The four zero
    // bytes after it are the fraction.
    expected += "\xBF\x45\x48\x80";
    expected += std::string(4, '\0');
    EXPECT_EQ(Bytes(MakeSntpRequest(NtpSecondsOf(1000000000))), expected);

    // Four different bytes, so that a wrong byte order would show in the seconds read back.
    const SntpPacket request = MakeSntpRequest(0x01020304);
    EXPECT_EQ(LeapIndicatorOf(request), 3);
    EXPECT_EQ(VersionOf(request), 3);
    EXPECT_EQ(ModeOf(request), kModeClient);
    EXPECT_EQ(TransmitSecondsOf(request), 0x01020304u);
}

// The two clocks differ by 2208988800 seconds, added or subtracted in 32 bits. For example,
// 2085978496 + 2208988800 is exactly 2^32 and becomes 0, while 4294967295 wraps to 2208988799.
// Each pair is checked in both directions.
TEST(SntpTime, ConversionsWrapModulo2To32)
{
    const struct {
        uint32 clock;
        uint32 ntp;
    } cases[] = {
        {1000000000u, 3208988800u}, {0u, 2208988800u}, // 1 January 1970
        {2085978496u, 0u},                             // 7 February 2036, 06:28:16: NTP's era wraps
        {4294967295u, 2208988799u},                    // the platform's last second
        {2085978495u, 4294967295u},                    // the era's last second
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NtpSecondsOf(c.clock), c.ntp) << c.clock;
        EXPECT_EQ(ClockSecondsOf(c.ntp), c.clock) << c.ntp;
    }
}

// The fraction counts units of 2^-32 second, so microseconds are fraction * 1000000 / 2^32,
// rounded to the nearest. 0x80000000 gives 500000, and 0x863 (2147) gives 0.4999, which becomes 0.
// 0xFFFFFFFF rounds up to 1000000 and has to carry into the seconds.
TEST(SntpTime, TheTransmitTimeKeepsItsFractionToTheMicrosecond)
{
    const struct {
        uint32 seconds; // since 1900
        uint32 fraction;
        int64 microseconds; // since 1970
    } cases[] = {
        {NtpSecondsOf(1000000000), 0, 1000000000000000},
        {NtpSecondsOf(1000000000), 0x80000000, 1000000000500000},
        {NtpSecondsOf(1000000000), 0x0000431C, 1000000000000004}, // 4.0000 us
        {NtpSecondsOf(1000000000), 0x00000863, 1000000000000000}, // 0.4999 us rounds down
        {NtpSecondsOf(1000000000), 0x00000864, 1000000000000001}, // 0.5001 us rounds up
        {NtpSecondsOf(1000000000), 0xFFFFFFFF, 1000000001000000}, // rounds into the next second
        {0, 0x40000000, 2085978496250000},                        // the seconds wrap as ever
    };
    for (const auto& c : cases) {
        SntpPacket packet = {};
        // Writes both values high byte first, as they travel in the packet, so the readers below
        // are tested against bytes laid out independently of them.
        const uint8 stamp[8] = {uint8(c.seconds >> 24),  uint8(c.seconds >> 16),
                                uint8(c.seconds >> 8),   uint8(c.seconds),
                                uint8(c.fraction >> 24), uint8(c.fraction >> 16),
                                uint8(c.fraction >> 8),  uint8(c.fraction)};
        memcpy(packet.transmitTime, stamp, sizeof(stamp));
        EXPECT_EQ(TransmitFractionOf(packet), c.fraction);
        EXPECT_EQ(TransmitMicrosecondsOf(packet), c.microseconds) << std::hex << c.fraction;
    }
}

// The edits to the first byte follow its bit layout of leap, version and mode: 0x24 is 00 100 100
// (version 4, server), 0x5C is 01 011 100 (leap 1), 0x1B ends in mode 3, 0x19 in mode 1 and 0x1D
// in mode 5. 0xDC is 11 011 100, a server reply with leap 3.
TEST(SntpReply, EachCheckRejectsWhatItNames)
{
    // The request's seconds are not zero, so an originate time of zero cannot match it by chance.
    const SntpPacket request = MakeSntpRequest(NtpSecondsOf(1000000000));
    const struct {
        const char* what;
        void (*edit)(SntpPacket&);
        SntpReplyCheck expected;
    } cases[] = {
        {"well formed", [](SntpPacket&) {}, SntpReplyCheck::kUsable},
        {"version 4", [](SntpPacket& p) { p.leapVersionMode = 0x24; }, SntpReplyCheck::kUsable},
        {"leap 1 (a second to insert)", [](SntpPacket& p) { p.leapVersionMode = 0x5C; },
         SntpReplyCheck::kUsable},
        {"seconds 0 with a fraction (the era's wrap)",
         [](SntpPacket& p) { memset(p.transmitTime, 0, 4); }, SntpReplyCheck::kUsable},
        {"client mode", [](SntpPacket& p) { p.leapVersionMode = 0x1B; },
         SntpReplyCheck::kNotServerMode},
        {"symmetric active mode", [](SntpPacket& p) { p.leapVersionMode = 0x19; },
         SntpReplyCheck::kNotServerMode},
        {"broadcast mode", [](SntpPacket& p) { p.leapVersionMode = 0x1D; },
         SntpReplyCheck::kNotServerMode},
        {"stratum 0", [](SntpPacket& p) { p.stratum = 0; }, SntpReplyCheck::kKissOfDeath},
        {"leap 3", [](SntpPacket& p) { p.leapVersionMode = 0xDC; },
         SntpReplyCheck::kUnsynchronised},
        {"transmit zero", [](SntpPacket& p) { memset(p.transmitTime, 0, 8); },
         SntpReplyCheck::kNoTransmitTime},
        {"originate zero", [](SntpPacket& p) { memset(p.originateTime, 0, 8); },
         SntpReplyCheck::kNotOurRequest},
        {"originate one fraction bit off", [](SntpPacket& p) { p.originateTime[7] ^= 1; },
         SntpReplyCheck::kNotOurRequest},
    };
    for (const auto& c : cases) {
        // A fresh reply for each case, so that a rejection comes from that case's edit alone.
        SntpPacket reply = GoodReply(request);
        c.edit(reply);
        EXPECT_EQ(CheckSntpReply(reply, sizeof(reply), request), c.expected) << c.what;
    }
}

TEST(SntpReply, OnlyExactly48BytesCount)
{
    const SntpPacket request = MakeSntpRequest(1);
    const SntpPacket reply = GoodReply(request);
    // The packet itself is well formed, so the size argument is the sole ground for rejection,
    // even at 47, one byte short.
    for (size_t size : {0, 1, 40, 44, 47})
        EXPECT_EQ(CheckSntpReply(reply, size, request), SntpReplyCheck::kWrongSize) << size;
    // The request's time is 1 and the reply's is decades later, yet it counts as usable: the check
    // does not compare the two times.
    EXPECT_EQ(CheckSntpReply(reply, 48, request), SntpReplyCheck::kUsable);
    EXPECT_EQ(TransmitSecondsOf(reply), 0xBF454890u);
}

} // namespace
