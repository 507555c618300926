// One of our windows as a surface of the Wayland compositor, at an integer scale:
//   tray    a layer surface on the top layer, anchored to a corner of an output with margins,
//           exactly its size, taking no keyboard focus unless asked, no exclusive zone
//   window  an xdg_toplevel with its title and a fixed size, decorated by the compositor where
//           it offers that; its close asks the window to quit
//   popup   a menu: an xdg_popup on its parent (the tray's layer surface, a toplevel or another
//           popup), placed by a positioner that keeps it on the output, with the seat grabbed
//   tab     our own title bar where the compositor draws none: a subsurface of a window's,
//           above its content, committed on its own (desynchronized)
// Pixels go out only when they changed: the changed rectangle alone into one of two reused
// buffers (the other one still on screen), its damage in buffer pixels, and never before the
// compositor's frame callback says the last one was shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "graphics/Painter.h"
#include "present/wayland/ShmBuffer.h"

struct wl_callback;
struct wl_surface;
struct wl_subsurface;
struct wl_output;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_popup;
struct zwlr_layer_surface_v1;
struct zxdg_toplevel_decoration_v1;

namespace platform::wayland {

class WaylandHost;

enum class SurfaceRole { kTray, kWindow, kPopup, kTab };

// Where the tray goes: the output, the edges it is anchored to (the layer shell's anchor bits)
// and its margins from them, in logical pixels.
struct TrayAnchor {
    wl_output* output = NULL;
    uint32 edges = 0;
    int32 top = 0, right = 0, bottom = 0, left = 0;
};

class HostSurface {
public:
    // `ready` runs when it can take pixels again (configured, a frame shown, a buffer back) or
    // when the compositor said something of it (closed, placed).
    HostSurface(WaylandHost& host, SurfaceRole role, int32 width, int32 height, int32 scale,
                std::function<void()> ready);
    ~HostSurface();
    HostSurface(const HostSurface&) = delete;
    HostSurface& operator=(const HostSurface&) = delete;

    void MakeTray(const TrayAnchor& anchor, bool keyboard);
    void MakeWindow(const std::string& title);
    // At (x, y) of the parent's content (logical pixels); grabbing with the press's serial
    // (0: no grab).
    void MakePopup(HostSurface& parent, int32 x, int32 y, uint32 grabSerial);
    // At (x, y) of the window's content (logical pixels, negative: above and left of it).
    void MakeTab(HostSurface& window, int32 x, int32 y);

    SurfaceRole Role() const { return fRole; }
    wl_surface* Surface() const { return fSurface; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    const TrayAnchor& Anchor() const { return fAnchor; }

    // Our pixels to send again.
    void Damage(const PixelRect& area);
    // A new size (our pixels): sent with the next pixels, at once.
    void Resize(int32 width, int32 height);
    void SetTitle(const std::string& title);
    // A window: the part of it (logical pixels of its content, with its subsurfaces) that is
    // the window, for the compositor to place; from the next commit on.
    void SetGeometry(int32 x, int32 y, int32 width, int32 height);
    // A window: the compositor moves it with the pointer, from the press of that serial on.
    void StartMove(uint32 serial);
    // A window: the compositor said how it is decorated (serverSide then says whether by it).
    bool DecorationKnown() const { return fConfigured; }
    // The tray: where it goes now, and whether it takes the keyboard.
    void Place(const TrayAnchor& anchor);
    void TakeKeyboard(bool keyboard);
    // Sends what was damaged from `pixels` (the window's back buffer) when the compositor can
    // take it; true when it committed.
    bool Present(const platform::Surface& pixels);
    // Damage waits for a frame or a buffer.
    bool Pending() const { return !fDamage.IsEmpty() || fResized; }
    // Something waits to be committed: pixels, or the tray's place or keyboard.
    bool Wants() const { return Pending() || fPlaceChanged; }

    // What the compositor said, for the presenter to act on.
    bool closeAsked = false; // the window's close (decoration or shortcut)
    bool closed = false;     // the tray's layer surface is gone (its output went), the popup's
                             // grab ended (a click outside)
    bool placed = false;     // a popup's place came: popupX, popupY of its parent
    int32 popupX = 0, popupY = 0;
    bool serverSide = false; // the compositor decorates it

    // From the listeners.
    void Configured(uint32 serial);
    void LayerConfigured(uint32 serial);
    void FrameDone();
    void Ready()
    {
        if (fReady)
            fReady();
    }

private:
    ShmBuffer* FreeBuffer();
    void Commit();

    WaylandHost& fHost;
    SurfaceRole fRole;
    int32 fWidth, fHeight, fScale;
    std::function<void()> fReady;
    wl_surface* fSurface = NULL;
    xdg_surface* fXdgSurface = NULL;
    xdg_toplevel* fToplevel = NULL;
    xdg_popup* fPopup = NULL;
    zwlr_layer_surface_v1* fLayer = NULL;
    zxdg_toplevel_decoration_v1* fDecoration = NULL;
    wl_subsurface* fSubsurface = NULL;
    wl_callback* fFrame = NULL;
    TrayAnchor fAnchor;
    bool fConfigured = false;
    bool fResized = false;
    bool fPlaceChanged = false;
    bool fKeyboardAsked = false, fKeyboardSet = false;
    PixelRect fDamage;
    std::unique_ptr<ShmBuffer> fBuffers[2];
};

} // namespace platform::wayland
