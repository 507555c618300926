/*
 * Exchanges messages between processes of one user over a local stream socket, one request and one
 * reply per connection. Each message travels as a frame, a four-byte length followed by the
 * flattened bytes, and both sides use the same two frame functions. A client connects, writes its
 * request and reads the answer. The server's single thread accepts a connection, checks the peer's
 * user, runs the handler and writes what it filled in. The thread starts only once the socket
 * listens, and it is woken through a pipe and joined before the descriptors close.
 */
#include "deskbar/ControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "storage/BootVolume.h"

namespace platform {

namespace {

// How long one side waits for the other within a request; a peer that stalls is dropped.
constexpr int kIoTimeoutSeconds = 10;

// send() may take only part of the data, so this loops until all of it is handed over.
// MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE that would end the
// process.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed before all the bytes came; an expired timeout arrives here as
        // a negative result.
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void SetTimeouts(int fd)
{
    struct timeval timeout = {kIoTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

// The path must fit with its terminating NUL: where sun_path has 108 bytes, 107 characters are the
// longest accepted.
bool FillAddress(const std::string& path, struct sockaddr_un* address)
{
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path))
        return false;
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void ErrorReply(BMessage* reply, status_t status, const char* text)
{
    // Old fields go first: adding to an existing "status" would append a second item, and readers
    // would still find the first.
    reply->MakeEmpty();
    reply->what = kReplyError;
    reply->AddInt32("status", status);
    reply->AddString("error", text);
}

} // namespace

std::string ControlSocketPath()
{
    return BootVolumeRoot() + "/system/run/desktop.socket";
}

// The length goes out lowest byte first and does not count its own four bytes: 300 (0x012C) is
// sent as 2C 01 00 00.
status_t WriteFrame(int fd, const BMessage& message)
{
    const ssize_t size = message.FlattenedSize();
    if (size <= 0)
        return B_BAD_VALUE;
    std::vector<char> frame(4 + static_cast<size_t>(size));
    for (int i = 0; i < 4; i++)
        frame[static_cast<size_t>(i)] =
            static_cast<char>((static_cast<uint32>(size) >> (8 * i)) & 0xff);
    const status_t status = message.Flatten(frame.data() + 4, size);
    if (status != B_OK)
        return status;
    return WriteAll(fd, frame.data(), frame.size()) ? B_OK : B_IO_ERROR;
}

status_t ReadFrame(int fd, uint32 cap, BMessage* message)
{
    char prefix[4];
    if (!ReadAll(fd, prefix, sizeof(prefix)))
        return B_IO_ERROR;
    uint32 length = 0;
    // The cast through uint8 stops a signed char from being sign-extended: byte 0xC8 must add 200,
    // not set all the higher bits.
    for (int i = 0; i < 4; i++)
        length |= static_cast<uint32>(static_cast<uint8>(prefix[i])) << (8 * i);
    // Checked before the body is allocated, so a prefix cannot claim more memory than cap.
    if (length == 0 || length > cap)
        return B_BAD_DATA;
    std::vector<char> body(length);
    if (!ReadAll(fd, body.data(), body.size()))
        return B_IO_ERROR;
    return message->Unflatten(body.data(), static_cast<ssize_t>(length)) == B_OK ? B_OK
                                                                                 : B_BAD_DATA;
}

// B_OK says only that a well-formed reply arrived; whether the request succeeded stands in the
// reply, for ReplyStatus() to read. An empty socketPath selects the default one.
status_t SendControlRequest(const BMessage& request, BMessage* reply, const std::string& socketPath)
{
    if (reply == NULL)
        return B_BAD_VALUE;
    struct sockaddr_un address;
    if (!FillAddress(socketPath.empty() ? ControlSocketPath() : socketPath, &address))
        return B_NAME_TOO_LONG;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return B_ERROR;
    SetTimeouts(fd);
    status_t status = B_ERROR;
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0) {
        // A refused request may be answered before all of it was taken: read the reply anyway.
        const status_t written = WriteFrame(fd, request);
        status = ReadFrame(fd, kMaxReply, reply);
        // When both directions failed, the earlier write error is the one reported; a reply that
        // did arrive outweighs a failed write.
        if (status != B_OK && written != B_OK)
            status = written;
    }
    close(fd);
    return status;
}

status_t ReplyStatus(const BMessage& reply)
{
    int32 status;
    return reply.FindInt32("status", &status) == B_OK ? status : B_BAD_REPLY;
}

ControlServer::ControlServer(Handler handler) : fHandler(std::move(handler)) {}

ControlServer::~ControlServer()
{
    Stop();
}

status_t ControlServer::Start(const std::string& socketPath)
{
    struct sockaddr_un address;
    if (!FillAddress(socketPath, &address))
        return B_NAME_TOO_LONG;
    const std::filesystem::path folder = std::filesystem::path(socketPath).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder is the first gate: only its owner may enter it, whatever the socket's mode.
    struct stat info;
    // lstat() does not follow links, so a link in the folder's place fails the directory test even
    // when it leads to a folder.
    if (error || chmod(folder.c_str(), 0700) != 0 || lstat(folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return B_PERMISSION_DENIED;

    // A socket that nobody answers on is a leftover of a desktop that did not stop cleanly.
    BMessage probe(kCountItems);
    BMessage ignored;
    // Any readable reply, even an error, proves that a server is running there.
    if (SendControlRequest(probe, &ignored, socketPath) == B_OK)
        return B_NAME_IN_USE;
    // bind() fails on a path that already exists, even if nobody listens on it.
    unlink(socketPath.c_str());

    fListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fListener < 0)
        return B_ERROR;
    // Created with 0600 from the start: no moment in which others could connect.
    const mode_t oldMask = umask(0177);
    const int bound =
        bind(fListener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address));
    // The mask belongs to the whole process, so it is changed only around bind(); 0777 without
    // 0177 leaves 0600.
    umask(oldMask);
    if (bound != 0 || chmod(socketPath.c_str(), 0600) != 0 || listen(fListener, 8) != 0 ||
        pipe2(fWake, O_CLOEXEC) != 0) {
        close(fListener);
        fListener = -1;
        return B_ERROR;
    }
    fPath = socketPath;
    // Started last, because Serve() reads the listener and the pipe without a lock.
    fThread = std::thread([this] { Serve(); });
    return B_OK;
}

// Does nothing when no thread runs, so the destructor may follow an explicit call. A request in
// progress is finished first. The handler must not call this, since it runs on the thread being
// joined.
void ControlServer::Stop()
{
    if (!fThread.joinable())
        return;
    const char wake = 1;
    if (write(fWake[1], &wake, 1) < 0) {
        // The pipe cannot be full with one byte; nothing else to do.
    }
    // Joined before closing, as the thread may still be polling these descriptors.
    fThread.join();
    close(fListener);
    close(fWake[0]);
    close(fWake[1]);
    fListener = fWake[0] = fWake[1] = -1;
    unlink(fPath.c_str());
}

void ControlServer::Serve()
{
    for (;;) {
        struct pollfd fds[2] = {{fListener, POLLIN, 0}, {fWake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before accepting, so a stop takes precedence over connections still queued.
        if (fds[1].revents != 0)
            return;
        const int connection = accept4(fListener, NULL, NULL, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        SetTimeouts(connection);
        ServeConnection(connection);
        close(connection);
    }
}

void ControlServer::ServeConnection(int connection)
{
    BMessage reply;
    struct ucred peer;
    socklen_t peerSize = sizeof(peer);
    // The kernel recorded these credentials when the peer connected; the peer does not supply them
    // in its request.
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
        peer.uid != geteuid()) {
        Refuse(connection, B_NOT_ALLOWED, "this desktop belongs to another user");
        return;
    }
    BMessage request;
    // A request that is cut short is answered too, in case its sender still listens.
    if (ReadFrame(connection, kMaxRequest, &request) != B_OK) {
        Refuse(connection, B_BAD_DATA, "the request is not a message of at most 64 KiB");
        return;
    }
    fHandler(request, &reply);
    // A handler that set no status gets one derived from its code: B_ERROR for kReplyError,
    // otherwise B_OK.
    if (ReplyStatus(reply) == B_BAD_REPLY)
        reply.AddInt32("status", reply.what == kReplyError ? B_ERROR : B_OK);
    WriteFrame(connection, reply);
}

void ControlServer::Refuse(int connection, status_t status, const char* text)
{
    BMessage reply;
    ErrorReply(&reply, status, text);
    WriteFrame(connection, reply);
    // What the sender still has on its way is read and dropped (up to a bound, within the
    // timeouts): a socket closed with unread data would reset the connection, and the sender
    // would lose the reply.
    shutdown(connection, SHUT_WR);
    char sink[4096];
    // Ends when the sender closes, an error or timeout occurs, or twice the largest request has
    // been read.
    for (size_t drained = 0; drained < 2 * size_t(kMaxRequest);) {
        const ssize_t got = recv(connection, sink, sizeof(sink), 0);
        if (got <= 0)
            break;
        drained += size_t(got);
    }
}

} // namespace platform
