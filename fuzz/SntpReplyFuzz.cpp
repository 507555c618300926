// A datagram of any length and content as the reply to the client's request, checked as the
// client checks it: received into one packet (a longer datagram cut to its size), then judged.
// The first four bytes of the input are the request's transmit seconds, so that the fuzzer can
// also find replies that answer it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "timesync/SntpPacket.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32 transmitSeconds = static_cast<uint32>(data[0]) << 24 |
                                   static_cast<uint32>(data[1]) << 16 |
                                   static_cast<uint32>(data[2]) << 8 | data[3];
    const SntpPacket request = MakeSntpRequest(transmitSeconds);
    const uint8_t* datagram = data + 4;
    const size_t length = size - 4;

    SntpPacket reply;
    memset(&reply, 0xEE, sizeof(reply));
    const size_t received = length < sizeof(reply) ? length : sizeof(reply);
    memcpy(&reply, datagram, received);

    const SntpReplyCheck check = CheckSntpReply(reply, received, request);
    if (check != SntpReplyCheck::kUsable)
        return 0;

    // A usable reply is a whole packet from a synchronised server that answers this request.
    uint8 zero[8] = {};
    if (received != sizeof(SntpPacket) || ModeOf(reply) != kModeServer || reply.stratum == 0 ||
        LeapIndicatorOf(reply) == kLeapUnsynchronised ||
        memcmp(reply.transmitTime, zero, sizeof(zero)) == 0 ||
        memcmp(reply.originateTime, request.transmitTime, sizeof(reply.originateTime)) != 0)
        abort();
    // The time it gives converts both ways.
    const uint32 seconds = TransmitSecondsOf(reply);
    if (NtpSecondsOf(ClockSecondsOf(seconds)) != seconds)
        abort();
    // With its fraction it lies within that second, or on the next one when it rounds up.
    const int64 wholeSeconds = int64(ClockSecondsOf(seconds)) * 1000000;
    const int64 microseconds = TransmitMicrosecondsOf(reply);
    if (microseconds < wholeSeconds || microseconds > wholeSeconds + 1000000)
        abort();
    return 0;
}
