/*
 * Puts one drawn surface on a Wayland compositor and paces how its pixels go out. A Make method
 * gives the bare wl_surface its role; for a tray, window or popup it ends with a commit without
 * pixels, and the compositor's configure then opens the gate that Present checks, while a tab
 * opens it itself. Damage and Resize collect what is to be sent; Present copies it into a free
 * shared buffer, commits and asks for a frame callback. The static listeners store the
 * compositor's answers in the object and run the ready callback, the signal that another Present
 * may succeed.
 */
#include "present/wayland/HostSurface.h"

#include <wayland-client.h>

#include <algorithm>

#include "present/wayland/LayerShell.h"
#include "present/wayland/WaylandHost.h"
#include "support/HotPath.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {

namespace {

constexpr char kAppId[] = "lumitick";
constexpr char kNamespace[] = "lumitick-tray";

// The add_listener calls here pass the HostSurface itself as `data`, so it must stay at one
// address until its destructor has destroyed the proxies.
HostSurface& SurfaceOf(void* data)
{
    return *static_cast<HostSurface*>(data);
}

void OnFrameDone(void* data, wl_callback*, uint32_t)
{
    SurfaceOf(data).FrameDone();
}

const wl_callback_listener kFrameListener = {OnFrameDone};

void OnXdgConfigure(void* data, xdg_surface*, uint32_t serial)
{
    SurfaceOf(data).Configured(serial);
}

const xdg_surface_listener kXdgSurfaceListener = {OnXdgConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*)
{
    // Our windows keep their own size: a suggested one is not taken.
}

// Notes the wish and wakes the owner. Unlike `closed`, closeAsked does not stop Present, so the
// window can go on drawing until its owner drops it.
void OnToplevelClose(void* data, xdg_toplevel*)
{
    HostSurface& surface = SurfaceOf(data);
    surface.closeAsked = true;
    surface.Ready();
}

// These two events came with versions 4 and 5 of xdg_wm_base, while WaylandHost binds 3 at most:
// the handlers just fill the listener's slots.
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

// No Ready() here: the compositor follows a popup configure with an xdg_surface configure, and
// Configured() wakes the owner then, with the place already stored.
void OnPopupConfigure(void* data, xdg_popup*, int32_t x, int32_t y, int32_t, int32_t)
{
    HostSurface& surface = SurfaceOf(data);
    surface.popupX = x, surface.popupY = y;
    surface.placed = true;
}

void OnPopupDone(void* data, xdg_popup*)
{
    HostSurface& surface = SurfaceOf(data);
    surface.closed = true;
    surface.Ready();
}

void OnPopupRepositioned(void*, xdg_popup*, uint32_t) {}

const xdg_popup_listener kPopupListener = {OnPopupConfigure, OnPopupDone, OnPopupRepositioned};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t)
{
    // The size is ours: the tray is exactly as large as it asked.
    SurfaceOf(data).LayerConfigured(serial);
}

void OnLayerClosed(void* data, zwlr_layer_surface_v1*)
{
    HostSurface& surface = SurfaceOf(data);
    surface.closed = true;
    surface.Ready();
}

const zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure, OnLayerClosed};

void OnDecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode)
{
    // The compositor may change its mind while the window shows: the title bar follows.
    HostSurface& surface = SurfaceOf(data);
    // The answer comes ahead of the xdg_surface configure that sets fConfigured, so it is in place
    // once DecorationKnown() is true. Without a decoration manager it stays false.
    surface.serverSide = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    surface.Ready();
}

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {OnDecorationConfigure};

} // namespace

HostSurface::HostSurface(WaylandHost& host, SurfaceRole role, int32 width, int32 height,
                         int32 scale, std::function<void()> ready)
    : fHost(host), fRole(role), fWidth(std::max<int32>(1, width)),
      fHeight(std::max<int32>(1, height)), fScale(scale), fReady(std::move(ready))
{
    fSurface = wl_compositor_create_surface(host.Compositor());
    // The protocol wants buffer sizes that are whole multiples of this scale, which is why
    // FreeBuffer multiplies both sides by it.
    wl_surface_set_buffer_scale(fSurface, fScale);
    // Edges are inclusive: a 100 x 40 surface is 0..99 by 0..39. Full damage from the start makes
    // Pending() true, so the first Present sends the whole picture.
    fDamage = PixelRect{0, 0, fWidth - 1, fHeight - 1};
}

// Children go before what they hang on: destroying a toplevel before its decoration, or an
// xdg_surface before its toplevel or popup, is a protocol error. Dropping the waiting frame
// callback keeps FrameDone from running on a dead object.
HostSurface::~HostSurface()
{
    if (fFrame != NULL)
        wl_callback_destroy(fFrame);
    if (fSubsurface != NULL)
        wl_subsurface_destroy(fSubsurface);
    if (fDecoration != NULL)
        zxdg_toplevel_decoration_v1_destroy(fDecoration);
    if (fPopup != NULL)
        xdg_popup_destroy(fPopup);
    if (fToplevel != NULL)
        xdg_toplevel_destroy(fToplevel);
    if (fXdgSurface != NULL)
        xdg_surface_destroy(fXdgSurface);
    if (fLayer != NULL)
        zwlr_layer_surface_v1_destroy(fLayer);
    wl_surface_destroy(fSurface);
    fBuffers[0].reset();
    fBuffers[1].reset();
}

// The closing commit carries no buffer: it asks for the first configure, and pixels attached
// before that one is acknowledged would be a protocol error.
void HostSurface::MakeTray(const TrayAnchor& anchor, bool keyboard)
{
    fAnchor = anchor;
    fLayer = zwlr_layer_shell_v1_get_layer_surface(fHost.LayerShell(), fSurface, anchor.output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_TOP, kNamespace);
    zwlr_layer_surface_v1_add_listener(fLayer, &kLayerListener, this);
    zwlr_layer_surface_v1_set_size(fLayer, static_cast<uint32>(fWidth),
                                   static_cast<uint32>(fHeight));
    zwlr_layer_surface_v1_set_anchor(fLayer, anchor.edges);
    zwlr_layer_surface_v1_set_margin(fLayer, anchor.top, anchor.right, anchor.bottom, anchor.left);
    // Nothing is kept clear of other windows for it: it is small and sits in a corner.
    zwlr_layer_surface_v1_set_exclusive_zone(fLayer, 0);
    TakeKeyboard(keyboard);
    wl_surface_commit(fSurface);
}

void HostSurface::TakeKeyboard(bool keyboard)
{
    // fKeyboardSet tells an earlier request from the initial false, so the first call is sent even
    // when it asks for no keyboard.
    if (fLayer == NULL || (fKeyboardAsked == keyboard && fKeyboardSet))
        return;
    fKeyboardAsked = keyboard;
    fKeyboardSet = true;
    // A menu of its own holds the keyboard while open, as a grab does on X: Escape reaches it.
    const uint32 mode = keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                 : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    zwlr_layer_surface_v1_set_keyboard_interactivity(fLayer, mode);
    // At once, pixels or not: a popup's grab that follows keeps the keyboard where it is then.
    if (fConfigured)
        wl_surface_commit(fSurface);
    else
        fPlaceChanged = true;
}

void HostSurface::Place(const TrayAnchor& anchor)
{
    if (fLayer == NULL)
        return;
    if (anchor.edges != fAnchor.edges)
        zwlr_layer_surface_v1_set_anchor(fLayer, anchor.edges);
    // Anchor and margins wait for the next commit; fPlaceChanged lets Present make one even
    // without pixels to send.
    zwlr_layer_surface_v1_set_margin(fLayer, anchor.top, anchor.right, anchor.bottom, anchor.left);
    // The output is not taken over: a layer surface stays on the one it was created for.
    fAnchor.edges = anchor.edges;
    fAnchor.top = anchor.top, fAnchor.right = anchor.right;
    fAnchor.bottom = anchor.bottom, fAnchor.left = anchor.left;
    fPlaceChanged = true;
}

void HostSurface::MakeWindow(const std::string& title)
{
    fXdgSurface = xdg_wm_base_get_xdg_surface(fHost.Shell(), fSurface);
    xdg_surface_add_listener(fXdgSurface, &kXdgSurfaceListener, this);
    fToplevel = xdg_surface_get_toplevel(fXdgSurface);
    xdg_toplevel_add_listener(fToplevel, &kToplevelListener, this);
    xdg_toplevel_set_app_id(fToplevel, kAppId);
    SetTitle(title);
    // Equal smallest and largest sizes tell the compositor that the window cannot be resized by
    // hand; Resize moves both together.
    xdg_toplevel_set_min_size(fToplevel, fWidth, fHeight);
    xdg_toplevel_set_max_size(fToplevel, fWidth, fHeight);
    // The decoration has to be created before the surface gets its first buffer. Server side is a
    // wish: OnDecorationConfigure brings the decision.
    if (fHost.Decorations() != NULL) {
        fDecoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(fHost.Decorations(), fToplevel);
        zxdg_toplevel_decoration_v1_add_listener(fDecoration, &kDecorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(fDecoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(fSurface);
}

// A tray is no xdg_surface, so its popup is created without a parent and handed to the layer
// surface before the first commit. The grab, too, must be asked for before the popup shows. The
// parent needs its own role by then.
void HostSurface::MakePopup(HostSurface& parent, int32 x, int32 y, uint32 grabSerial)
{
    xdg_positioner* positioner = xdg_wm_base_create_positioner(fHost.Shell());
    xdg_positioner_set_size(positioner, fWidth, fHeight);
    // Its left-top corner at the point, moved along as far as it must to stay on the output.
    xdg_positioner_set_anchor_rect(positioner, x, y, 1, 1);
    // Anchor and gravity together open the menu right and down from the point: at (30, 12) a 200 x
    // 80 menu covers x 30 to 229 and y 12 to 91, unless it has to slide.
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    fXdgSurface = xdg_wm_base_get_xdg_surface(fHost.Shell(), fSurface);
    xdg_surface_add_listener(fXdgSurface, &kXdgSurfaceListener, this);
    fPopup = xdg_surface_get_popup(fXdgSurface, parent.fLayer != NULL ? NULL : parent.fXdgSurface,
                                   positioner);
    xdg_popup_add_listener(fPopup, &kPopupListener, this);
    if (parent.fLayer != NULL)
        zwlr_layer_surface_v1_get_popup(parent.fLayer, fPopup);
    xdg_positioner_destroy(positioner);
    // The place asked for stands in until OnPopupConfigure brings the real one.
    popupX = x, popupY = y;
    if (grabSerial != 0)
        xdg_popup_grab(fPopup, fHost.Seat(), grabSerial);
    wl_surface_commit(fSurface);
}

// Needs the host's wl_subcompositor, which its start-up does not insist on.
void HostSurface::MakeTab(HostSurface& window, int32 x, int32 y)
{
    fSubsurface = wl_subcompositor_get_subsurface(fHost.Subcompositor(), fSurface, window.fSurface);
    wl_subsurface_set_position(fSubsurface, x, y);
    // Its pixels show when it commits, not with the window's next ones.
    wl_subsurface_set_desync(fSubsurface);
    // A subsurface has no configure of its own: it takes pixels at once. It joins the window
    // with the window's next commit: that is now.
    fConfigured = true;
    wl_surface_commit(window.fSurface);
}

// With a title bar 30 high above 200 x 100 of content, the window is (0, -30, 200, 130).
void HostSurface::SetGeometry(int32 x, int32 y, int32 width, int32 height)
{
    if (fToplevel != NULL)
        xdg_surface_set_window_geometry(fXdgSurface, x, y, width, height);
}

void HostSurface::StartMove(uint32 serial)
{
    if (fToplevel != NULL)
        xdg_toplevel_move(fToplevel, fHost.Seat(), serial);
}

void HostSurface::SetTitle(const std::string& title)
{
    if (fToplevel != NULL)
        xdg_toplevel_set_title(fToplevel, title.c_str());
}

void HostSurface::Damage(const PixelRect& area)
{
    // On a surface 100 wide, damage of 90..120 is cut to 90..99. Nothing is sent from here.
    fDamage = fDamage.Union(area.Intersect(PixelRect{0, 0, fWidth - 1, fHeight - 1}));
}

void HostSurface::Resize(int32 width, int32 height)
{
    width = std::max<int32>(1, width), height = std::max<int32>(1, height);
    if (width == fWidth && height == fHeight)
        return;
    fWidth = width, fHeight = height;
    // The old buffers are left alone: FreeBuffer replaces one when it finds it idle and of the
    // wrong size, so memory the compositor still reads is not pulled away.
    fResized = true;
    fDamage = PixelRect{0, 0, fWidth - 1, fHeight - 1};
    if (fLayer != NULL)
        zwlr_layer_surface_v1_set_size(fLayer, static_cast<uint32>(width),
                                       static_cast<uint32>(height));
    if (fToplevel != NULL) {
        xdg_toplevel_set_min_size(fToplevel, width, height);
        xdg_toplevel_set_max_size(fToplevel, width, height);
    }
}

void HostSurface::Configured(uint32 serial)
{
    xdg_surface_ack_configure(fXdgSurface, serial);
    // Stays true from the first configure on; later ones need just their acknowledgement and the
    // wake.
    fConfigured = true;
    Ready();
}

void HostSurface::LayerConfigured(uint32 serial)
{
    zwlr_layer_surface_v1_ack_configure(fLayer, serial);
    fConfigured = true;
    Ready();
}

void HostSurface::FrameDone()
{
    wl_callback_destroy(fFrame);
    // Cleared before Ready(), since Present refuses while a frame callback is outstanding.
    fFrame = NULL;
    if (Wants())
        Ready();
}

ShmBuffer* HostSurface::FreeBuffer()
{
    const int32 width = fWidth * fScale, height = fHeight * fScale;
    for (std::unique_ptr<ShmBuffer>& buffer : fBuffers) {
        // Asked before the size is compared, so a lent buffer is not replaced even after a resize.
        if (buffer != NULL && buffer->Busy())
            continue;
        if (buffer == NULL || buffer->Width() != width || buffer->Height() != height) {
            buffer = std::make_unique<ShmBuffer>(fHost.Shm(), width, height, [this] {
                if (Pending())
                    Ready();
            });
        }
        if (buffer->IsValid())
            return buffer.get();
    }
    return NULL;
}

PLATFORM_HOT bool HostSurface::Present(const platform::Surface& pixels)
{
    // A place change waits for the frame callback as pixels do. Whatever is refused here stays
    // recorded in fDamage and the flags for a later call.
    if (!fConfigured || fFrame != NULL || (!Pending() && !fPlaceChanged) || closed)
        return false;
    if (!Pending()) {
        // Only its place or keyboard changed.
        wl_surface_commit(fSurface);
        fPlaceChanged = false;
        return true;
    }
    ShmBuffer* buffer = FreeBuffer();
    if (buffer == NULL)
        return false; // both still on screen: the next release asks again
    // If buffer 1 sat out a frame that damaged A, its stale area holds A; drawing damage B into it
    // then copies both, though just B is reported as changed.
    PixelRect area = buffer->stale.Union(fDamage);
    if (buffer->fresh)
        area = PixelRect{0, 0, fWidth - 1, fHeight - 1};
    area = area.Intersect(PixelRect{0, 0, fWidth - 1, fHeight - 1});
    buffer->Copy(pixels, area, fScale);
    buffer->stale = PixelRect{};
    buffer->fresh = false;
    // The other buffer misses this frame, so it is told before fDamage is cleared below.
    for (std::unique_ptr<ShmBuffer>& other : fBuffers) {
        if (other != NULL && other.get() != buffer)
            other->stale = other->stale.Union(fDamage);
    }
    // What differs from the frame shown before: the damage alone, whatever else this buffer
    // had to catch up on.
    const PixelRect changed = fDamage.Intersect(PixelRect{0, 0, fWidth - 1, fHeight - 1});
    wl_surface_attach(fSurface, buffer->Buffer(), 0, 0);
    // Inclusive logical edges become a start and a length in buffer pixels: left 10, right 19 at
    // scale 2 give 20 and 20.
    wl_surface_damage_buffer(fSurface, changed.left * fScale, changed.top * fScale,
                             (changed.right - changed.left + 1) * fScale,
                             (changed.bottom - changed.top + 1) * fScale);
    buffer->Lend();
    fDamage = PixelRect{};
    fResized = false;
    fPlaceChanged = false;
    Commit();
    return true;
}

void HostSurface::Commit()
{
    // Nothing more until the compositor has shown this.
    fFrame = wl_surface_frame(fSurface);
    // The frame request takes effect with the commit after it, so the two must keep this order.
    wl_callback_add_listener(fFrame, &kFrameListener, this);
    wl_surface_commit(fSurface);
}

} // namespace platform::wayland
