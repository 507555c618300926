/*
 * Wraps one X window: the constructor creates it, sets its hints and maps it, and later calls
 * move, label, raise, focus and paint it. The role decides whether the window manager handles it
 * and which hints it carries. The position and size fields hold what was last asked for, not what
 * the server reports; Configure() combines them with the offset. Put() scales pixels into a reused
 * buffer and sends them in bands. No method here flushes the connection, so callers have to see to
 * that.
 */
#include "present/native/HostWindow.h"

#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstring>

#include "present/native/XHost.h"
#include "support/HotPath.h"

namespace platform::native {

namespace {

// WM_CLASS is two strings, each ended by a zero. sizeof counts the literal's own final zero, which
// gives 8 + 1 + 8 + 1 = 18 bytes.
constexpr char kClass[] = "lumitick\0Lumitick"; // WM_CLASS: instance, class
constexpr char kTabClass[] = "lumitick-title\0Lumitick";

// _MOTIF_WM_HINTS with no decorations: flags (decorations given), functions, decorations, ...
constexpr uint32 kNoDecorations[5] = {2, 0, 0, 0, 0};

} // namespace

HostWindow::HostWindow(XHost& host, HostRole role, const std::string& title, int32 x, int32 y,
                       int32 width, int32 height, bool focusable, bool borderless)
    : fHost(host), fRole(role), fX(x), fY(y), fWidth(width), fHeight(height), fTitle(title)
{
    xcb_connection_t* c = host.Connection();
    fId = xcb_generate_id(c);
    const uint32 mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    // Override-redirect windows bypass the window manager: they get no frame, and mapping or
    // moving them takes effect directly.
    const bool unmanaged = role == HostRole::kPopup || role == HostRole::kTab;
    // The server reads the values in the order of the mask bits, lowest first: background pixel,
    // override-redirect, event mask. A new attribute has to go in at its bit's place.
    const uint32 values[] = {0, unmanaged ? 1u : 0u,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, host.Depth(), fId, host.Root(), static_cast<int16>(x),
                      static_cast<int16>(y), static_cast<uint16>(width),
                      static_cast<uint16>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, host.Visual(),
                      mask, values);
    fGc = xcb_generate_id(c);
    xcb_create_gc(c, fGc, fId, 0, NULL);
    // The hints come before the mapping because a window manager reads them when the window is
    // mapped.
    SetHints(title, focusable, borderless);
    xcb_map_window(c, fId);
    // A pointer grab needs a viewable window, so it follows the mapping. A popup is unmanaged, so
    // its map request is not held up by a window manager.
    if (role == HostRole::kPopup)
        Grab();
}

HostWindow::~HostWindow()
{
    // Destroying it ends its grabs too.
    xcb_free_gc(fHost.Connection(), fGc);
    xcb_destroy_window(fHost.Connection(), fId);
}

void HostWindow::SetHints(const std::string& title, bool focusable, bool borderless)
{
    xcb_connection_t* c = fHost.Connection();
    xcb_ewmh_connection_t* ewmh = fHost.Ewmh();
    SetTitle(title);
    if (fRole == HostRole::kTab)
        xcb_icccm_set_wm_class(c, fId, sizeof kTabClass, kTabClass);
    else
        xcb_icccm_set_wm_class(c, fId, sizeof kClass, kClass);
    xcb_ewmh_set_wm_pid(ewmh, fId, static_cast<uint32>(getpid()));
    // The input hint tells the window manager whether this window wants the keyboard focus.
    xcb_icccm_wm_hints_t hints = {};
    xcb_icccm_wm_hints_set_input(&hints, focusable ? 1 : 0);
    xcb_icccm_wm_hints_set_normal(&hints);
    xcb_icccm_set_wm_hints(c, fId, &hints);
    xcb_icccm_set_wm_protocols(c, fId, fHost.protocols, 1, &fHost.deleteWindow);
    SetSizeHints(fWidth, fHeight);
    xcb_atom_t type = ewmh->_NET_WM_WINDOW_TYPE_NORMAL;
    // The states are written straight into the property, which works only before the window is
    // mapped; afterwards a window manager expects a message instead. Desktop 0xffffffff means all
    // desktops.
    if (fRole == HostRole::kTray) {
        type = ewmh->_NET_WM_WINDOW_TYPE_DOCK;
        xcb_atom_t states[] = {ewmh->_NET_WM_STATE_ABOVE, ewmh->_NET_WM_STATE_STICKY,
                               ewmh->_NET_WM_STATE_SKIP_TASKBAR, ewmh->_NET_WM_STATE_SKIP_PAGER};
        xcb_ewmh_set_wm_state(ewmh, fId, 4, states);
        xcb_ewmh_set_wm_desktop(ewmh, fId, 0xffffffff);
    } else if (fRole == HostRole::kPopup) {
        type = ewmh->_NET_WM_WINDOW_TYPE_POPUP_MENU;
    }
    xcb_ewmh_set_wm_window_type(ewmh, fId, 1, &type);
    // A tray goes without decorations even when borderless is false.
    if (borderless || fRole == HostRole::kTray) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, fHost.motifHints, fHost.motifHints, 32,
                            5, kNoDecorations);
    }
}

void HostWindow::SetSizeHints(int32 width, int32 height)
{
    // Placed where asked, its content at that point; the size is the window's own.
    xcb_size_hints_t size = {};
    xcb_icccm_size_hints_set_position(&size, 1, fX, fY);
    // Equal minimum and maximum sizes keep the user from resizing the window. Every change of size
    // of our own therefore has to renew them, as Place() does.
    xcb_icccm_size_hints_set_min_size(&size, width, height);
    xcb_icccm_size_hints_set_max_size(&size, width, height);
    xcb_icccm_size_hints_set_win_gravity(&size, XCB_GRAVITY_STATIC);
    xcb_icccm_set_wm_normal_hints(fHost.Connection(), fId, &size);
}

// Raises the popup and directs pointer and keyboard input to it. Both grabs are asynchronous, so
// events keep flowing. Their replies are discarded unread: nothing waits for them, they do not
// pile up in XCB, and whether a grab succeeded is not looked at.
void HostWindow::Grab()
{
    xcb_connection_t* c = fHost.Connection();
    const uint32 above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Events on our other windows still go to them; a press anywhere else comes here.
    xcb_discard_reply(c,
                      xcb_grab_pointer(c, 1, fId,
                                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                       XCB_CURRENT_TIME)
                          .sequence);
    xcb_discard_reply(
        c, xcb_grab_keyboard(c, 1, fId, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
               .sequence);
}

void HostWindow::Place(int32 x, int32 y, int32 width, int32 height)
{
    if (x == fX && y == fY && width == fWidth && height == fHeight)
        return;
    // The new limits go out before the new size, as a window manager may otherwise hold the window
    // to the old ones.
    if (width != fWidth || height != fHeight)
        SetSizeHints(width, height);
    // The position is stored without the offset, so a later Offset() starts from the place that
    // was asked for and shifts do not add up.
    fX = x, fY = y, fWidth = width, fHeight = height;
    Configure();
}

// Replaces the earlier offset and keeps it for later Place() calls. It is subtracted: with fX at
// 100 and dx at 4 the window goes to 96, and Offset(0, 0) brings it back to 100.
void HostWindow::Offset(int32 dx, int32 dy)
{
    fOffsetX = dx, fOffsetY = dy;
    Configure();
}

void HostWindow::Configure()
{
    // The order follows the mask bits: x, y, width, height.
    const int32 values[] = {fX - fOffsetX, fY - fOffsetY, fWidth, fHeight};
    xcb_configure_window(fHost.Connection(), fId,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

void HostWindow::SetTitle(const std::string& title)
{
    fTitle = title;
    // The length is in bytes, not characters. The title is set twice because window managers that
    // know the EWMH name prefer it, while older ones read only WM_NAME.
    const uint32 length = static_cast<uint32>(title.size());
    xcb_icccm_set_wm_name(fHost.Connection(), fId, XCB_ATOM_STRING, 8, length, title.c_str());
    xcb_ewmh_set_wm_name(fHost.Ewmh(), fId, length, title.c_str());
}

// Under a window manager, raising and focusing are its decision, so it is only asked; without one
// the window does both itself. Mapping comes first because focus can only go to a viewable window.
void HostWindow::Activate()
{
    xcb_connection_t* c = fHost.Connection();
    xcb_map_window(c, fId);
    if (fHost.HasWindowManager()) {
        // Source 1: an application asks.
        xcb_ewmh_request_change_active_window(
            fHost.Ewmh(), 0, fId, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL, XCB_CURRENT_TIME, XCB_NONE);
        return;
    }
    const uint32 above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    Focus();
}

void HostWindow::SetStrut(const std::vector<uint32>& strut)
{
    xcb_ewmh_connection_t* ewmh = fHost.Ewmh();
    // A strut is four edge widths (left, right, top, bottom) followed by a start and an end for
    // each edge. Forty pixels along the bottom of a screen 1920 wide are 0, 0, 0, 40, seven zeros
    // and 1919. A vector of any other length, such as an empty one, removes the reservation.
    if (strut.size() != 12) {
        xcb_delete_property(fHost.Connection(), fId, ewmh->_NET_WM_STRUT_PARTIAL);
        xcb_delete_property(fHost.Connection(), fId, ewmh->_NET_WM_STRUT);
        return;
    }
    xcb_change_property(fHost.Connection(), XCB_PROP_MODE_REPLACE, fId, ewmh->_NET_WM_STRUT_PARTIAL,
                        XCB_ATOM_CARDINAL, 32, 12, strut.data());
    // The older form, for window managers that know only it: the whole edges.
    xcb_change_property(fHost.Connection(), XCB_PROP_MODE_REPLACE, fId, ewmh->_NET_WM_STRUT,
                        XCB_ATOM_CARDINAL, 32, 4, strut.data());
}

void HostWindow::SetIcon(const std::vector<uint32>& icon)
{
    // An empty icon leaves the one already set in place.
    if (icon.empty() || fHost.netWmIcon == XCB_NONE)
        return;
    xcb_change_property(fHost.Connection(), XCB_PROP_MODE_REPLACE, fId, fHost.netWmIcon,
                        XCB_ATOM_CARDINAL, 32, static_cast<uint32>(icon.size()), icon.data());
}

void HostWindow::Raise()
{
    const uint32 above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(fHost.Connection(), fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

// Should the window stop being viewable, the focus reverts to the pointer root, so it then follows
// the pointer.
void HostWindow::Focus()
{
    xcb_set_input_focus(fHost.Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, fId, XCB_CURRENT_TIME);
}

// Sends an area of the buffer to the window, each pixel enlarged to s by s. The area is in buffer
// pixels with inclusive edges and is clipped to the buffer first; s must be at least 1, since it
// is a divisor below.
PLATFORM_HOT void HostWindow::Put(const Surface& buffer, const PixelRect& area, int32 s)
{
    const PixelRect clip = area.Intersect(PixelRect{0, 0, buffer.width - 1, buffer.height - 1});
    if (clip.IsEmpty() || buffer.bits == NULL)
        return;
    const int32 width = (clip.right - clip.left + 1) * s;
    // A source row costs rowBytes * s bytes. At 500 pixels and s = 2 that is 4000 * 2 = 8000, so a
    // limit of 262140 bytes allows 32 rows, and 100 rows go out as 32, 32, 32 and 4. The minimum
    // of 1 keeps the loop advancing when a single row exceeds the limit.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Whole source rows a band: as many as one request carries.
    const int32 bandRows = std::max<int32>(
        1, static_cast<int32>(fHost.MaxImageBytes() / (rowBytes * static_cast<size_t>(s))));
    for (int32 top = clip.top; top <= clip.bottom; top += bandRows) {
        const int32 bottom = std::min(clip.bottom, top + bandRows - 1);
        // Sized anew for each band, since the last may be shorter and the request below takes its
        // data length from fRows.size().
        fRows.resize(static_cast<size_t>(width) * (bottom - top + 1) * s);
        uint32* out = fRows.data();
        for (int32 y = top; y <= bottom; y++) {
            const uint32* row =
                reinterpret_cast<const uint32*>(buffer.bits + y * buffer.bytesPerRow) + clip.left;
            uint32* first = out;
            for (int32 x = 0; x <= clip.right - clip.left; x++, out += s)
                std::fill_n(out, s, row[x]);
            // The loop above left out one line past first. The finished line is then copied s - 1
            // times, so s = 3 makes two copies and s = 1 none.
            for (int32 dy = 1; dy < s; dy++, out += width)
                std::memcpy(out, first, rowBytes);
        }
        // The target position is scaled like the pixels. XCB has copied or written the data by the
        // time this returns, so the next band can reuse fRows.
        xcb_put_image(fHost.Connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, fId, fGc,
                      static_cast<uint16>(width), static_cast<uint16>((bottom - top + 1) * s),
                      static_cast<int16>(clip.left * s), static_cast<int16>(top * s), 0,
                      fHost.Depth(), static_cast<uint32>(fRows.size() * 4),
                      reinterpret_cast<const uint8*>(fRows.data()));
    }
}

} // namespace platform::native
