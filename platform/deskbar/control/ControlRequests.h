// What a running desktop answers on its control socket, one request at a time in the socket's
// thread: the Deskbar's requests (BDeskbar in other processes; the codes are in
// ControlChannel.h) and the automation requests of lumictl and the tests, which look at the
// screen, click and type as a user would.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

namespace platform {

class DeskbarHost;

// Automation requests: kSnapshot with optionally "window" (a title) or "view" (a view's name)
// and "scale" (1 to kMaxSnapshotScale), answered with "png" (B_RAW_TYPE, the picture's file) and
// "frame" (the screen area shown); the client writes the file, so that the desktop writes
// nowhere a request names;
// kClick with "where" (a screen point), "label" (an accessibility label, optionally "role"),
// "window" (a title) or "view" (a name; both clicked in the middle), and "buttons"; kType with
// "text" (at most 4096 bytes); kKey with "bytes", "key" and "modifiers"; kTree, answered with
// "tree"; kQuit.
inline constexpr uint32 kSnapshot = 'ASsn';
inline constexpr uint32 kClick = 'AScl';
inline constexpr uint32 kType = 'AStx';
inline constexpr uint32 kKey = 'ASky';
inline constexpr uint32 kTree = 'ASax';
inline constexpr uint32 kQuit = 'ASqt';

inline constexpr int32 kMaxSnapshotScale = 4;

// Fills `reply` for `request`: kReplyOK with the request's results, or kReplyError with "status"
// and a text for people. The Deskbar's requests go to the tray `host` shows, a quit to the host.
void HandleControlRequest(DeskbarHost& host, const BMessage& request, BMessage* reply);

} // namespace platform
