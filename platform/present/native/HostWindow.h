// One of our windows as a window of the X host, at an integer scale:
//   tray    borderless, above the others, on every desktop, out of the task bar and the
//           window switcher (a dock window); it takes no keyboard focus
//   window  a top-level window with the host's decorations, its title, a fixed size, placed at
//           its frame (static gravity: the content lands there, the decorations around it);
//           the host's close box sends a delete request
//   popup   a menu: override-redirect, above everything, with the pointer and the keyboard
//           grabbed so that a click outside or Escape reaches it
//   tab     the title bar the desktop draws above a window where no window manager runs:
//           override-redirect, nothing grabbed
// Pixels go out with PutImage, only the area asked, in bands that fit one request.
#pragma once

#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "graphics/Painter.h"

namespace platform::native {

class XHost;

enum class HostRole { kTray, kWindow, kPopup, kTab };

class HostWindow {
public:
    // Made at (x, y), width x height host pixels, and mapped. `focusable`: the host may give
    // it the keyboard; `borderless`: no decorations.
    HostWindow(XHost& host, HostRole role, const std::string& title, int32 x, int32 y, int32 width,
               int32 height, bool focusable, bool borderless, bool mapped = true);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    xcb_window_t Id() const { return fId; }
    HostRole Role() const { return fRole; }
    // Moves or resizes it when that differs from what it was last asked. (x, y) is where its
    // content goes, whatever the window manager puts around it.
    void Place(int32 x, int32 y, int32 width, int32 height);
    int32 X() const { return fX; }
    int32 Y() const { return fY; }
    // The window manager put the content (dx, dy) off the place asked (it took the place for
    // its frame's): asks again that much the other way, now and at every move.
    void Offset(int32 dx, int32 dy);
    // The host moved it there (the person dragged its frame).
    void Moved(int32 x, int32 y) { fX = x, fY = y; }
    void SetTitle(const std::string& title);
    // Takes the keyboard, as a click on it asks.
    void Focus();
    // Above the host's other windows.
    void Raise();
    // Brought back and to the front with the keyboard (from minimized too), as the program
    // asked: through the window manager where one runs.
    void Activate();
    // The room it keeps along the screen's edges (_NET_WM_STRUT_PARTIAL's twelve values);
    // empty: none.
    void SetStrut(const std::vector<uint32>& strut);
    // Its icon as _NET_WM_ICON holds it (width, height, ARGB pixels, for each size).
    void SetIcon(const std::vector<uint32>& icon);
    // Asks the system tray `tray` to embed it (XEmbed): it then lives in the tray's window, at
    // the place the tray gives it; Place changes only its size there.
    void Dock(xcb_window_t tray);
    void Undocked() { fDocked = false; }
    // Shown where it is now (in the tray that took it, or back on the root).
    void Map();
    bool Docked() const { return fDocked; }
    // `area` of our window's `buffer` (its pixels), each as scale x scale host pixels.
    void Put(const Surface& buffer, const PixelRect& area, int32 scale);

private:
    void SetHints(const std::string& title, bool focusable, bool borderless);
    void SetSizeHints(int32 width, int32 height);
    void Grab();
    void Configure();

    XHost& fHost;
    HostRole fRole;
    xcb_window_t fId;
    xcb_gcontext_t fGc;
    int32 fX, fY, fWidth, fHeight;
    int32 fOffsetX = 0, fOffsetY = 0;
    bool fDocked = false;
    std::string fTitle;
    std::vector<uint32> fRows; // the scaled area on its way out
};

} // namespace platform::native
