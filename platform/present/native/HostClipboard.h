// The session's clipboards shared with the host's programs: be_clipboard is the X CLIPBOARD
// selection and the text fields' "primary" clipboard the PRIMARY one. A commit of ours makes
// us the selection's owner, and we answer the requests of other programs for it (as UTF-8 or
// Latin-1 text); when another program takes a selection (XFixes tells), its text is fetched at
// once into our clipboard, so a paste in our fields finds what the user copied elsewhere.
#pragma once

#include <mutex>
#include <string>

#include <xcb/xcb.h>

#include <SupportDefs.h>

namespace platform::native {

class XHost;

class HostClipboard {
public:
    // Makes a window of its own for the selections and starts listening (to the host and to
    // our commits).
    explicit HostClipboard(XHost& host);
    // Stops listening; what we owned stays with the server until another program takes it
    // (nobody answers for it after we are gone).
    ~HostClipboard();
    HostClipboard(const HostClipboard&) = delete;
    HostClipboard& operator=(const HostClipboard&) = delete;

    // Handles the event when it is about the selections: true then.
    bool Handle(const xcb_generic_event_t* event);

private:
    struct Selection {
        const char* clipboard; // ours
        xcb_atom_t atom = XCB_NONE;
        xcb_atom_t property = XCB_NONE; // where a fetched text arrives on our window
        std::string text;               // what we answer with while we own it
        bool owned = false;
    };

    // A commit of ours, in the committing thread: we own the selection from now on.
    void Own(const std::string& clipboard, const std::string& text);
    void Fetch(Selection& selection, xcb_atom_t target, xcb_timestamp_t time);
    void Answer(const xcb_selection_request_event_t* request);
    void Take(const xcb_selection_notify_event_t* notify);
    Selection* Find(xcb_atom_t atom);
    xcb_atom_t Atom(const char* name) const;

    XHost& fHost;
    xcb_connection_t* fConnection;
    xcb_window_t fWindow = XCB_NONE;
    uint8 fFixesEvent = 0; // XFixes' first event code; 0 without it
    xcb_atom_t fUtf8 = XCB_NONE, fTargets = XCB_NONE, fText = XCB_NONE, fIncr = XCB_NONE;
    std::mutex fLock; // the selections: our commits come from other threads
    Selection fSelections[2];
    int32 fListener = 0;
};

} // namespace platform::native
