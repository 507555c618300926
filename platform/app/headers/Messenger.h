// An address for messages: a handler in its looper, or a looper's preferred handler.
//
// A messenger holds tokens, never pointers: once its target handler or looper is gone, every
// call fails cleanly (B_BAD_PORT_ID when the looper is gone, B_BAD_HANDLER when only the handler
// is).
#pragma once

#include <OS.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;
namespace platform {
struct MessengerAccess;
}

class BMessenger {
public:
    BMessenger();
    // handler given: that handler in its looper (looper, if given, must be that one); handler
    // NULL: looper's preferred handler. result receives B_OK, B_BAD_VALUE (neither given),
    // B_MISMATCHED_VALUES (handler outside any looper, or in another one) or B_BAD_HANDLER.
    BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
    // A messenger to a running application by its signature: the API's form, which this platform
    // does not provide (declared so that overload resolution stays the API's).
    BMessenger(const char* signature, team_id team = -1, status_t* result = NULL) = delete;
    BMessenger(const BMessenger& other);
    ~BMessenger();
    BMessenger& operator=(const BMessenger& other);
    bool operator==(const BMessenger& other) const;

    // True while the target looper (and a targeted handler, still in it) exists.
    bool IsValid() const;
    bool IsTargetLocal() const;
    // The target now; the pointers are only safe to use with the looper locked.
    BHandler* Target(BLooper** looper) const;
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;
    team_id Team() const;

    // Queue a copy of the message for the target. B_OK once queued. timeout is accepted for
    // compatibility: the queue never fills. NULL as replyTo means no reply handler.
    status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    status_t SendMessage(BMessage* message, BMessenger replyTo,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    // Send and wait for the reply, which is stored in reply. A target that handles the message
    // without replying yields a B_NO_REPLY reply. B_TIMED_OUT when no reply came within
    // replyTimeout (on the platform time line); B_MESSAGE_TO_SELF when called in the target's
    // own thread, which could never answer. As in the API, a bare NULL as the second argument
    // is ambiguous between these and the forms above: say which it is.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    status_t SendMessage(BMessage* message, BMessage* reply,
                         bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
                         bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

private:
    friend struct platform::MessengerAccess;
    friend bool operator<(const BMessenger& a, const BMessenger& b);

    int32 fLooperToken;  // the looper's own handler token; 0 when invalid
    int32 fHandlerToken; // the target handler; 0 for the looper's preferred handler
    team_id fTeam;
};

// An order of messengers for sorted containers; != is the negation of ==.
bool operator<(const BMessenger& a, const BMessenger& b);
bool operator!=(const BMessenger& a, const BMessenger& b);
