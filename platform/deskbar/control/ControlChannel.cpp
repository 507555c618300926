#include "deskbar/control/ControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <OS.h>

#include "storage/BootVolume.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

// How long a client waits for the desktop: longer than the desktop gives a client, since a
// snapshot takes the desktop a while to compose.
constexpr int kClientTimeoutSeconds = 60;
// Connections served at once; one more makes room by dropping the one that has waited longest
// for its peer.
constexpr size_t kMaxConnections = 32;
constexpr int kBacklog = 16;

// A connection's deadline is on the platform's time line, which a test (or a simulated run) moves
// without waking poll: a wait lasts this long at most before it reads the time line again.
constexpr bigtime_t kTimeLineRecheck = 100000; // microseconds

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

void SetTimeouts(int fd, int seconds)
{
    struct timeval timeout = {seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

bool FillAddress(const std::string& path, struct sockaddr_un* address)
{
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path))
        return false;
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The socket's folder is the first gate: only its owner may enter it, whatever the socket's
// mode. It is made if missing and looked at without following links before its mode is set:
// the mode of whatever a link there leads to would change otherwise (as root, any folder's).
// In the boot volume the way to it is walked by the kernel from the volume's root, so that a
// link above it ("system") cannot lead it out either. Anything but a folder of this user's own
// is refused, with the reason in `problem`. A descriptor of the folder goes to `folderFd`.
status_t TakeFolder(const std::filesystem::path& folder, std::string* problem, int* folderFd)
{
    auto refuse = [&](status_t status, const std::string& why) {
        if (problem != NULL)
            *problem = "the socket's folder " + folder.string() + " " + why;
        return status;
    };
    auto failed = [&](const char* what, int hostError) {
        const status_t status = StatusFromErrno(hostError);
        return refuse(status, std::string(what) + ": " + DescribeStatus(status));
    };
    const std::string root = BootVolumeRoot();
    const std::string parent = folder.parent_path().string();
    int above;
    if (parent == root || parent.compare(0, root.size() + 1, root + "/") == 0) {
        const std::string bootPath = "/boot" + parent.substr(root.size());
        const status_t status = MakeBootFolder(bootPath.c_str(), 0755, &above);
        if (status == B_NOT_ALLOWED)
            return refuse(status, "has a link on its way that leads out of the boot volume");
        if (status != B_OK)
            return refuse(status, "cannot be made: " + DescribeStatus(status));
    } else {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        above = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (above < 0)
            return failed("cannot be made", errno);
    }
    const std::string name = folder.filename().string();
    auto done = [&](status_t status) {
        close(above);
        return status;
    };
    if (mkdirat(above, name.c_str(), 0700) != 0 && errno != EEXIST)
        return done(failed("cannot be made", errno));
    struct stat seen;
    if (fstatat(above, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return done(failed("cannot be looked at", errno));
    if (S_ISLNK(seen.st_mode))
        return done(refuse(B_NOT_ALLOWED, "is a link; it must be a folder of this user's own"));
    if (!S_ISDIR(seen.st_mode))
        return done(refuse(B_NOT_ALLOWED, "is no folder; it must be a folder of this user's own"));
    if (seen.st_uid != geteuid())
        return done(refuse(B_NOT_ALLOWED, "belongs to user " + std::to_string(seen.st_uid) +
                                              ", not to this one (" + std::to_string(geteuid()) +
                                              ")"));
    // The mode is set on what was looked at, not on whatever has the name by now.
    const int fd = openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return done(failed("cannot be opened", errno));
    close(above);
    struct stat opened;
    const bool same =
        fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino;
    const bool made = same && fchmod(fd, 0700) == 0;
    const int madeError = errno;
    if (!same || !made) {
        close(fd);
        return !same ? refuse(B_NOT_ALLOWED, "was replaced while it was looked at")
                     : failed("cannot be made private", madeError);
    }
    *folderFd = fd;
    return B_OK;
}

void ErrorReply(BMessage* reply, status_t status, const char* text)
{
    reply->MakeEmpty();
    reply->what = kReplyError;
    reply->AddInt32("status", status);
    reply->AddString("error", text);
}

} // namespace

size_t FrameReader::Feed(const char* data, size_t size)
{
    size_t taken = 0;
    while (!fHaveLength && !fBad && taken < size) {
        fPrefix[fPrefixHave++] = data[taken++];
        if (fPrefixHave < sizeof(fPrefix))
            continue;
        for (int i = 0; i < 4; i++)
            fLength |= static_cast<uint32>(static_cast<uint8>(fPrefix[i])) << (8 * i);
        fHaveLength = true;
        fBad = fLength == 0 || fLength > fCap;
    }
    if (fHaveLength && !fBad) {
        const size_t part = std::min(size - taken, fLength - fBody.size());
        fBody.append(data + taken, part);
        taken += part;
    }
    return taken;
}

size_t FrameReader::Wanted() const
{
    if (fBad)
        return 0;
    if (!fHaveLength)
        return sizeof(fPrefix) - fPrefixHave;
    return fLength - fBody.size();
}

status_t FrameReader::Message(BMessage* message) const
{
    if (!Complete())
        return B_BAD_DATA;
    return message->Unflatten(fBody.data(), static_cast<ssize_t>(fBody.size())) == B_OK
               ? B_OK
               : B_BAD_DATA;
}

std::string ControlSocketPath()
{
    return BootVolumeRoot() + "/system/run/desktop.socket";
}

status_t FlattenFrame(const BMessage& message, std::string* frame)
{
    const ssize_t size = message.FlattenedSize();
    if (size <= 0)
        return B_BAD_VALUE;
    frame->assign(4 + static_cast<size_t>(size), '\0');
    for (int i = 0; i < 4; i++)
        (*frame)[static_cast<size_t>(i)] =
            static_cast<char>((static_cast<uint32>(size) >> (8 * i)) & 0xff);
    return message.Flatten(frame->data() + 4, size);
}

status_t WriteFrame(int fd, const BMessage& message)
{
    std::string frame;
    const status_t status = FlattenFrame(message, &frame);
    if (status != B_OK)
        return status;
    return WriteAll(fd, frame.data(), frame.size()) ? B_OK : B_IO_ERROR;
}

status_t ReadFrame(int fd, uint32 cap, BMessage* message)
{
    FrameReader frame(cap);
    std::vector<char> buffer(64 * 1024);
    while (!frame.Complete() && !frame.Bad()) {
        // Never past the frame: what follows it belongs to the next reader.
        const ssize_t got = recv(fd, buffer.data(), std::min(buffer.size(), frame.Wanted()), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return B_IO_ERROR;
        frame.Feed(buffer.data(), static_cast<size_t>(got));
    }
    return frame.Message(message);
}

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
    SetTimeouts(fd, kClientTimeoutSeconds);
    status_t status = B_ERROR;
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0) {
        // A refused request may be answered before all of it was taken: read the reply anyway.
        const status_t written = WriteFrame(fd, request);
        status = ReadFrame(fd, kMaxReply, reply);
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

void AnswerFrame(const FrameReader& frame, const ControlHandler& handler, BMessage* reply)
{
    BMessage request;
    if (frame.Message(&request) != B_OK) {
        ErrorReply(reply, B_BAD_DATA, "the request is not a message of at most 64 KiB");
        return;
    }
    reply->MakeEmpty();
    handler(request, reply);
    if (ReplyStatus(*reply) == B_BAD_REPLY)
        reply->AddInt32("status", reply->what == kReplyError ? B_ERROR : B_OK);
    const ssize_t size = reply->FlattenedSize();
    if (size <= 0 || static_cast<size_t>(size) > kMaxReply)
        ErrorReply(reply, B_NO_MEMORY, "the reply would be too large");
}

// One client: its request coming in, then its reply going out, then (for a refused request)
// whatever it still sends, read and dropped until it closes.
struct ControlServer::Connection {
    enum Phase { kReading, kReplying, kDraining };

    int fd = -1;
    Phase phase = kReading;
    FrameReader frame{kMaxRequest};
    std::string out;
    size_t sent = 0;
    bool drainAfterReply = false;
    size_t drained = 0;
    bigtime_t deadline = 0; // on the time line
    bigtime_t heard = 0;    // when it last moved, on the time line

    // An error reply. A socket closed with unread data would reset the connection and the
    // sender could lose the reply, so what it still has on its way is taken first.
    void Refuse(status_t status, const char* text, bool drain)
    {
        BMessage reply;
        ErrorReply(&reply, status, text);
        Reply(reply, drain);
    }

    void Reply(const BMessage& reply, bool drain)
    {
        FlattenFrame(reply, &out);
        sent = 0;
        drainAfterReply = drain;
        phase = kReplying;
    }
};

ControlServer::ControlServer(Handler handler) : fHandler(std::move(handler)) {}

ControlServer::~ControlServer()
{
    Stop();
}

status_t ControlServer::Lock(const std::string& socketPath, std::string* problem)
{
    if (fLock >= 0)
        return B_OK;
    struct sockaddr_un address;
    if (!FillAddress(socketPath, &address)) {
        if (problem != NULL)
            *problem = "the socket's path " + socketPath + " is longer than the " +
                       std::to_string(sizeof(address.sun_path) - 1) +
                       " bytes a socket's name may have";
        return B_NAME_TOO_LONG;
    }
    int folder = -1;
    const status_t taken =
        TakeFolder(std::filesystem::path(socketPath).parent_path(), problem, &folder);
    if (taken != B_OK)
        return taken;
    // Held for the server's whole life: whoever holds it owns the socket beside it.
    const std::string lockName = std::filesystem::path(socketPath).filename().string() + ".lock";
    const int lock =
        openat(folder, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int lockError = errno;
    close(folder);
    if (lock < 0) {
        const status_t status = StatusFromErrno(lockError);
        if (problem != NULL)
            *problem = "the lock " + std::filesystem::path(socketPath).parent_path().string() +
                       "/" + lockName + " cannot be opened: " + DescribeStatus(status);
        return status;
    }
    int locked;
    do
        locked = flock(lock, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        close(lock);
        if (error == EWOULDBLOCK)
            return B_NAME_IN_USE;
        const status_t status = StatusFromErrno(error);
        if (problem != NULL)
            *problem = "the lock " + std::filesystem::path(socketPath).parent_path().string() +
                       "/" + lockName + " cannot be taken: " + DescribeStatus(status);
        return status;
    }
    fLock = lock;
    fLockedPath = socketPath;
    return B_OK;
}

status_t ControlServer::Start(const std::string& socketPath, std::string* problem)
{
    if (fLock >= 0 && fLockedPath != socketPath)
        return B_BAD_VALUE;
    const status_t locked = Lock(socketPath, problem);
    if (locked != B_OK)
        return locked;
    struct sockaddr_un address;
    FillAddress(socketPath, &address);

    // With the lock held, a socket there is a leftover of a desktop that did not stop cleanly.
    unlink(socketPath.c_str());

    fListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fListener < 0)
        return B_ERROR;
    // Made 0600 right after binding; until then the folder (0700, ours) keeps others out. No
    // umask change: that would be the whole process's, with other threads creating files.
    const int bound =
        bind(fListener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address));
    if (bound != 0 || chmod(socketPath.c_str(), 0600) != 0 || listen(fListener, kBacklog) != 0 ||
        pipe2(fWake, O_CLOEXEC) != 0) {
        const int error = errno;
        if (bound == 0)
            unlink(socketPath.c_str());
        close(fListener);
        fListener = -1;
        if (problem != NULL)
            *problem = "the socket " + socketPath +
                       " cannot be made: " + DescribeStatus(StatusFromErrno(error));
        return B_ERROR;
    }
    fPath = socketPath;
    fThread = std::thread([this] { Serve(); });
    return B_OK;
}

void ControlServer::Stop()
{
    if (fThread.joinable()) {
        const char wake = 1;
        if (write(fWake[1], &wake, 1) < 0) {
            // The pipe cannot be full with one byte; nothing else to do.
        }
        fThread.join();
        close(fListener);
        close(fWake[0]);
        close(fWake[1]);
        fListener = fWake[0] = fWake[1] = -1;
        unlink(fPath.c_str());
    }
    // Given up only once the socket is gone, so that the next server finds none of ours.
    if (fLock >= 0)
        close(fLock);
    fLock = -1;
}

void ControlServer::Serve()
{
    std::vector<Connection> connections;
    std::vector<struct pollfd> fds;
    for (;;) {
        fds.assign({{fWake[0], POLLIN, 0}, {fListener, POLLIN, 0}});
        bigtime_t nearest = B_INFINITE_TIMEOUT;
        for (const Connection& connection : connections) {
            const short events = connection.phase == Connection::kReplying ? POLLOUT : POLLIN;
            fds.push_back({connection.fd, events, 0});
            nearest = std::min(nearest, connection.deadline);
        }
        int timeout = -1;
        if (nearest != B_INFINITE_TIMEOUT) {
            const bigtime_t left =
                std::clamp<bigtime_t>(nearest - system_time(), 0, kTimeLineRecheck);
            // Rounded up to whole milliseconds, so that the deadline has passed on waking.
            timeout = static_cast<int>((left + 999) / 1000);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;

        const bigtime_t now = system_time();
        std::vector<Connection> kept;
        for (size_t i = 0; i < connections.size(); i++) {
            Connection& connection = connections[i];
            const short revents = fds[i + 2].revents;
            bool alive = now < connection.deadline;
            if (alive && revents != 0) {
                alive = connection.phase == Connection::kReplying ? Send(&connection)
                                                                  : Receive(&connection);
                connection.heard = now;
            }
            if (alive)
                kept.push_back(std::move(connection));
            else
                close(connection.fd);
        }
        connections = std::move(kept);
        if (fds[1].revents != 0)
            Accept(&connections);
    }
    // Stopping: what the sockets still take of pending answers goes out, without waiting.
    for (Connection& connection : connections) {
        if (connection.phase == Connection::kReplying)
            Send(&connection);
        close(connection.fd);
    }
}

void ControlServer::Accept(std::vector<Connection>* connections)
{
    const int fd = accept4(fListener, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    struct ucred peer;
    socklen_t peerSize = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != geteuid()) {
        // Told why as far as the socket takes it at once, and closed: a stranger holds no slot.
        BMessage reply;
        ErrorReply(&reply, B_NOT_ALLOWED, "this desktop belongs to another user");
        std::string frame;
        if (FlattenFrame(reply, &frame) == B_OK &&
            send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            // Nothing more is owed to it.
        }
        close(fd);
        return;
    }
    // A full house makes room: the client that has gone longest without a byte goes.
    if (connections->size() >= kMaxConnections) {
        auto stalled = std::min_element(
            connections->begin(), connections->end(),
            [](const Connection& a, const Connection& b) { return a.heard < b.heard; });
        close(stalled->fd);
        connections->erase(stalled);
    }
    Connection connection;
    connection.fd = fd;
    connection.heard = system_time();
    connection.deadline = connection.heard + bigtime_t(kIoTimeoutSeconds) * 1000000;
    connections->push_back(std::move(connection));
}

bool ControlServer::Receive(Connection* connection)
{
    char buffer[16 * 1024];
    if (connection->phase == Connection::kDraining) {
        const ssize_t got = recv(connection->fd, buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (got <= 0)
            return false;
        connection->drained += static_cast<size_t>(got);
        return connection->drained < 2 * size_t(kMaxRequest);
    }
    const size_t wanted = std::min(sizeof(buffer), connection->frame.Wanted());
    const ssize_t got = recv(connection->fd, buffer, wanted, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got < 0)
        return false;
    if (got == 0) {
        // A request cut short is answered too, in case its sender still listens.
        connection->Refuse(B_BAD_DATA, "the request is not a message of at most 64 KiB", false);
        return true;
    }
    connection->frame.Feed(buffer, static_cast<size_t>(got));
    if (connection->frame.Bad()) {
        connection->Refuse(B_BAD_DATA, "the request is not a message of at most 64 KiB", true);
    } else if (connection->frame.Complete()) {
        BMessage reply;
        AnswerFrame(connection->frame, fHandler, &reply);
        connection->Reply(reply, reply.what == kReplyError && ReplyStatus(reply) == B_BAD_DATA);
        // Sent at once as far as the socket takes it: a request that stops the desktop (quit)
        // still gets its answer before the server goes.
        return Send(connection);
    }
    return true;
}

bool ControlServer::Send(Connection* connection)
{
    const ssize_t written = send(connection->fd, connection->out.data() + connection->sent,
                                 connection->out.size() - connection->sent, MSG_NOSIGNAL);
    if (written < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (written <= 0)
        return false;
    connection->sent += static_cast<size_t>(written);
    if (connection->sent < connection->out.size())
        return true;
    if (!connection->drainAfterReply)
        return false;
    shutdown(connection->fd, SHUT_WR);
    connection->phase = Connection::kDraining;
    return true;
}

} // namespace platform
