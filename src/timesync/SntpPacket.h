// The 48-byte SNTP datagram: the request this client sends, the conversions between the
// platform's seconds and NTP's, and the checks a server's reply must pass before it may set a
// clock.
#pragma once

#include <cstddef>

#include <String.h>
#include <SupportDefs.h>

// Multi-byte fields are big-endian byte arrays, so the struct is the wire image: no padding, no
// alignment, no byte order of the host.
struct SntpPacket {
    uint8 leapVersionMode;   // leap indicator (bits 7-6), version (bits 5-3), mode (bits 2-0)
    uint8 stratum;           // 0 in a reply: a kiss-o'-death
    uint8 poll;              // exponent of 2, in seconds
    uint8 precision;         // signed exponent of 2, in seconds
    uint8 rootDelay[4];      // 16.16 fixed point, seconds
    uint8 rootDispersion[4]; // 16.16 fixed point, seconds
    uint8 referenceId[4];
    uint8 referenceTime[8];
    uint8 originateTime[8]; // in a reply: the transmit time of the request it answers
    uint8 receiveTime[8];
    uint8 transmitTime[8]; // seconds since 1 January 1900, then the fraction
};

static_assert(sizeof(SntpPacket) == 48);
static_assert(offsetof(SntpPacket, leapVersionMode) == 0);
static_assert(offsetof(SntpPacket, stratum) == 1);
static_assert(offsetof(SntpPacket, poll) == 2);
static_assert(offsetof(SntpPacket, precision) == 3);
static_assert(offsetof(SntpPacket, rootDelay) == 4);
static_assert(offsetof(SntpPacket, rootDispersion) == 8);
static_assert(offsetof(SntpPacket, referenceId) == 12);
static_assert(offsetof(SntpPacket, referenceTime) == 16);
static_assert(offsetof(SntpPacket, originateTime) == 24);
static_assert(offsetof(SntpPacket, receiveTime) == 32);
static_assert(offsetof(SntpPacket, transmitTime) == 40);

inline constexpr uint16 kNtpPort = 123;
// Seconds from 1 January 1900 to 1 January 1970: 25567 days.
inline constexpr uint32 kNtpEraToUnix = 2208988800u;

inline constexpr uint8 kModeClient = 3;
inline constexpr uint8 kModeServer = 4;
inline constexpr uint8 kLeapUnsynchronised = 3;

// NTP seconds of a platform time and the platform time of NTP seconds; both wrap modulo 2^32.
constexpr uint32 NtpSecondsOf(uint32 secondsSince1970)
{
    return secondsSince1970 + kNtpEraToUnix;
}
constexpr uint32 ClockSecondsOf(uint32 ntpSeconds)
{
    return ntpSeconds - kNtpEraToUnix;
}

// The request: leap indicator 3, version 3, client mode, stratum 1, poll 0, precision -6, root
// delay and dispersion 1.0, and `transmitSeconds` (since 1900) with `transmitFraction` as its
// only timestamp. A server echoes that timestamp whole as the reply's originate time, so random
// bits in the fraction (less than a second, the clock's own resolution) make a reply that no
// one off the path can forge without seeing the request.
SntpPacket MakeSntpRequest(uint32 transmitSeconds, uint32 transmitFraction = 0);
// 32 random bits for the request's fraction.
uint32 RandomTransmitFraction();

uint8 LeapIndicatorOf(const SntpPacket& packet);
uint8 VersionOf(const SntpPacket& packet);
uint8 ModeOf(const SntpPacket& packet);
// The whole seconds of the transmit timestamp.
uint32 TransmitSecondsOf(const SntpPacket& packet);
// The fraction of the transmit timestamp, in units of 2^-32 seconds.
uint32 TransmitFractionOf(const SntpPacket& packet);
// The transmit timestamp on the platform's clock, in microseconds since 1970: its seconds as
// ClockSecondsOf gives them (modulo 2^32) and its fraction rounded to the microsecond.
int64 TransmitMicrosecondsOf(const SntpPacket& packet);

enum class SntpReplyCheck {
    kUsable,
    kWrongSize,      // not exactly 48 bytes
    kNotServerMode,  // mode other than 4
    kKissOfDeath,    // stratum 0
    kUnsynchronised, // leap indicator 3: the server's own clock is not set
    kNoTransmitTime, // transmit timestamp zero
    kNotOurRequest,  // originate timestamp is not our request's transmit timestamp
};

// Whether `size` bytes received into `reply` answer `request` well enough to set a clock. The
// sender's address is checked by the caller, which knows it.
SntpReplyCheck CheckSntpReply(const SntpPacket& reply, size_t size, const SntpPacket& request);
// What was wrong with a reply that CheckSntpReply refused, for people: "kiss-o'-death RATE",
// "the server is not synchronised (leap indicator 3)" ...
BString DescribeSntpRefusal(SntpReplyCheck check, const SntpPacket& reply, size_t size);
