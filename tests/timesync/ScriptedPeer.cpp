/*
 * Plays an NTP server for the tests: a thread of its own receives requests, records them and
 * answers them with the datagrams a script lays out. Serve() takes a request in, Respond() makes
 * the replies from GoodReply(), and Send() picks their size and source socket. The test and the
 * server thread share flags and lists under one mutex. An event descriptor tells the server thread
 * that a flag changed; a condition variable tells a waiting test that a count grew.
 */
#include "ScriptedPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr auto kRequestWait = std::chrono::seconds(10);

// Gives -1 on failure, with nothing left open. Port 0 lets the kernel pick a free port. The bound
// address is also the source a receiver sees on whatever is sent from the socket.
int BoundSocket(const char* address, uint16 port)
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address, &where.sin_addr);
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

ScriptedPeer::ScriptedPeer(Script peerScript)
    : script(std::move(peerScript)), status(B_OK), server(BoundSocket("127.0.0.1", kNtpPort)),
      otherPort(BoundSocket("127.0.0.1", 0)), otherHost(BoundSocket("127.0.0.2", kNtpPort)),
      wakeEvent(eventfd(0, 0)), released(false), stopping(false)
{
    // One failed descriptor is enough to start no thread; the destructor still closes those that
    // did open.
    if (server < 0 || otherPort < 0 || otherHost < 0 || wakeEvent < 0) {
        status = B_ERROR;
        return;
    }
    thread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    // The flag is set before the wake, so the thread finds it when poll returns. Joining comes
    // before closing, because the thread uses these descriptors until it ends. Requests still held
    // get no answer.
    Wake();
    if (thread.joinable())
        thread.join();
    for (int descriptor : {server, otherPort, otherHost, wakeEvent}) {
        if (descriptor >= 0)
            close(descriptor);
    }
}

void ScriptedPeer::Wake()
{
    // The event counter adds up, so several wakes may merge into one; what to do is read from the
    // flags, not from the count.
    const uint64_t one = 1;
    if (wakeEvent >= 0)
        (void)!write(wakeEvent, &one, sizeof(one));
}

void ScriptedPeer::Release()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Stays set: requests that come later are answered at once, even with a holding script.
        released = true;
    }
    Wake();
}

bool ScriptedPeer::WaitForRequests(size_t count)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kRequestWait, [&] { return requests.size() >= count; });
}

std::vector<ScriptedPeer::Request> ScriptedPeer::Requests()
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

SntpPacket ScriptedPeer::GoodReply(const SntpPacket& request, uint32 transmitSeconds,
                                   uint32 transmitFraction)
{
    SntpPacket reply = {};
    reply.leapVersionMode = 0x1C; // leap 0, version 3, server
    reply.stratum = 2;
    reply.precision = static_cast<uint8>(-20);
    memcpy(reply.referenceId, "\x7F\x00\x00\x01", 4);
    memcpy(reply.originateTime, request.transmitTime, sizeof(reply.originateTime));
    // Network byte order, highest byte first: seconds 0xCD408152 become CD 40 81 52.
    const uint8 time[8] = {
        static_cast<uint8>(transmitSeconds >> 24),  static_cast<uint8>(transmitSeconds >> 16),
        static_cast<uint8>(transmitSeconds >> 8),   static_cast<uint8>(transmitSeconds),
        static_cast<uint8>(transmitFraction >> 24), static_cast<uint8>(transmitFraction >> 16),
        static_cast<uint8>(transmitFraction >> 8),  static_cast<uint8>(transmitFraction)};
    memcpy(reply.referenceTime, time, sizeof(time));
    memcpy(reply.receiveTime, time, sizeof(time));
    memcpy(reply.transmitTime, time, sizeof(time));
    return reply;
}

void ScriptedPeer::Serve()
{
    for (;;) {
        pollfd waits[2] = {{server, POLLIN, 0}, {wakeEvent, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        // Reading resets the counter to zero; otherwise poll would return at once on every round.
        if (waits[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wakeEvent, &count, sizeof(count));
        }
        std::vector<Pending> due;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            // Taken out under the lock but answered after it is let go, since Respond() locks the
            // same mutex.
            if (released)
                due.swap(held);
        }
        for (const Pending& pending : due)
            Respond(pending.request, pending.from);
        if ((waits[0].revents & POLLIN) == 0)
            continue;

        // Room for more than a request, so that a longer one shows in its size.
        uint8 datagram[sizeof(SntpPacket) * 2];
        // Zeroed first, so the part of the packet that a short request does not fill reads as
        // zeros.
        Pending pending = {};
        socklen_t fromSize = sizeof(pending.from);
        const ssize_t size = recvfrom(server, datagram, sizeof(datagram), 0,
                                      reinterpret_cast<sockaddr*>(&pending.from), &fromSize);
        if (size < 0)
            continue;
        memcpy(&pending.request.packet, datagram,
               std::min(static_cast<size_t>(size), sizeof(SntpPacket)));
        pending.request.size = static_cast<size_t>(size);
        pending.request.fromPort = ntohs(pending.from.sin_port);
        pending.request.arrival = system_time();
        bool hold;
        {
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(pending.request);
            // Decided under the same lock as Release() takes: the request either sees the release
            // or is in the held list before the flag is set, so it cannot be stranded.
            hold = script.hold && !released;
            if (hold)
                held.push_back(pending);
        }
        changed.notify_all();
        if (!hold)
            Respond(pending.request, pending.from);
    }
}

bool ScriptedPeer::WaitForResponses(size_t count)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kRequestWait, [&] { return responded >= count; });
}

void ScriptedPeer::Respond(const Request& request, const sockaddr_in& to)
{
    for (const Script::Datagram& junk : script.first) {
        SntpPacket reply = GoodReply(request.packet, kAheadTransmitSeconds);
        if (junk.edit)
            junk.edit(reply);
        Send(reply, junk.answer, to);
    }
    SntpPacket reply = GoodReply(request.packet, script.transmitSeconds, script.transmitFraction);
    if (script.edit)
        script.edit(reply);
    Send(reply, script.answer, to);
    {
        // Counted once per request, after its last datagram, and also when the script's answer is
        // silence.
        std::lock_guard<std::mutex> guard(lock);
        responded++;
    }
    changed.notify_all();
}

void ScriptedPeer::Send(const SntpPacket& reply, Answer answer, const sockaddr_in& to)
{
    // The spare 20 bytes stay 0xEE. With a 48-byte packet, the sizes sent are 47, 48 or 68.
    uint8 datagram[sizeof(SntpPacket) + 20];
    memset(datagram, 0xEE, sizeof(datagram));
    memcpy(datagram, &reply, sizeof(reply));
    int from = server;
    size_t size = sizeof(reply);
    switch (answer) {
    case Answer::kReply:
        break;
    case Answer::kSilence:
        return;
    case Answer::kShortReply:
        size = sizeof(reply) - 1;
        break;
    case Answer::kLongReply:
        size = sizeof(datagram);
        break;
    case Answer::kFromOtherPort:
        from = otherPort;
        break;
    case Answer::kFromOtherAddress:
        from = otherHost;
        break;
    }
    sendto(from, datagram, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}
