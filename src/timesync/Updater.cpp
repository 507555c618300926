// One SNTP exchange. Lines go to cout with endl; the three error texts go through printf and are
// flushed at once, so that whoever reads the output sees them while the desktop runs.
#include "timesync/Updater.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <OS.h>
#include <String.h>

#include "timesync/SntpPacket.h"
#include "timesync/Sockets.h"

using std::cout;
using std::endl;

namespace {

constexpr bigtime_t kSecond = 1000000; // microseconds
// From the moment the request goes out, on the platform's time line.
constexpr bigtime_t kReplyTimeout = 2 * kSecond;
// The longest one select waits before it reads the time line again: a test moves that line
// without waking the socket.
constexpr bigtime_t kTimeLineRecheck = 100000; // microseconds

// The first IPv4 address of `server` with the NTP port. getaddrinfo rather than gethostbyname,
// whose static result would be shared by syncs that run at the same time.
bool LookUpServer(const char* server, sockaddr_in& destination)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = NULL;
    if (getaddrinfo(server, NULL, &hints, &found) != 0)
        return false;
    destination = {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kNtpPort);
    destination.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool SameEndpoint(const sockaddr_in& from, socklen_t fromSize, const sockaddr_in& destination)
{
    return fromSize == sizeof(from) && from.sin_family == AF_INET &&
           from.sin_addr.s_addr == destination.sin_addr.s_addr &&
           from.sin_port == destination.sin_port;
}

// The answers refused while waiting, each kind once: said when no usable one came.
struct Refusals {
    static constexpr int kMost = 8;
    BString lines[kMost];
    int count = 0;

    void Note(const BString& line)
    {
        for (int i = 0; i < count; i++) {
            if (lines[i] == line)
                return;
        }
        if (count < kMost)
            lines[count++] = line;
    }
};

BString AddressOf(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    BString said;
    said << text << " port " << static_cast<int32>(ntohs(address.sin_port));
    return said;
}

// Reads one datagram (a longer one is cut to 48 bytes) and notes when it came. True when it came
// from `destination` and answers `request`; otherwise what was wrong goes to `refusals`.
bool ReceiveReply(int32 udpSocket, const sockaddr_in& destination, const SntpPacket& request,
                  SntpPacket& reply, bigtime_t& arrival, Refusals& refusals, int flags = 0,
                  bool* none = NULL)
{
    sockaddr_in from = {};
    socklen_t fromSize = sizeof(from);
    const ssize_t received = recvfrom(udpSocket, &reply, sizeof(reply), flags,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
    arrival = system_time();
    if (none != NULL)
        *none = received < 0;
    if (received < 0)
        return false;
    if (!SameEndpoint(from, fromSize, destination)) {
        BString line;
        line << "Refused an answer from " << AddressOf(from) << ": not the server's "
             << (from.sin_addr.s_addr == destination.sin_addr.s_addr ? "port" : "address") << " ("
             << AddressOf(destination) << ")";
        refusals.Note(line);
        return false;
    }
    const SntpReplyCheck check = CheckSntpReply(reply, static_cast<size_t>(received), request);
    if (check == SntpReplyCheck::kUsable)
        return true;
    BString line;
    line << "Refused the server's answer: "
         << DescribeSntpRefusal(check, reply, static_cast<size_t>(received));
    refusals.Note(line);
    return false;
}

enum class Wait { kAnswered, kTimedOut, kFailed };

// Waits until `deadline` on the time line for a usable answer. A datagram that fails the checks
// (junk, a spoof, a stray) is dropped and the wait goes on: only a valid answer ends it early.
Wait AwaitReply(int32 udpSocket, const sockaddr_in& destination, const SntpPacket& request,
                bigtime_t deadline, SntpPacket& reply, bigtime_t& arrival, Refusals& refusals)
{
    // A descriptor beyond the set's size cannot be waited on with select.
    if (udpSocket >= FD_SETSIZE)
        return Wait::kFailed;
    for (;;) {
        const bigtime_t left = deadline - system_time();
        if (left <= 0) {
            // What came in time but was not read yet counts among the refusals only: too late
            // to set the clock from.
            SntpPacket late;
            bigtime_t lateArrival;
            bool none = false;
            for (int i = 0; i < Refusals::kMost && !none; i++)
                ReceiveReply(udpSocket, destination, request, late, lateArrival, refusals,
                             MSG_DONTWAIT, &none);
            return Wait::kTimedOut;
        }
        const bigtime_t slice = std::min(left, kTimeLineRecheck);
        timeval timeout = {static_cast<time_t>(slice / kSecond),
                           static_cast<suseconds_t>(slice % kSecond)};
        fd_set readSet;
        FD_ZERO(&readSet);
        FD_SET(udpSocket, &readSet);
        const int ready = select(udpSocket + 1, &readSet, NULL, NULL, &timeout);
        if (ready < 0 && errno != EINTR)
            return Wait::kFailed;
        if (ready > 0 && ReceiveReply(udpSocket, destination, request, reply, arrival, refusals))
            return Wait::kAnswered;
    }
}

// The clock takes whole seconds, so it is set when the server's time reaches the next one.
// `serverTime` is the server's time (microseconds since 1970) at `arrival` on the time line.
// Returns the second set, modulo 2^32 as the clock counts.
uint32 SetClockOnTheSecond(bigtime_t serverTime, bigtime_t arrival)
{
    // Read again here: the lines printed since the arrival took time.
    const bigtime_t now = serverTime + (system_time() - arrival);
    const bigtime_t nextSecond = (now + kSecond - 1) / kSecond;
    snooze_until(arrival + nextSecond * kSecond - serverTime, B_SYSTEM_TIMEBASE);
    errno = 0;
    set_real_time_clock(static_cast<uint32>(nextSecond));
    return static_cast<uint32>(nextSecond);
}

// Whether the clock took `second`: the call reports nothing, so the clock is read back. A clock
// that refused but already showed that second passes too; it shows the right time either way.
bool ClockShows(uint32 second)
{
    const uint32 shown = static_cast<uint32>(real_time_clock());
    return shown - second <= 1;
}

// Takes the place of "Progress 100%" when the clock refused the new time; `error` is the errno
// the refusal left.
void ReportClockNotSet(int error)
{
    if (error == EPERM)
        cout << "Can't set the clock: permission denied" << endl;
    else if (error == 0)
        cout << "Can't set the clock" << endl;
    else
        cout << "Can't set the clock: " << strerror(error) << endl;
}

} // namespace

Updater::Updater()
{
    udpSocket = socket(AF_INET, SOCK_DGRAM, 0);
    initOk = udpSocket >= 0;
}

Updater::~Updater()
{
    if (initOk)
        closesocket(udpSocket);
}

bool Updater::InitCheck()
{
    return initOk;
}

void Updater::DoUpdate(const char* server)
{
    cout << "Connecting to server" << endl;
    sockaddr_in destination;
    if (!LookUpServer(server, destination)) {
        printf("Erreur at Gethostbyname()\n");
        fflush(stdout);
        return;
    }
    cout << "Progress 25%" << endl;

    const SntpPacket request =
        MakeSntpRequest(NtpSecondsOf(real_time_clock()), RandomTransmitFraction());
    cout << "Sending Request" << endl;
    // The round trip and the wait for the answer both count from here.
    const bigtime_t departure = system_time();
    if (sendto(udpSocket, &request, sizeof(request), 0,
               reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)) < 0) {
        printf("Can't send Request to server\n");
        fflush(stdout);
        return;
    }
    cout << "Progress 50%" << endl;

    cout << "Waiting for Reply" << endl;
    SntpPacket reply;
    bigtime_t arrival = 0;
    Refusals refusals;
    switch (AwaitReply(udpSocket, destination, request, departure + kReplyTimeout, reply, arrival,
                       refusals)) {
    case Wait::kAnswered: {
        // The server stamped its answer about half the round trip before it arrived.
        const bigtime_t serverTime = TransmitMicrosecondsOf(reply) + (arrival - departure) / 2;
        cout << "Progress 75%" << endl;
        cout << "Updating Clock" << endl;
        const uint32 second = SetClockOnTheSecond(serverTime, arrival);
        // The call reports nothing but may leave errno; the clock read back says whether it took.
        const int error = errno;
        if (ClockShows(second))
            cout << "Progress 100%" << endl;
        else
            ReportClockNotSet(error);
        break;
    }
    case Wait::kTimedOut:
        // An answer that came but was refused is no silence: said before the timeout.
        for (int i = 0; i < refusals.count; i++)
            printf("%s\n", refusals.lines[i].String());
        printf("Timeout, no answer from the server\n");
        fflush(stdout);
        break;
    case Wait::kFailed:
        break;
    }
    cout << "Done" << endl;
}
