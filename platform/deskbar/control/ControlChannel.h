// The desktop's control socket: how other processes of the same user reach the running Deskbar
// (BDeskbar outside the desktop, the automation tool).
//
// The socket lives in a folder that only its user may enter (0700) and has mode 0600; the
// server also checks the peer's user id. A connection carries one request and one reply, each a
// 32-bit little-endian length followed by a flattened BMessage. Requests are capped at
// kMaxRequest bytes; anything longer, shorter or not a message gets a kReplyError reply with
// "status" B_BAD_DATA (or B_NOT_ALLOWED for a stranger) and changes nothing. The server waits on
// all its connections at once, so a client that stalls holds up nobody but itself (and is dropped
// after kIoTimeoutSeconds of the platform's time line, or when every slot is taken and another
// comes, as the one that stalled longest); the requests themselves are handled one after the
// other. A peer of another user is told so and closed at once.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Message.h>
#include <SupportDefs.h>

namespace platform {

inline constexpr uint32 kMaxRequest = 64 * 1024;
// Room for the largest snapshot: the whole screen at the largest scale, even as a PNG that
// does not compress.
inline constexpr uint32 kMaxReply = 32 * 1024 * 1024;
// How long one side waits for the other within a request; a peer that stalls is dropped.
inline constexpr int kIoTimeoutSeconds = 10;

// Every reply: what is kReplyOK or kReplyError, "status" the outcome (int32), "error" a text
// for people when it failed.
inline constexpr uint32 kReplyOK = 'CRok';
inline constexpr uint32 kReplyError = 'CRer';

// The Deskbar's requests: kHasItem and kRemoveItem with "name" (string) or "id" (int32);
// kAddItem with "path", the boot path of the add-on; kCountItems. Replies carry "result"
// (bool for kHasItem, int32 for the others).
inline constexpr uint32 kHasItem = 'DBhs';
inline constexpr uint32 kAddItem = 'DBad';
inline constexpr uint32 kRemoveItem = 'DBrm';
inline constexpr uint32 kCountItems = 'DBct';

// The host path of the control socket of the current boot volume: its "run" folder holds it.
std::string ControlSocketPath();

// One frame taken in as its bytes arrive, in pieces of any size.
class FrameReader {
public:
    explicit FrameReader(uint32 cap) : fCap(cap) {}

    // Takes bytes of the frame off the front of `data` and returns how many it took: never more
    // than the frame still needs, nothing once it is complete or bad.
    size_t Feed(const char* data, size_t size);
    // How many bytes the frame still needs (0 when complete or bad).
    size_t Wanted() const;
    bool Complete() const { return !fBad && fHaveLength && fBody.size() == fLength; }
    // The length prefix is 0 or over the cap: the stream is out of step.
    bool Bad() const { return fBad; }
    // The message of a complete frame; B_BAD_DATA when it holds none or is not complete.
    status_t Message(BMessage* message) const;

private:
    uint32 fCap;
    char fPrefix[4] = {};
    size_t fPrefixHave = 0;
    bool fHaveLength = false;
    bool fBad = false;
    uint32 fLength = 0;
    std::string fBody;
};

// Frames. ReadFrame gives B_BAD_DATA for a frame longer than `cap` or not a message (the
// stream is then out of step), B_IO_ERROR when the peer went away or took too long.
status_t FlattenFrame(const BMessage& message, std::string* frame);
status_t WriteFrame(int fd, const BMessage& message);
status_t ReadFrame(int fd, uint32 cap, BMessage* message);

// Client: connects to the socket at `socketPath` (default: ControlSocketPath()), sends the
// request and waits for the reply. B_ERROR when no desktop listens there.
status_t SendControlRequest(const BMessage& request, BMessage* reply,
                            const std::string& socketPath = std::string());
// The "status" of a reply, B_BAD_REPLY when it has none.
status_t ReplyStatus(const BMessage& reply);

// Fills `reply` for a well-formed request from the user itself; runs in the server's thread.
using ControlHandler = std::function<void(const BMessage& request, BMessage* reply)>;

// The server's answer to a complete or bad frame from the user itself: the handler's reply with
// its "status" filled in when it gave none, or an error reply (B_BAD_DATA for no message,
// B_NO_MEMORY for a reply over kMaxReply) without asking the handler.
void AnswerFrame(const FrameReader& frame, const ControlHandler& handler, BMessage* reply);

// Server: one thread accepting connections and waiting on all of them at once.
class ControlServer {
public:
    using Handler = ControlHandler;

    explicit ControlServer(Handler handler);
    ~ControlServer();

    // Makes the socket's folder (0700) and takes the lock beside the socket (its name and
    // ".lock", flock), held until Stop: one server per socket, whoever comes second never
    // touches it. B_NAME_IN_USE when another server holds it; B_NOT_ALLOWED when the folder is a
    // link, no folder, another user's, or (in the boot volume) reached through a link that leads
    // out of it (its mode is then left as it is); B_NAME_TOO_LONG for a path longer than a
    // socket's name may be; the reason in `problem`.
    status_t Lock(const std::string& socketPath, std::string* problem = NULL);
    // Takes the lock unless Lock did, replaces a stale socket with the server's own (0600) and
    // starts serving.
    status_t Start(const std::string& socketPath, std::string* problem = NULL);
    // Stops serving, removes the socket and gives up the lock.
    void Stop();

private:
    struct Connection;

    void Serve();
    void Accept(std::vector<Connection>* connections);
    // False when the connection is done with.
    bool Receive(Connection* connection);
    bool Send(Connection* connection);

    Handler fHandler;
    std::string fPath;
    int fListener = -1;
    int fLock = -1;
    std::string fLockedPath;
    int fWake[2] = {-1, -1};
    std::thread fThread;
};

} // namespace platform
