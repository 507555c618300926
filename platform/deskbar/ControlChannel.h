// The desktop's control socket: how other processes of the same user reach the running Deskbar
// (BDeskbar outside the desktop, the automation tool).
//
// The socket lives in a folder that only its user may enter (0700) and has mode 0600; the
// server also checks the peer's user id. A connection carries one request and one reply, each a
// 32-bit little-endian length followed by a flattened BMessage. Requests are capped at
// kMaxRequest bytes; anything longer, shorter or not a message gets a kReplyError reply with
// "status" B_BAD_DATA (or B_NOT_ALLOWED for a stranger) and changes nothing.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <Message.h>
#include <SupportDefs.h>

namespace platform {

inline constexpr uint32 kMaxRequest = 64 * 1024;
inline constexpr uint32 kMaxReply = 1 << 20;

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

// Frames. ReadFrame gives B_BAD_DATA for a frame longer than `cap` or not a message (the
// stream is then out of step), B_IO_ERROR when the peer went away or took too long.
status_t WriteFrame(int fd, const BMessage& message);
status_t ReadFrame(int fd, uint32 cap, BMessage* message);

// Client: connects to the socket at `socketPath` (default: ControlSocketPath()), sends the
// request and waits for the reply. B_ERROR when no desktop listens there.
status_t SendControlRequest(const BMessage& request, BMessage* reply,
                            const std::string& socketPath = std::string());
// The "status" of a reply, B_BAD_REPLY when it has none.
status_t ReplyStatus(const BMessage& reply);

// Server: one thread accepting connections and serving them one after the other.
class ControlServer {
public:
    // Fills `reply` for a well-formed request from the user itself; runs in the server's thread.
    using Handler = std::function<void(const BMessage& request, BMessage* reply)>;

    explicit ControlServer(Handler handler);
    ~ControlServer();

    // Creates the folder (0700) and the socket (0600) at `socketPath`, replacing a stale
    // socket, and starts serving. B_NAME_IN_USE when another desktop answers there.
    status_t Start(const std::string& socketPath);
    void Stop();

private:
    void Serve();
    void ServeConnection(int connection);
    void Refuse(int connection, status_t status, const char* text);

    Handler fHandler;
    std::string fPath;
    int fListener = -1;
    int fWake[2] = {-1, -1};
    std::thread fThread;
};

} // namespace platform
