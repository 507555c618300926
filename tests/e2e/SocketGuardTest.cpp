// The desktop's control socket keeps strangers out and survives garbage.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <stb/stb_image.h>

#include <Message.h>

#include "Prerequisite.h"
#include "Session.h"
#include "deskbar/control/ControlChannel.h"
#include "deskbar/control/ControlRequests.h"

namespace {

// Talks to the socket without lumictl in between, so that a test can send bytes lumictl would not
// and look at the raw reply.
class ControlSocket : public Session {
protected:
    std::string SocketPath() const { return boot + "/system/run/desktop.socket"; }

    // Returns a connected descriptor that the caller closes, or -1 when the connection is refused
    // or the path cannot be reached.
    int Connect() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte less than its size is copied, so the path stays
        // null-terminated.
        strncpy(address.sun_path, SocketPath().c_str(), sizeof(address.sun_path) - 1);
        if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    std::string TrayFile() const
    {
        std::ifstream in(boot + "/home/config/settings/deskbar/tray", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ControlSocket, OnlyItsUserMayReachIt)
{
    ASSERT_TRUE(StartDesktop());
    struct stat folder, socketInfo;
    ASSERT_EQ(stat(std::filesystem::path(SocketPath()).parent_path().c_str(), &folder), 0);
    ASSERT_EQ(stat(SocketPath().c_str(), &socketInfo), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits to compare.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socketInfo.st_mode & 0777, 0600u);

    REQUIRE_PREREQUISITE(geteuid() == 0,
                         "running a client as another user needs root (run the tests as root)");
    // A client as another user. Exit 0: it could not connect; 10: it connected and was
    // refused by the server, which closed the connection at once; 1: it was served; 5: it was
    // refused but the server kept its connection.
    auto asStranger = [this] {
        // The user change happens in a forked child because it cannot be undone there; the test
        // itself stays root. The child leaves through _exit, so it runs none of the fixture's
        // teardown. Its other codes: 2, it could not change user; 3, no reply came; 4, something
        // other than a close followed the reply.
        const pid_t child = fork();
        if (child == 0) {
            // The groups go first and the user last: once setuid has given up root, the process
            // may no longer change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = Connect();
            if (fd < 0)
                _exit(0);
            BMessage count(platform::kCountItems);
            BMessage reply;
            (void)platform::WriteFrame(fd, count); // the reply counts, not the write
            if (platform::ReadFrame(fd, platform::kMaxReply, &reply) != B_OK)
                _exit(3);
            if (reply.what != platform::kReplyError ||
                platform::ReplyStatus(reply) != B_NOT_ALLOWED)
                _exit(1);
            // Refused and closed at once: it holds none of the server's slots.
            // (A reset: its request was still unread when the server closed.)
            char byte;
            // recv gives 0 when the server has closed its end; a byte, or an error other than a
            // reset, ends with 4.
            const ssize_t got = recv(fd, &byte, 1, 0);
            if (got != 0 && !(got < 0 && errno == ECONNRESET))
                _exit(4);
            // A server that had shut down only its sending side would also give 0 above, but would
            // still take this byte, which ends with 5. MSG_NOSIGNAL turns the SIGPIPE into an
            // error; the signal would kill the child before it could report 10.
            _exit(send(fd, "x", 1, MSG_NOSIGNAL) == -1 && (errno == EPIPE || errno == ECONNRESET)
                      ? 10
                      : 5);
        }
        int status = 0;
        // -1 is none of the child's codes, so a failed fork or a child killed by a signal cannot
        // pass for a result.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    };
    // Everything above the socket's folder open to all, so that only that folder stands guard.
    for (const std::string& above : {dir, boot, boot + "/system"})
        ASSERT_EQ(chmod(above.c_str(), 0755), 0) << above;
    EXPECT_EQ(asStranger(), 0) << "the folder keeps strangers out";
    // Were the folder and socket opened up by mistake, the peer check still refuses them.
    ASSERT_EQ(chmod(std::filesystem::path(SocketPath()).parent_path().c_str(), 0755), 0);
    // Connecting to a Unix socket on Linux takes write permission on it, so opening the folder
    // alone would not let the stranger in.
    ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);
    EXPECT_EQ(asStranger(), 10) << "a stranger inside is refused by its user id";
    // The desktop still serves its own user after the refusal: a failed request would give -1
    // here, not 0.
    EXPECT_EQ(ItemCount(), 0);
}

TEST_F(ControlSocket, GarbageGetsAnErrorReplyAndChangesNothing)
{
    ASSERT_TRUE(StartDesktop());
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    ASSERT_EQ(ItemCount(), 1);
    const std::string tray = TrayFile();
    ASSERT_FALSE(tray.empty());

    // A request that would really remove the clock's item. The damaged frames below are built from
    // it, so acting on one of them could show in the tray.
    BMessage remove(platform::kRemoveItem);
    remove.AddString("name", "LtReplicant");
    std::string flattened(static_cast<size_t>(remove.FlattenedSize()), '\0');
    ASSERT_EQ(remove.Flatten(flattened.data(), remove.FlattenedSize()), B_OK);
    // Puts the length in front of the body as four bytes, lowest first: 12 becomes 0c 00 00 00.
    // The length is passed separately so that a case can declare one that does not match its body.
    auto frame = [](uint32_t length, const std::string& body) {
        std::string bytes;
        for (int i = 0; i < 4; i++)
            bytes += static_cast<char>((length >> (8 * i)) & 0xff);
        return bytes + body;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a message", frame(12, "hello, world")},
        {"a message cut short",
         frame(uint32_t(flattened.size()),
               flattened.substr(0, flattened.size() / 2) +
                   std::string(flattened.size() - flattened.size() / 2, 'x'))},
        {"over the size cap", frame(platform::kMaxRequest + 1, flattened)},
        {"an empty frame", frame(0, "")},
    };
    for (const auto& c : cases) {
        const int fd = Connect();
        ASSERT_GE(fd, 0) << c.what;
        // The server may answer before it has taken everything; the reply counts, not the write.
        (void)!send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        // Ends the sending side only: the server sees the end of the input instead of waiting for
        // the bytes that the oversized frame declares but never sends, and the reply can still
        // come back.
        shutdown(fd, SHUT_WR);
        BMessage reply;
        EXPECT_EQ(platform::ReadFrame(fd, platform::kMaxReply, &reply), B_OK) << c.what;
        close(fd);
        EXPECT_EQ(reply.what, platform::kReplyError) << c.what;
        EXPECT_EQ(platform::ReplyStatus(reply), B_BAD_DATA) << c.what;
    }
    EXPECT_EQ(ItemCount(), 1);
    EXPECT_EQ(Lumictl({"has-item", "LtReplicant"}).status, 0);
    // The saved tray is compared byte for byte, so a rewrite with other contents would show even
    // though the item count is the same.
    EXPECT_EQ(TrayFile(), tray);
}

TEST_F(ControlSocket, ASnapshotComesBackInTheReplyAndTheDesktopWritesNoFile)
{
    ASSERT_TRUE(StartDesktop());
    // A path in the request, as an older client sent it, is no place the desktop writes to.
    const std::string named = dir + "/named.png";
    // The scales 1 and 4 are the ends of the accepted range; 0 and 5 lie just outside it, and -1
    // covers a negative value.
    const struct {
        int32 scale;
        bool answered;
    } cases[] = {{1, true}, {4, true}, {0, false}, {5, false}, {-1, false}};
    for (const auto& c : cases) {
        BMessage snapshot(platform::kSnapshot);
        snapshot.AddString("window", "Deskbar");
        snapshot.AddString("path", named.c_str());
        snapshot.AddInt32("scale", c.scale);
        BMessage reply;
        // B_OK here means only that a reply arrived. Whether the request was granted is in the
        // reply's own status, checked below.
        ASSERT_EQ(platform::SendControlRequest(snapshot, &reply, SocketPath()), B_OK) << c.scale;
        // FindData hands out a pointer into the reply's own data, so reply has to outlive each use
        // of png.
        const void* png = nullptr;
        ssize_t size = 0;
        const bool hasPicture = reply.FindData("png", B_RAW_TYPE, &png, &size) == B_OK;
        EXPECT_EQ(hasPicture, c.answered) << c.scale;
        EXPECT_EQ(platform::ReplyStatus(reply), c.answered ? B_OK : B_BAD_VALUE) << c.scale;
        if (!hasPicture)
            continue;
        BRect frame;
        ASSERT_EQ(reply.FindRect("frame", &frame), B_OK);
        int width = 0, height = 0, channels = 0;
        ASSERT_TRUE(stbi_info_from_memory(static_cast<const stbi_uc*>(png), int(size), &width,
                                          &height, &channels))
            << c.scale;
        // A BRect's width is right minus left, one less than the pixels it covers: a frame from 0
        // to 99 has width 99, covers 100 pixels and gives a picture 400 wide at scale 4.
        EXPECT_EQ(width, (frame.IntegerWidth() + 1) * c.scale);
        EXPECT_EQ(height, (frame.IntegerHeight() + 1) * c.scale);
    }
    EXPECT_FALSE(std::filesystem::exists(named));
}

TEST_F(ControlSocket, RequestsThatAskTooMuchOrTooLittleAreRefusedAndTheDesktopGoesOn)
{
    ASSERT_TRUE(StartDesktop());
    BMessage longText(platform::kType);
    // One byte past the limit of 4096, so the smallest text that is too long.
    longText.AddString("text", std::string(4097, 'a').c_str());
    BMessage noButtons(platform::kClick);
    noButtons.AddPoint("where", BPoint(10, 10));
    noButtons.AddInt32("buttons", 0);
    BMessage farOff(platform::kClick);
    // A huge coordinate and one that is not a number: the request is well formed, so it is
    // answered with B_OK although it hits nothing.
    farOff.AddPoint("where", BPoint(1e30f, std::numeric_limits<float>::quiet_NaN()));
    BMessage noText(platform::kType);
    // The field has the expected name but holds an int32, so a lookup of it as a string fails.
    noText.AddInt32("text", 7);
    const struct {
        const char* what;
        BMessage request;
        status_t status;
    } cases[] = {
        {"text over 4096 bytes", longText, B_BAD_VALUE},
        {"a click with no buttons", noButtons, B_BAD_VALUE},
        {"a click nowhere on the screen", farOff, B_OK},
        {"text of the wrong type", noText, B_BAD_VALUE},
        {"an unknown request", BMessage('what'), B_BAD_VALUE},
    };
    for (const auto& c : cases) {
        BMessage reply;
        ASSERT_EQ(platform::SendControlRequest(c.request, &reply, SocketPath()), B_OK) << c.what;
        EXPECT_EQ(platform::ReplyStatus(reply), c.status) << c.what;
        EXPECT_EQ(reply.what, c.status == B_OK ? platform::kReplyOK : platform::kReplyError)
            << c.what;
    }
    // Shows both that no request added an item and that the desktop still answers, since a failed
    // count would be -1.
    EXPECT_EQ(ItemCount(), 0);
}

} // namespace
