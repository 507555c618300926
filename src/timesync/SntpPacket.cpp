// The SNTP codec.
#include "timesync/SntpPacket.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

namespace {

// Shifts the value instead of copying its memory, so the bytes come out the same on a host of
// either byte order: 0x00010000 becomes 00 01 00 00, which is 1.0 in the 16.16 fields.
void PutBigEndian32(uint8* bytes, uint32 value)
{
    bytes[0] = static_cast<uint8>(value >> 24);
    bytes[1] = static_cast<uint8>(value >> 16);
    bytes[2] = static_cast<uint8>(value >> 8);
    bytes[3] = static_cast<uint8>(value);
}

uint32 GetBigEndian32(const uint8* bytes)
{
    // Each byte is widened before its shift: left as uint8 it would be promoted to a signed int,
    // and a first byte of 0x80 or more would not fit there after the shift by 24.
    return static_cast<uint32>(bytes[0]) << 24 | static_cast<uint32>(bytes[1]) << 16 |
           static_cast<uint32>(bytes[2]) << 8 | static_cast<uint32>(bytes[3]);
}

bool IsZero(const uint8 (&timestamp)[8])
{
    return std::all_of(std::begin(timestamp), std::end(timestamp), [](uint8 b) { return b == 0; });
}

// The parameters are references to arrays, so sizeof(a) is 8; with plain pointers it would be the
// size of a pointer.
bool SameTimestamp(const uint8 (&a)[8], const uint8 (&b)[8])
{
    return memcmp(a, b, sizeof(a)) == 0;
}

} // namespace

uint32 RandomTransmitFraction()
{
    // The device is local to the call, so syncs running in several threads share no generator
    // state.
    std::random_device random;
    return static_cast<uint32>(random());
}

SntpPacket MakeSntpRequest(uint32 transmitSeconds, uint32 transmitFraction)
{
    // Zeroes the fields not set below, so the reference id and the other three timestamps go out
    // as zero.
    SntpPacket request = {};
    // 3 << 6 | 3 << 3 | 3 is 0xC0 | 0x18 | 0x03, so the first byte on the wire is 0xDB.
    request.leapVersionMode = static_cast<uint8>(kLeapUnsynchronised << 6 | 3 << 3 | kModeClient);
    request.stratum = 1;
    request.poll = 0;
    request.precision = static_cast<uint8>(-6); // 0xFA
    PutBigEndian32(request.rootDelay, 0x00010000);
    PutBigEndian32(request.rootDispersion, 0x00010000);
    PutBigEndian32(request.transmitTime, transmitSeconds);
    PutBigEndian32(request.transmitTime + 4, transmitFraction);
    return request;
}

// This and the next two take the first byte apart: 0x1C gives leap indicator 0, version 3 and mode
// 4.
uint8 LeapIndicatorOf(const SntpPacket& packet)
{
    return packet.leapVersionMode >> 6;
}

uint8 VersionOf(const SntpPacket& packet)
{
    return (packet.leapVersionMode >> 3) & 7;
}

uint8 ModeOf(const SntpPacket& packet)
{
    return packet.leapVersionMode & 7;
}

uint32 TransmitSecondsOf(const SntpPacket& packet)
{
    return GetBigEndian32(packet.transmitTime);
}

uint32 TransmitFractionOf(const SntpPacket& packet)
{
    return GetBigEndian32(packet.transmitTime + 4);
}

int64 TransmitMicrosecondsOf(const SntpPacket& packet)
{
    constexpr uint64 kHalfUnit = 1u << 31;
    // Adding half a unit before the shift rounds to nearest: a fraction of 0x80000000 gives
    // 500000. The product stays far below 2^64. A fraction of 0xFFFFFFFF rounds up to 1000000, a
    // whole second, which the sum below carries correctly.
    const uint64 fraction = (uint64(TransmitFractionOf(packet)) * 1000000 + kHalfUnit) >> 32;
    // The subtraction wraps in 32 bits before the widening, so the restart of NTP's seconds in
    // 2036 does no harm: 0 becomes 2085978496, the matching second since 1970.
    return int64(ClockSecondsOf(TransmitSecondsOf(packet))) * 1000000 + int64(fraction);
}

SntpReplyCheck CheckSntpReply(const SntpPacket& reply, size_t size, const SntpPacket& request)
{
    // The checks a client makes of a server's answer, in RFC 4330's order.
    if (size != sizeof(SntpPacket))
        return SntpReplyCheck::kWrongSize;
    // Fields are read only once the size is known to be right; after a shorter datagram the rest
    // of `reply` was never received.
    if (ModeOf(reply) != kModeServer)
        return SntpReplyCheck::kNotServerMode;
    // Tested before the leap indicator, so a reply with stratum 0 and leap indicator 3 is reported
    // as a kiss-o'-death, with its code.
    if (reply.stratum == 0)
        return SntpReplyCheck::kKissOfDeath;
    if (LeapIndicatorOf(reply) == kLeapUnsynchronised)
        return SntpReplyCheck::kUnsynchronised;
    if (IsZero(reply.transmitTime))
        return SntpReplyCheck::kNoTransmitTime;
    // Compares all eight bytes as they were sent, so the random fraction has to match as well as
    // the seconds.
    if (!SameTimestamp(reply.originateTime, request.transmitTime))
        return SntpReplyCheck::kNotOurRequest;
    return SntpReplyCheck::kUsable;
}

// Gives an empty text for kUsable. `size` matters only for kWrongSize, the one case that reads no
// field of `reply`.
BString DescribeSntpRefusal(SntpReplyCheck check, const SntpPacket& reply, size_t size)
{
    BString text;
    switch (check) {
    case SntpReplyCheck::kUsable:
        break;
    case SntpReplyCheck::kWrongSize:
        text << static_cast<int32>(size) << " bytes, not " << static_cast<int32>(sizeof(reply));
        break;
    case SntpReplyCheck::kNotServerMode:
        text << "mode " << static_cast<int32>(ModeOf(reply)) << ", not a server's ("
             << static_cast<int32>(kModeServer) << ")";
        break;
    case SntpReplyCheck::kKissOfDeath: {
        // The code is four ASCII letters as a rule; anything else is shown as a number.
        text << "kiss-o'-death ";
        const bool printable =
            std::all_of(std::begin(reply.referenceId), std::end(reply.referenceId),
                        [](uint8 c) { return c >= 0x20 && c < 0x7f; });
        // The field has no NUL, hence the explicit length of 4. Bytes 52 41 54 45 read "RATE"; 00
        // 00 00 01 has unprintable bytes and reads "code 1".
        if (printable)
            text.Append(reinterpret_cast<const char*>(reply.referenceId), 4);
        else
            text << "code " << GetBigEndian32(reply.referenceId);
        break;
    }
    case SntpReplyCheck::kUnsynchronised:
        text << "the server is not synchronised (leap indicator 3)";
        break;
    case SntpReplyCheck::kNoTransmitTime:
        text << "it carries no transmit time";
        break;
    case SntpReplyCheck::kNotOurRequest:
        text << "it does not answer this request (its originate time is not the request's)";
        break;
    }
    return text;
}
