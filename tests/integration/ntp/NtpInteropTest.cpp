// Our client against real NTP servers on 127.0.0.1:123. Each server runs inside the test's own
// user and network namespace, where it cannot set the host's clock; our client, in the same
// namespace, sets the virtual clock to the server's time.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <Message.h>
#include <OS.h>

#include "BackgroundSync.h"
#include "ClockPin.h"
#include "NetNamespace.h"
#include "Prerequisite.h"
#include "ProcessTest.h"
#include "StdoutCapture.h"
#include "replicant/LumitickReplicant.h"
#include "timesync/SntpPacket.h"

namespace {

using namespace std::chrono_literals;

const std::string kServers = NTP_SERVERS_DIR;
// ntpsec answers as unsynchronised for about two seconds after it starts.
constexpr auto kServingBound = 20s;

constexpr char kSuccess[] = "Connecting to server\nProgress 25%\nSending Request\nProgress 50%\n"
                            "Waiting for Reply\nProgress 75%\nUpdating Clock\nProgress 100%\n"
                            "Done\n";

// The time line moves by this much at a time while a sync waits for its whole second.
constexpr bigtime_t kWaitStep = 1000; // microseconds

int64 HostMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// One answer of the server to a request like the client's, if one came within 250 ms.
bool Ask(SntpPacket& reply, SntpReplyCheck& check)
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
        return false;
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(kNtpPort);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const SntpPacket request =
        MakeSntpRequest(NtpSecondsOf(static_cast<uint32>(HostMicroseconds() / 1000000)));
    bool answered = false;
    if (sendto(descriptor, &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&server),
               sizeof(server)) == sizeof(request)) {
        pollfd wait = {descriptor, POLLIN, 0};
        if (poll(&wait, 1, 250) == 1) {
            const ssize_t size = recv(descriptor, &reply, sizeof(reply), 0);
            if (size >= 0) {
                check = CheckSntpReply(reply, static_cast<size_t>(size), request);
                answered = true;
            }
        }
    }
    close(descriptor);
    return answered;
}

std::string Describe(const SntpPacket& reply)
{
    char text[160];
    snprintf(text, sizeof(text),
             "leap %d, version %d, mode %d, stratum %d, reference id %02X%02X%02X%02X",
             LeapIndicatorOf(reply), VersionOf(reply), ModeOf(reply), reply.stratum,
             reply.referenceId[0], reply.referenceId[1], reply.referenceId[2],
             reply.referenceId[3]);
    return text;
}

class RealServer : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        REQUIRE_NETWORK_NAMESPACE();
    }

    std::string Program(const char* package, const char* name)
    {
        return kServers + "/" + package + "/usr/sbin/" + name;
    }

    void WriteFile(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + "/" + name) << text;
    }

    std::string Log()
    {
        std::ifstream in(dir + "/server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void StartServer(const std::vector<std::string>& command)
    {
        ChildOptions options;
        options.outputFile = dir + "/server.log";
        server = &Start(command, options);
    }

    // Asks until an answer passes the reply checks, within a bound, and tells what the server
    // answered first and last.
    void WaitUntilServing(const char* name)
    {
        const auto deadline = std::chrono::steady_clock::now() + kServingBound;
        std::string first;
        SntpPacket reply = {};
        SntpReplyCheck check = SntpReplyCheck::kWrongSize;
        while (std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(server->Running()) << name << " stopped:\n" << Log();
            if (Ask(reply, check)) {
                if (first.empty())
                    first = Describe(reply);
                if (check == SntpReplyCheck::kUsable)
                    break;
            }
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_EQ(check, SntpReplyCheck::kUsable) << name << " never served:\n" << Log();
        std::cout << name << " answered first: " << first << "\n"
                  << name << " answered when serving: " << Describe(reply) << std::endl;
        RecordProperty("first_answer", first);
        RecordProperty("serving_answer", Describe(reply));
    }

    // A whole sync (the thread's entry) sets the virtual clock, pinned far in the past, to the
    // server's transmit time with its fraction. The time line stands still but for the wait to
    // the server's next whole second, so the clock less what the time line moved shows that time.
    void ExpectSyncSetsTheClock(const char* serverName)
    {
        ClockPin pin("UTC", "2009-03-05 21:47:08");
        auto* request = new BMessage('uptm');
        request->AddString("server", serverName);
        request->AddBool("wait", false);

        const bigtime_t start = system_time();
        const int64 before = HostMicroseconds();
        BackgroundSync sync([request] { LumitickReplicant::thread_func(request); });
        EXPECT_TRUE(sync.WaitForOutput("Updating Clock\n")) << Log();
        EXPECT_TRUE(sync.AdvanceUntilDone(kWaitStep, 1000000));
        const std::string text = sync.Finish();
        const int64 after = HostMicroseconds();

        EXPECT_EQ(text, kSuccess) << Log();
        const int64 transmitted = real_time_clock_usecs() - (system_time() - start);
        // Set a step late at most, where the step is what woke it.
        EXPECT_GE(transmitted, before - kWaitStep);
        EXPECT_LE(transmitted, after);
    }

    ChildProcess* server = nullptr;
};

TEST_F(RealServer, ChronySetsTheClock)
{
    const std::string chronyd = Program("chrony", "chronyd");
    REQUIRE_PREREQUISITE(access(chronyd.c_str(), X_OK) == 0,
                         chronyd << " is missing: `./dev test` unpacks it (fetch_ntp_servers)");
    // A local reference at stratum 10 serves at once; no command socket, nothing outside `dir`.
    WriteFile("chrony.conf", "local stratum 10\n"
                             "allow 127.0.0.0/8\n"
                             "bindaddress 127.0.0.1\n"
                             "bindcmdaddress /\n"
                             "cmdport 0\n"
                             "pidfile " +
                                 dir + "/chronyd.pid\n");
    StartServer({chronyd, "-x", "-d", "-u", "root", "-f", dir + "/chrony.conf"});
    WaitUntilServing("chrony");
    if (HasFatalFailure())
        return;
    ExpectSyncSetsTheClock("127.0.0.1");
}

TEST_F(RealServer, NtpsecSetsTheClockOnceSynchronised)
{
    const std::string ntpd = Program("ntpsec", "ntpd");
    REQUIRE_PREREQUISITE(access(ntpd.c_str(), X_OK) == 0,
                         ntpd << " is missing: `./dev test` unpacks it (fetch_ntp_servers)");
    // Orphan mode at stratum 10 makes the server its own reference after a second.
    WriteFile("ntp.conf", "tos orphan 10 orphanwait 1\n"
                          "restrict default\n"
                          "restrict 127.0.0.1\n");
    StartServer({ntpd, "-n", "-c", dir + "/ntp.conf"});
    WaitUntilServing("ntpsec");
    if (HasFatalFailure())
        return;
    ExpectSyncSetsTheClock("localhost");
}

} // namespace
