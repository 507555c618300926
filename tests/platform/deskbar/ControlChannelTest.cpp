// The control socket's server: well-formed requests reach the handler, anything else gets an
// error reply and reaches nothing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "../storage/TempBootVolume.h"
#include "Prerequisite.h"
#include "deskbar/control/ControlChannel.h"
#include "kernel/PlatformClock.h"

namespace {

// Runs a control server on a socket in the temporary boot volume for each test. Its handler counts
// requests and echoes their code, so a test can tell both whether a request got through and which
// one was answered. Tests send either through SendControlRequest or as bytes they build
// themselves: Flattened makes the body, Frame puts a length before it, and SendRaw or
// ConnectStalled writes the result to the socket.
class ControlChannelTest : public TempBootVolume {
protected:
    void SetUp() override
    {
        TempBootVolume::SetUp();
        path = Host("run/control");
        // The handler captures the fixture, so the server must be gone before the fixture's
        // members are.
        server = std::make_unique<platform::ControlServer>(
            [this](const BMessage& request, BMessage* reply) {
                handled++;
                reply->what = platform::kReplyOK;
                // The code goes back as an int32, so tests compare it with a cast of their own,
                // such as 'ping' to int32.
                reply->AddInt32("echo", static_cast<int32>(request.what));
            });
        ASSERT_EQ(server->Start(path), B_OK);
    }
    void TearDown() override
    {
        // The server stops first, because its socket lies in the volume that the base class then
        // takes down.
        server.reset();
        TempBootVolume::TearDown();
    }

    // The caller owns the descriptor and closes it. A failed connect is reported but doesn't end
    // the test, so the descriptor comes back either way.
    int Connect() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte is held back, so the path stays terminated; a
        // longer path would be cut off.
        strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    }

    // Two clients that stall on a request for 'slow': one says nothing yet, one stops halfway
    // through its frame. Gives the whole frame.
    std::string ConnectStalled(int* silent, int* halfway) const
    {
        const std::string request = Flattened(BMessage('slow'));
        const std::string frame = Frame(uint32(request.size()), request);
        *silent = Connect();
        *halfway = Connect();
        // MSG_NOSIGNAL turns a connection closed by the server into a failed send, where SIGPIPE
        // would otherwise end the whole test run.
        EXPECT_EQ(send(*halfway, frame.data(), frame.size() / 2, MSG_NOSIGNAL),
                  ssize_t(frame.size() / 2));
        return frame;
    }

    // Sends raw bytes as one request and reads the reply.
    BMessage SendRaw(const std::string& bytes)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Ends the input but keeps the reading side open. A frame that promises more bytes than it
        // has then reads as cut short, and the server doesn't go on waiting for the rest.
        shutdown(fd, SHUT_WR);
        BMessage reply;
        EXPECT_EQ(platform::ReadFrame(fd, platform::kMaxReply, &reply), B_OK);
        close(fd);
        return reply;
    }

    // The length is passed apart from the body so that a test can make the two disagree. It goes
    // out as four bytes, lowest first: 5 becomes 05 00 00 00, and 258 becomes 02 01 00 00.
    static std::string Frame(uint32 length, const std::string& body)
    {
        std::string bytes;
        for (int i = 0; i < 4; i++)
            bytes += static_cast<char>((length >> (8 * i)) & 0xff);
        return bytes + body;
    }

    static std::string Flattened(const BMessage& message)
    {
        std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
        EXPECT_EQ(message.Flatten(bytes.data(), message.FlattenedSize()), B_OK);
        return bytes;
    }

    std::string path;
    std::atomic<int> handled{0};
    // Declared last, so it is destroyed before the counter that its handler uses, should TearDown
    // not have run.
    std::unique_ptr<platform::ControlServer> server;
};

TEST_F(ControlChannelTest, ARequestReachesTheHandlerAndItsReplyComesBack)
{
    BMessage request('ping');
    BMessage reply;
    ASSERT_EQ(platform::SendControlRequest(request, &reply, path), B_OK);
    EXPECT_EQ(reply.what, platform::kReplyOK);
    EXPECT_EQ(platform::ReplyStatus(reply), B_OK) << "filled in by the server";
    int32 echo = 0;
    EXPECT_EQ(reply.FindInt32("echo", &echo), B_OK);
    EXPECT_EQ(echo, static_cast<int32>('ping'));
    EXPECT_EQ(handled.load(), 1);

    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits. Only the owner may use the socket, and only the owner may
    // enter its folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Host("run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ControlChannelTest, MalformedOrOversizedRequestsGetAnErrorAndReachNothing)
{
    BMessage big('big ');
    // The data alone fills the cap, so the flattened message with its name and header is over it.
    // This frame is honest about its length, while the case before it only claims to be too long.
    big.AddData("data", B_RAW_TYPE, std::string(platform::kMaxRequest, 'x').data(),
                platform::kMaxRequest);
    const std::string small = Flattened(BMessage('ping'));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no message", Frame(5, "hello")},
        {"an empty frame", Frame(0, "")},
        {"a length over the cap", Frame(platform::kMaxRequest + 1, small)},
        {"a message over the cap", Frame(uint32(big.FlattenedSize()), Flattened(big))},
        {"a message with its end missing", Frame(uint32(small.size() + 8), small)},
    };
    for (const auto& c : cases) {
        // Each case uses a connection of its own, so one bad frame can't affect how the next is
        // read.
        const BMessage reply = SendRaw(c.bytes);
        EXPECT_EQ(reply.what, platform::kReplyError) << c.what;
        EXPECT_EQ(platform::ReplyStatus(reply), B_BAD_DATA) << c.what;
    }
    EXPECT_EQ(handled.load(), 0);
}

TEST_F(ControlChannelTest, ClientsThatStallHoldUpNobodyElseAndAreServedWhenTheyGoOn)
{
    int silent, halfway;
    const std::string frame = ConnectStalled(&silent, &halfway);

    BMessage reply;
    // Both stalled clients are still open here. A server that read one client to the end before
    // turning to the next would never answer this ping.
    ASSERT_EQ(platform::SendControlRequest(BMessage('ping'), &reply, path), B_OK);
    int32 echo = 0;
    EXPECT_EQ(reply.FindInt32("echo", &echo), B_OK);
    EXPECT_EQ(echo, static_cast<int32>('ping'));
    EXPECT_EQ(handled.load(), 1) << "the stalled ones reached nothing yet";

    // Both were kept waiting, not dropped: they go on and get their own replies.
    const struct {
        int fd;
        // The silent client still owes the whole frame, the other only what follows the half
        // already sent, so the server must have kept that half.
        std::string rest;
    } stalled[] = {{silent, frame}, {halfway, frame.substr(frame.size() / 2)}};
    for (const auto& client : stalled) {
        ASSERT_EQ(send(client.fd, client.rest.data(), client.rest.size(), MSG_NOSIGNAL),
                  ssize_t(client.rest.size()));
        BMessage answer;
        ASSERT_EQ(platform::ReadFrame(client.fd, platform::kMaxReply, &answer), B_OK);
        EXPECT_EQ(answer.FindInt32("echo", &echo), B_OK);
        EXPECT_EQ(echo, static_cast<int32>('slow'));
        close(client.fd);
    }
    // One ping and the two slow requests.
    EXPECT_EQ(handled.load(), 3);
}

TEST_F(ControlChannelTest, AStalledClientIsDroppedAfterTenSecondsOfTheTimeLine)
{
    struct ManualTime {
        // Tied to a scope, so the clock is reset even when a failed ASSERT leaves the test early.
        ManualTime() { platform::SetManualTime(true); }
        ~ManualTime() { platform::ResetClock(); }
    } manual;
    int silent, halfway;
    ConnectStalled(&silent, &halfway);
    // A request behind them is answered only once both were taken in, in order: their time
    // runs from here. Another one makes the server look at every connection again.
    auto ping = [&] {
        BMessage reply;
        ASSERT_EQ(platform::SendControlRequest(BMessage('ping'), &reply, path), B_OK);
    };
    ping();

    // One microsecond short of the limit: with ten seconds that is 9,999,999. The ping after it
    // makes the server check its connections at that moment, and it must keep both.
    platform::AdvanceTime(platform::kIoTimeoutSeconds * 1000000LL - 1);
    ping();
    char byte;
    for (int fd : {silent, halfway}) {
        // On an open connection with nothing to read, recv gives -1 and EAGAIN; on a closed one it
        // gives 0. Clearing errno first keeps an older value from passing the check.
        errno = 0;
        EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), -1) << "still connected";
        EXPECT_EQ(errno, EAGAIN);
    }

    // The time line moves on without anyone waking the server; it drops both of its own, well
    // before ten seconds of the host's clock.
    platform::AdvanceTime(1);
    for (int fd : {silent, halfway}) {
        // Five seconds of host time bound the wait, so a server that misses the deadline fails the
        // test and doesn't block it. Being under ten, the bound also rules out a drop timed by the
        // host's clock.
        struct timeval bound = {5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "closed without a reply";
        close(fd);
    }
    EXPECT_EQ(handled.load(), 2) << "only the pings reached the handler";
}

// Every slot taken by a client that says nothing: one more is still served, and the one that
// stalled longest makes room for it, also while the time line stands still.
TEST_F(ControlChannelTest, PastItsSlotsTheServerDropsTheClientThatStalledLongest)
{
    struct ManualTime {
        ManualTime() { platform::SetManualTime(true); }
        ~ManualTime() { platform::ResetClock(); }
    } manual;
    std::vector<int> silent;
    for (int i = 0; i < 32; i++)
        silent.push_back(Connect());
    // Each one made to count as heard, oldest first.
    for (int fd : silent) {
        ASSERT_EQ(send(fd, "\x10", 1, MSG_NOSIGNAL), 1);
        platform::AdvanceTime(1000);
    }
    BMessage reply;
    ASSERT_EQ(platform::SendControlRequest(BMessage('ping'), &reply, path), B_OK);
    EXPECT_EQ(handled.load(), 1);

    char byte;
    struct timeval bound = {5, 0};
    setsockopt(silent.front(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    EXPECT_EQ(recv(silent.front(), &byte, 1, 0), 0) << "the first to stall was dropped";
    for (size_t i = 1; i < silent.size(); i++) {
        errno = 0;
        EXPECT_EQ(recv(silent[i], &byte, 1, MSG_DONTWAIT), -1) << i << " is still connected";
        EXPECT_EQ(errno, EAGAIN);
    }
    for (int fd : silent)
        close(fd);
}

TEST_F(ControlChannelTest, ASecondServerOnTheSameSocketIsRefusedAStaleOneReplaced)
{
    platform::ControlServer second([](const BMessage&, BMessage*) {});
    // The fixture's server still listens on this path, so the second one must not take the socket
    // over.
    EXPECT_EQ(second.Start(path), B_NAME_IN_USE);

    server.reset();
    BMessage reply;
    EXPECT_EQ(platform::SendControlRequest(BMessage('ping'), &reply, path), B_ERROR);

    // What a desktop that was killed leaves behind: a socket file nobody listens on.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // bind creates the file and close leaves it there. The bind would fail if the file still
    // existed, so this also shows that the first server removed its socket when it went.
    ASSERT_EQ(bind(stale, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
    close(stale);
    platform::ControlServer third(
        [](const BMessage&, BMessage* answer) { answer->what = platform::kReplyOK; });
    ASSERT_EQ(third.Start(path), B_OK);
    EXPECT_EQ(platform::SendControlRequest(BMessage('ping'), &reply, path), B_OK);
    EXPECT_EQ(reply.what, platform::kReplyOK);
}

// The socket's folder is checked before its mode is set: through a link there, the mode of the
// folder it leads to would change (as root, any folder on the machine).
TEST_F(ControlChannelTest, ASocketFolderThatIsNoFolderOfOurOwnIsRefusedAndLeftAsItIs)
{
    // Differs from the fixture's own "run" folder, where its server is still listening.
    const std::string run = Host("system/run");
    const std::string elsewhere = Host("elsewhere");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a link to a folder", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), run.c_str()), 0); },
         "is a link"},
        {"a file", [&] { Write(run, "x"); }, "is no folder"},
        {"another user's folder",
         [&] {
             std::filesystem::create_directory(run);
             ASSERT_EQ(chmod(run.c_str(), 0755), 0);
             // Root's id is 0, so the folder goes to user 1; a group of -1 leaves the group as it
             // was.
             ASSERT_EQ(chown(run.c_str(), geteuid() + 1, static_cast<gid_t>(-1)), 0);
         },
         "belongs to user"},
    };
    const bool root = geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!root && std::string(c.what) == "another user's folder")
            continue; // only root can give a folder away: said at the end
        std::filesystem::remove_all(run);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directory(elsewhere);
        // Set explicitly because the umask affects the mode of a new folder. 0755 also differs
        // from the 0700 that the server gives its folder, so a change made through the link would
        // show.
        ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
        c.make();
        struct stat before;
        // lstat describes the link itself, where stat would describe the folder it leads to.
        ASSERT_EQ(lstat(run.c_str(), &before), 0);

        platform::ControlServer refused([](const BMessage&, BMessage*) {});
        std::string problem;
        EXPECT_EQ(refused.Start(run + "/desktop.socket", &problem), B_NOT_ALLOWED);
        // The message must name the folder as well as the reason, so that whoever reads it knows
        // what to put right.
        EXPECT_NE(problem.find(run), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        struct stat after;
        ASSERT_EQ(lstat(run.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        struct stat target;
        ASSERT_EQ(stat(elsewhere.c_str(), &target), 0);
        EXPECT_EQ(target.st_mode & 07777, 0755u) << "the folder a link leads to keeps its mode";
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/desktop.socket"));
    }

    // A folder of our own is made private, whatever its mode was.
    std::filesystem::remove_all(run);
    std::filesystem::create_directory(run);
    ASSERT_EQ(chmod(run.c_str(), 0755), 0);
    platform::ControlServer taken([](const BMessage&, BMessage*) {});
    ASSERT_EQ(taken.Start(run + "/desktop.socket"), B_OK);
    struct stat info;
    ASSERT_EQ(stat(run.c_str(), &info), 0);
    // The folder began as 0755, so 0700 can only come from Start. This mask also covers the set-id
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // Placed last, so that a run without root has been through all the other cases by the time it
    // gets here.
    REQUIRE_PREREQUISITE(root, "the case of another user's folder needs root to give a folder "
                               "away (run the tests as root)");
}

} // namespace
