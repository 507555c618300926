/*
 * Connects to the X server, rejects a screen whose pixel layout differs from ours, and answers
 * questions about monitors, panels, window manager, scale and keys over that one connection. The
 * constructor does the set-up in steps and stops at the first failure, leaving a status and a
 * message, so the queries are for an object whose InitCheck() gave B_OK. Events flow the other
 * way: WatchScreen subscribes, and ScreenChanged sorts what arrives and stores a new screen size.
 * Monitors measures right and bottom struts from that size, so pass it the pending events before
 * asking for monitors again. Most queries block for a round trip to the server.
 */
#include "present/native/XHost.h"

#include <xcb/randr.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace platform::native {

namespace {

// Upper bound for the scale taken from the resources; ResourceScale clamps to it.
constexpr int32 kMaxScale = 4;
constexpr double kBaseDpi = 96;

// XCB hands out replies allocated with malloc, so the deleter has to be free and not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

// Takes ownership of a reply. NULL, which XCB returns for a failed request, is fine here:
// unique_ptr then never calls free, and callers test for it.
template <typename T> Reply<T> Owned(T* reply)
{
    return Reply<T>(reply, &free);
}

// Our pixels are B, G, R, pad in memory: a 24-bit TrueColor screen with 32 bits a pixel in
// least significant byte first order takes them as they are.
bool TakesOurPixels(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    // With the least significant byte first, a pixel 0x00RRGGBB lies in memory as BB GG RR 00,
    // which is our order. The other byte order would swap the channels.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth != 24)
        return false;
    // Depth 24 doesn't settle the storage size: a server may pack such pixels in 24 bits. The
    // format list tells, and it has to be read before the visual loop, which returns at the first
    // match.
    bool bits32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == 24)
            bits32 = it.data->bits_per_pixel == 32;
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        // Visuals are grouped by depth, so the root's visual is searched for in every group. Its
        // masks must put red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual)
                return bits32 && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                       v.data->blue_mask == 0xff;
        }
    }
    return false;
}

} // namespace

XHost::XHost()
{
    const char* name = getenv("DISPLAY");
    if (name == NULL || name[0] == '\0') {
        fStatus = B_ERROR;
        fError = "no native windows: no X display (the variable DISPLAY is not set); run in a "
                 "terminal with --presenter terminal";
        return;
    }
    // xcb_connect fills this in from the display name: ":0.1" gives 1, and the loop below then
    // steps one screen on.
    int screenNumber = 0;
    fConnection = xcb_connect(name, &screenNumber);
    // xcb_connect returns a connection object even when it fails, never NULL, so the error has to
    // be asked for. The destructor still disconnects it, which frees it.
    if (xcb_connection_has_error(fConnection)) {
        fStatus = B_ERROR;
        fError = std::string("no native windows: cannot open the X display \"") + name +
                 "\" that DISPLAY names; run in a terminal with --presenter terminal";
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(fConnection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; i++)
        xcb_screen_next(&screens);
    fScreen = screens.data;
    if (fScreen != NULL)
        fWidth = fScreen->width_in_pixels, fHeight = fScreen->height_in_pixels;
    if (fScreen == NULL || !TakesOurPixels(setup, fScreen)) {
        fStatus = B_ERROR;
        fError = "no native windows: the X screen is not 24-bit TrueColor (try --presenter window)";
        return;
    }
    // Remembered apart from fStatus because the destructor may wipe fEwmh only if this succeeded.
    // A failure is reported further down, together with the keyboard's.
    fEwmhReady =
        xcb_ewmh_init_atoms_replies(&fEwmh, xcb_ewmh_init_atoms(fConnection, &fEwmh), NULL) != 0;
    protocols = Atom("WM_PROTOCOLS");
    deleteWindow = Atom("WM_DELETE_WINDOW");
    motifHints = Atom("_MOTIF_WM_HINTS");
    netWmIcon = Atom("_NET_WM_ICON");
    // This reply belongs to the connection's own cache and must not be freed, hence no Owned()
    // around it.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(fConnection, &xcb_randr_id);
    if (randr != NULL && randr->present) {
        // RandR expects a client to state its version before other requests. Monitors came with
        // 1.5, so a server answering 1.4 leaves fRandr false and the whole screen counts as one
        // monitor.
        auto version = Owned(xcb_randr_query_version_reply(
            fConnection, xcb_randr_query_version(fConnection, 1, 5), NULL));
        fRandr = version != NULL && (version->major_version > 1 || version->minor_version >= 5);
        fRandrEvents = randr->first_event;
    }
    // A request's length counts 4-byte words; keep room for the request's own header.
    fMaxImageBytes = static_cast<size_t>(xcb_get_maximum_request_length(fConnection)) * 4 - 64;
    if (!fEwmhReady || !SetUpKeyboard()) {
        fStatus = B_ERROR;
        fError = "no native windows: the X server lacks the window manager atoms or XKB";
        return;
    }
    fStatus = B_OK;
}

// Runs after a constructor that stopped early too, so each part is tested first. Release goes in
// reverse order of creation, with the connection last.
XHost::~XHost()
{
    if (fKeys != NULL)
        xkb_state_unref(fKeys);
    if (fKeymap != NULL)
        xkb_keymap_unref(fKeymap);
    if (fXkb != NULL)
        xkb_context_unref(fXkb);
    if (fEwmhReady)
        xcb_ewmh_connection_wipe(&fEwmh);
    if (fConnection != NULL)
        xcb_disconnect(fConnection);
}

// The 0 asks the server to create the atom if nobody has yet, so XCB_NONE comes back only when the
// request itself failed. Each call waits for its reply.
xcb_atom_t XHost::Atom(const char* name) const
{
    auto reply = Owned(xcb_intern_atom_reply(
        fConnection, xcb_intern_atom(fConnection, 0, static_cast<uint16>(strlen(name)), name),
        NULL));
    return reply != NULL ? reply->atom : XCB_NONE;
}

// The XKB extension must be set up on the connection before the device and keymap calls can work.
// On failure, whatever was already created stays in its field for the destructor to release.
bool XHost::SetUpKeyboard()
{
    if (xkb_x11_setup_xkb_extension(
            fConnection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, NULL, NULL, NULL, NULL) == 0)
        return false;
    fXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(fConnection);
    if (fXkb == NULL || device < 0)
        return false;
    fKeymap =
        xkb_x11_keymap_new_from_device(fXkb, fConnection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (fKeymap != NULL)
        fKeys = xkb_x11_state_new_from_device(fKeymap, fConnection, device);
    return fKeys != NULL;
}

// Const, yet it overwrites the state inside fKeys. The whole mask is replaced on each call, so
// nothing carries over from the previous key, but the update must come before both lookups. Bits 0
// to 7 are modifiers and 13 to 14 the group: 0x2001 gives modifier mask 1 (Shift) and group 1. The
// mouse button bits between them are dropped.
std::string XHost::KeyText(xcb_keycode_t key, uint16 state, uint32* keysym) const
{
    // A core event carries the modifiers and the group in its state: the keymap does the rest.
    xkb_state_update_mask(fKeys, state & 0xff, 0, 0, 0, 0, (state >> 13) & 3);
    *keysym = xkb_state_key_get_one_sym(fKeys, key);
    // Room for 15 bytes and the terminator; longer text is cut. A key that types nothing gives an
    // empty string.
    char text[16] = {};
    xkb_state_key_get_utf8(fKeys, key, text, sizeof text);
    return text;
}

// Empty means "no answer", whether RandR is too old, the request failed or no monitor is active;
// Monitors then falls back to the whole screen. Work areas start as the full frames and are
// narrowed there.
std::vector<HostMonitor> XHost::RandrMonitors() const
{
    std::vector<HostMonitor> monitors;
    if (!fRandr)
        return monitors;
    auto reply = Owned(xcb_randr_get_monitors_reply(
        fConnection, xcb_randr_get_monitors(fConnection, fScreen->root, 1), NULL));
    if (reply == NULL)
        return monitors;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        // Skipped before either vector grows, so names[i] stays the request for monitors[i].
        if (m.width == 0 || m.height == 0)
            continue;
        HostMonitor monitor;
        monitor.frame = HostRect{m.x, m.y, m.width, m.height};
        monitor.workArea = monitor.frame;
        monitor.primary = m.primary != 0;
        monitors.push_back(monitor);
        // Only sent here; the replies are read in the next loop, so all the names cost about one
        // round trip instead of one each.
        names.push_back(xcb_get_atom_name(fConnection, m.name));
    }
    for (size_t i = 0; i < monitors.size(); i++) {
        auto name = Owned(xcb_get_atom_name_reply(fConnection, names[i], NULL));
        if (name != NULL) {
            // The name in the reply has no terminating NUL, so its length must be passed.
            monitors[i].name.assign(xcb_get_atom_name_name(name.get()),
                                    static_cast<size_t>(xcb_get_atom_name_name_length(name.get())));
        }
    }
    return monitors;
}

std::vector<xcb_window_t> XHost::OtherWindows(const std::vector<xcb_window_t>& ours)
{
    // The window manager's clients, and the root's own children for panels that run without one
    // (under a window manager those are its frames, which carry no struts).
    std::vector<xcb_window_t> windows;
    xcb_ewmh_get_windows_reply_t clients;
    if (xcb_ewmh_get_client_list_reply(&fEwmh, xcb_ewmh_get_client_list(&fEwmh, 0), &clients,
                                       NULL)) {
        // Copied before the wipe, which frees the reply the array lies in.
        windows.assign(clients.windows, clients.windows + clients.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&clients);
    }
    auto tree =
        Owned(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fScreen->root), NULL));
    if (tree != NULL) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.insert(windows.end(), children,
                       children + xcb_query_tree_children_length(tree.get()));
    }
    // A window can be in both lists when it is a client and a direct child of the root.
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&](xcb_window_t w) {
                                     return std::find(ours.begin(), ours.end(), w) != ours.end();
                                 }),
                  windows.end());
    return windows;
}

std::vector<HostMonitor> XHost::Monitors(const std::vector<xcb_window_t>& ours)
{
    std::vector<HostMonitor> monitors = RandrMonitors();
    if (monitors.empty()) {
        HostMonitor screen;
        screen.name = "screen";
        screen.frame = HostRect{0, 0, Width(), Height()};
        screen.workArea = screen.frame;
        screen.primary = true;
        monitors.push_back(screen);
    }
    // Each mapped window's strut: the band along an edge of the root it keeps for itself.
    xcb_ewmh_connection_t* ewmh = &fEwmh;
    const std::vector<xcb_window_t> windows = OtherWindows(ours);
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_property_cookie_t> partial, whole;
    // Three requests per window go out before any reply is awaited, which keeps the cost low with
    // many windows.
    for (xcb_window_t w : windows) {
        states.push_back(xcb_get_window_attributes(fConnection, w));
        partial.push_back(xcb_ewmh_get_wm_strut_partial(ewmh, w));
        whole.push_back(xcb_ewmh_get_wm_strut(ewmh, w));
    }
    for (size_t i = 0; i < windows.size(); i++) {
        // All three replies are fetched before the skip below, so none is left waiting in the
        // connection. A window destroyed meanwhile yields NULL or 0 here and is passed over.
        auto state = Owned(xcb_get_window_attributes_reply(fConnection, states[i], NULL));
        xcb_ewmh_wm_strut_partial_t s = {};
        xcb_ewmh_get_extents_reply_t e = {};
        bool any = xcb_ewmh_get_wm_strut_partial_reply(ewmh, partial[i], &s, NULL) != 0;
        const bool plain = xcb_ewmh_get_wm_strut_reply(ewmh, whole[i], &e, NULL) != 0;
        if (!any && plain) {
            // The older form: whole edges.
            s = {e.left, e.right,     e.top, e.bottom,    0, 0xffffffffu,
                 0,      0xffffffffu, 0,     0xffffffffu, 0, 0xffffffffu};
            any = true;
        }
        // A client the window manager lists is its own while unmapped (iconified) too.
        if (!any || state == NULL || state->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // Struts don't add up: each edge keeps the furthest limit so far, so top panels of 30 and
        // 24 leave the top at 30.
        for (HostMonitor& m : monitors) {
            const HostRect& f = m.frame;
            HostRect& w = m.workArea;
            // Whether the strut's span, with both ends included, touches the monitor's side. For a
            // monitor from y 1080, a span of 0 to 1079 fails since 1079 < 1080. 64 bits hold the
            // unsigned ends and the sum without overflow.
            auto across = [](int64 from, int64 to, int32 low, int32 size) {
                return from < int64(low) + size && to >= low;
            };
            int32 left = w.x, top = w.y, right = w.Right(), bottom = w.Bottom();
            // Struts count from the root's edge, not the monitor's. A left strut of 48 doesn't
            // reach a monitor at x 1920 and leaves it alone. The cap of 1 << 20 keeps a huge value
            // from turning negative in the cast.
            if (s.left > 0 && int64(s.left) > f.x &&
                across(s.left_start_y, s.left_end_y, f.y, f.height))
                left = std::max<int32>(left, static_cast<int32>(std::min<uint32>(s.left, 1 << 20)));
            // Measured back from the root's right edge: on a root 3840 wide, a strut of 60 ends
            // the work area at 3780, and a monitor whose right edge is 1920 isn't touched.
            if (s.right > 0 && int64(Width()) - s.right < f.Right() &&
                across(s.right_start_y, s.right_end_y, f.y, f.height))
                right = std::min<int32>(
                    right, Width() - static_cast<int32>(std::min<uint32>(s.right, 1 << 20)));
            if (s.top > 0 && int64(s.top) > f.y && across(s.top_start_x, s.top_end_x, f.x, f.width))
                top = std::max<int32>(top, static_cast<int32>(std::min<uint32>(s.top, 1 << 20)));
            if (s.bottom > 0 && int64(Height()) - s.bottom < f.Bottom() &&
                across(s.bottom_start_x, s.bottom_end_x, f.x, f.width))
                bottom = std::min<int32>(
                    bottom, Height() - static_cast<int32>(std::min<uint32>(s.bottom, 1 << 20)));
            // Struts that cross leave a size of 0, never a negative one.
            w = HostRect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
        }
    }
    return monitors;
}

// The mask replaces whatever this connection selected on the root before, so further root events
// have to be added here. The requests are only queued until the connection is next flushed.
void XHost::WatchScreen()
{
    // The root's properties (the window manager's client list and work area change as panels
    // come and go) and its children mapped and unmapped (panels without a window manager).
    const uint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(fConnection, fScreen->root, XCB_CW_EVENT_MASK, &mask);
    if (fRandr) {
        xcb_randr_select_input(fConnection, fScreen->root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
}

// For map, unmap and destroy events `about` is filled in even when the result is false, so test
// the result first.
bool XHost::ScreenChanged(const xcb_generic_event_t* event, xcb_window_t* about)
{
    *about = XCB_NONE;
    // The top bit marks events sent by another client; without the mask those would match no type.
    const uint8 type = event->response_type & 0x7f;
    if (fRandr && type == fRandrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_randr_screen_change_notify_event_t*>(event);
        // The event gives the size before rotation: 1920 by 1080 turned by 90 degrees makes fWidth
        // 1080 and fHeight 1920.
        const bool turned =
            e->rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
        fWidth = turned ? e->height : e->width;
        fHeight = turned ? e->width : e->height;
        return true;
    }
    if (fRandr && type == fRandrEvents + XCB_RANDR_NOTIFY)
        return true;
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return e->window == fScreen->root &&
               (e->atom == fEwmh._NET_WORKAREA || e->atom == fEwmh._NET_CLIENT_LIST ||
                e->atom == fEwmh._NET_SUPPORTING_WM_CHECK);
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        *about = e->window;
        // `event` is the window the notice was selected on. Requiring the root keeps out the
        // notices a window of ours gets about itself.
        return e->event == fScreen->root;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        *about = e->window;
        return e->event == fScreen->root;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        *about = e->window;
        return e->event == fScreen->root;
    }
    default:
        return false;
    }
}

bool XHost::HasWindowManager()
{
    // The window it names must still be there: a manager that was killed leaves the name.
    xcb_window_t check = XCB_NONE;
    if (xcb_ewmh_get_supporting_wm_check_reply(
            &fEwmh, xcb_ewmh_get_supporting_wm_check(&fEwmh, fScreen->root), &check, NULL) == 0 ||
        check == XCB_NONE)
        return false;
    // Asking for the attributes is the test of existence: for a window that is gone the server
    // answers with an error, which arrives here as NULL.
    auto attributes = Owned(xcb_get_window_attributes_reply(
        fConnection, xcb_get_window_attributes(fConnection, check), NULL));
    return attributes != NULL;
}

int32 XHost::ResourceScale() const
{
    // The resources xrdb set: lines of "name:\tvalue" on the root window.
    auto reply = Owned(xcb_get_property_reply(fConnection,
                                              xcb_get_property(fConnection, 0, fScreen->root,
                                                               XCB_ATOM_RESOURCE_MANAGER,
                                                               XCB_ATOM_STRING, 0, 64 * 1024),
                                              NULL));
    if (reply == NULL)
        return 1;
    std::istringstream lines(
        std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    static_cast<size_t>(xcb_get_property_value_length(reply.get()))));
    for (std::string line; std::getline(lines, line);) {
        // Matches only at the start of a line, and the first such line decides.
        if (line.rfind("Xft.dpi:", 0) != 0)
            continue;
        const double dpi = atof(line.c_str() + 8);
        // Rounds down: 144 gives 1, 192 gives 2, and 480 gives 5, cut to 4. Text that is no number
        // reads as 0 and ends up as 1.
        const int32 scale = static_cast<int32>(dpi / kBaseDpi);
        return scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : scale;
    }
    return 1;
}

} // namespace platform::native
