// The X display the native presenter shows our windows on: the connection (XCB), the screen's
// size and pixel format, its monitors (RandR 1.5) and the room other panels leave on them (their
// struts), the atoms of the window manager hints (ICCCM, EWMH), the scale the
// host asks for (the Xft.dpi resource) and the keyboard's map (xkbcommon), so that a key says
// what text it types.
#pragma once

#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <SupportDefs.h>

#include "deskbar/TrayPlacement.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::native {

class XHost {
public:
    // Connects to the display DISPLAY names.
    XHost();
    ~XHost();
    XHost(const XHost&) = delete;
    XHost& operator=(const XHost&) = delete;

    // B_OK when connected to a screen whose pixels we can write; otherwise Error() says why.
    status_t InitCheck() const { return fStatus; }
    const std::string& Error() const { return fError; }

    xcb_connection_t* Connection() const { return fConnection; }
    xcb_ewmh_connection_t* Ewmh() { return &fEwmh; }
    xcb_window_t Root() const { return fScreen->root; }
    xcb_visualid_t Visual() const { return fScreen->root_visual; }
    uint8 Depth() const { return fScreen->root_depth; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    int Fd() const { return xcb_get_file_descriptor(fConnection); }
    // The server went away (or the connection broke): nothing more can be shown.
    bool Lost() const { return xcb_connection_has_error(fConnection) != 0; }
    // The most bytes of image data one request may carry.
    size_t MaxImageBytes() const { return fMaxImageBytes; }

    // The monitors, in root coordinates (the whole screen as one where RandR has none), each
    // with the work area that the struts of windows other than `ours` leave of it.
    std::vector<HostMonitor> Monitors(const std::vector<xcb_window_t>& ours);
    // Asks for the events that say the monitors or the panels changed; ScreenChanged says
    // whether an event is one (and takes the screen's new size from it), and which window it
    // is about, if any (a window mapped or gone).
    void WatchScreen();
    bool ScreenChanged(const xcb_generic_event_t* event, xcb_window_t* about);
    // A window manager runs (it names itself on the root window).
    bool HasWindowManager();

    // Xft.dpi over 96, whole, 1 to 4; 1 when the host says nothing.
    int32 ResourceScale() const;

    xcb_atom_t deleteWindow = XCB_NONE; // WM_DELETE_WINDOW
    xcb_atom_t protocols = XCB_NONE;    // WM_PROTOCOLS
    xcb_atom_t motifHints = XCB_NONE;   // _MOTIF_WM_HINTS
    xcb_atom_t netWmIcon = XCB_NONE;    // _NET_WM_ICON

    // The text a key types in the key event's modifier state ("" for none) and its keysym.
    std::string KeyText(xcb_keycode_t key, uint16 state, uint32* keysym) const;

private:
    xcb_atom_t Atom(const char* name) const;
    bool SetUpKeyboard();
    std::vector<HostMonitor> RandrMonitors() const;
    std::vector<xcb_window_t> OtherWindows(const std::vector<xcb_window_t>& ours);

    status_t fStatus = B_NO_INIT;
    std::string fError;
    xcb_connection_t* fConnection = NULL;
    xcb_screen_t* fScreen = NULL;
    xcb_ewmh_connection_t fEwmh = {};
    bool fEwmhReady = false;
    size_t fMaxImageBytes = 0;
    int32 fWidth = 0, fHeight = 0;
    // RandR 1.5 monitors, and the first of its events.
    bool fRandr = false;
    uint8 fRandrEvents = 0;
    xkb_context* fXkb = NULL;
    xkb_keymap* fKeymap = NULL;
    xkb_state* fKeys = NULL;
};

} // namespace platform::native
