// One SNTP exchange. Lines go to cout with endl; the three error texts go through printf.
#include "timesync/Updater.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <OS.h>

#include "timesync/SntpPacket.h"

using std::cout;
using std::endl;

namespace {

constexpr time_t kReplyTimeoutSeconds = 2;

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

// Reads one datagram (a longer one is cut to 48 bytes). True when it came from `destination` and
// answers `request`; an unusable reply sets nothing and reports nothing.
bool ReceiveReply(int32 udpSocket, const sockaddr_in& destination, const SntpPacket& request,
                  SntpPacket& reply)
{
    sockaddr_in from = {};
    socklen_t fromSize = sizeof(from);
    const ssize_t received = recvfrom(udpSocket, &reply, sizeof(reply), 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (received < 0)
        return false;
    if (!SameEndpoint(from, fromSize, destination))
        return false;
    return CheckSntpReply(reply, static_cast<size_t>(received), request) == SntpReplyCheck::kUsable;
}

// Takes the place of "Progress 100%" when the clock refused the new time; `error` is the errno
// the refusal left.
void ReportClockNotSet(int error)
{
    if (error == EPERM)
        cout << "Can't set the clock: permission denied" << endl;
    else
        cout << "Can't set the clock: error " << error << endl;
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
        close(udpSocket);
}

bool Updater::InitCheck()
{
    return initOk;
}

void Updater::DoUpdate(const char* server)
{
    fd_set readSet;
    FD_ZERO(&readSet);
    // A descriptor beyond the set's size cannot be waited on with select; the wait then fails.
    const bool canWait = udpSocket < FD_SETSIZE;
    if (canWait)
        FD_SET(udpSocket, &readSet);
    timeval timeout = {kReplyTimeoutSeconds, 0};

    cout << "Connecting to server" << endl;
    sockaddr_in destination;
    if (!LookUpServer(server, destination)) {
        printf("Erreur at Gethostbyname()\n");
        return;
    }
    cout << "Progress 25%" << endl;

    const SntpPacket request = MakeSntpRequest(NtpSecondsOf(real_time_clock()));
    cout << "Sending Request" << endl;
    if (sendto(udpSocket, &request, sizeof(request), 0,
               reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)) < 0) {
        printf("Can't send Request to server\n");
        return;
    }
    cout << "Progress 50%" << endl;

    cout << "Waiting for Reply" << endl;
    const int ready = canWait ? select(udpSocket + 1, &readSet, NULL, NULL, &timeout) : -1;
    if (ready > 0) {
        SntpPacket reply;
        if (ReceiveReply(udpSocket, destination, request, reply)) {
            cout << "Progress 75%" << endl;
            cout << "Updating Clock" << endl;
            const uint32 seconds = ClockSecondsOf(TransmitSecondsOf(reply));
            errno = 0;
            set_real_time_clock(seconds);
            // The call reports nothing: the clock read back (a second may have passed since)
            // tells whether it took the time.
            if (real_time_clock() - seconds <= 1)
                cout << "Progress 100%" << endl;
            else
                ReportClockNotSet(errno);
        }
    } else if (ready == 0) {
        printf("Timeout, no answer from the server\n");
    }
    cout << "Done" << endl;
}
