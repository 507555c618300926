// A stand-in NTP server on 127.0.0.1:123 (inside the test's network namespace) that answers every
// request as its script says, and records what it received.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <thread>
#include <vector>

#include <OS.h>

#include "timesync/SntpPacket.h"

class ScriptedPeer {
public:
    enum class Answer {
        kReply,            // a reply from 127.0.0.1:123
        kSilence,          // nothing
        kShortReply,       // the reply's first 47 bytes
        kLongReply,        // the reply and 20 bytes more, as a key id and digest would add
        kFromOtherPort,    // the reply from 127.0.0.1, another port
        kFromOtherAddress, // the reply from 127.0.0.2:123
    };

    // The time that every datagram sent ahead of the answer carries, so that a clock set from
    // one shows it: 2001-09-09 01:46:40 UTC.
    static constexpr uint32 kAheadTransmitSeconds = NtpSecondsOf(1000000000);

    struct Script {
        Answer answer = Answer::kReply;
        // The reply's transmit seconds (since 1900) and fraction (in 2^-32 seconds). Whole
        // seconds by default, so that a reply sets the clock at once.
        uint32 transmitSeconds = NtpSecondsOf(1234567890); // 2009-02-13 23:31:30 UTC
        uint32 transmitFraction = 0;
        // Applied to the well-formed reply before it goes out.
        std::function<void(SntpPacket&)> edit;
        // Replies wait for Release(); requests are still received and recorded meanwhile.
        bool hold = false;

        // Datagrams sent ahead of the answer to every request, each a well-formed reply sent or
        // edited as it says, carrying kAheadTransmitSeconds.
        struct Datagram {
            enum Answer answer;
            std::function<void(SntpPacket&)> edit;
        };
        std::vector<Datagram> first;

        Script& As(enum Answer kind)
        {
            answer = kind;
            return *this;
        }
        Script& At(uint32 seconds, uint32 fraction = 0)
        {
            transmitSeconds = seconds;
            transmitFraction = fraction;
            return *this;
        }
        Script& Edited(std::function<void(SntpPacket&)> change)
        {
            edit = std::move(change);
            return *this;
        }
        Script& Held()
        {
            hold = true;
            return *this;
        }
        // The answer comes after this datagram (and any given before).
        Script& After(enum Answer kind, std::function<void(SntpPacket&)> change = {})
        {
            first.push_back({kind, std::move(change)});
            return *this;
        }
    };

    struct Request {
        SntpPacket packet;
        size_t size;
        uint16 fromPort;   // host order
        bigtime_t arrival; // system_time() when it came
    };

    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();

    // B_OK once the sockets are bound.
    status_t InitCheck() const { return status; }
    // Lets held replies go out.
    void Release();
    // Waits, at most ten real seconds, until `count` requests have arrived. True if they have.
    bool WaitForRequests(size_t count);
    // The same until the peer has sent what it had to send for `count` requests (held ones
    // count once released).
    bool WaitForResponses(size_t count);
    std::vector<Request> Requests();

    // The reply a well-behaved server gives to `request`: leap 0, version 3, server mode,
    // stratum 2, the request's transmit time as originate time.
    static SntpPacket GoodReply(const SntpPacket& request, uint32 transmitSeconds,
                                uint32 transmitFraction = 0);

private:
    void Serve();
    void Wake();
    // What the script says for `request`: the datagrams that go first, then the answer.
    void Respond(const Request& request, const sockaddr_in& to);
    void Send(const SntpPacket& reply, Answer answer, const sockaddr_in& to);

    Script script;
    status_t status;
    int server;    // 127.0.0.1:123
    int otherPort; // 127.0.0.1, any port
    int otherHost; // 127.0.0.2:123
    int wakeEvent; // Release() and the destructor wake the thread through it

    struct Pending {
        Request request;
        sockaddr_in from;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Request> requests;
    size_t responded = 0;
    std::vector<Pending> held;
    bool released;
    bool stopping;
    std::thread thread;
};
