#include "present/native/XHost.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace platform::native {

namespace {

constexpr int32 kMaxScale = 4;
constexpr double kBaseDpi = 96;

template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

template <typename T> Reply<T> Owned(T* reply)
{
    return Reply<T>(reply, &free);
}

// Our pixels are B, G, R, pad in memory: a 24-bit TrueColor screen with 32 bits a pixel in
// least significant byte first order takes them as they are.
bool TakesOurPixels(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth != 24)
        return false;
    bool bits32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == 24)
            bits32 = it.data->bits_per_pixel == 32;
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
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
    int screenNumber = 0;
    fConnection = xcb_connect(name, &screenNumber);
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
    if (fScreen == NULL || !TakesOurPixels(setup, fScreen)) {
        fStatus = B_ERROR;
        fError = "no native windows: the X screen is not 24-bit TrueColor (try --presenter window)";
        return;
    }
    fEwmhReady =
        xcb_ewmh_init_atoms_replies(&fEwmh, xcb_ewmh_init_atoms(fConnection, &fEwmh), NULL) != 0;
    protocols = Atom("WM_PROTOCOLS");
    deleteWindow = Atom("WM_DELETE_WINDOW");
    motifHints = Atom("_MOTIF_WM_HINTS");
    // A request's length counts 4-byte words; keep room for the request's own header.
    fMaxImageBytes = static_cast<size_t>(xcb_get_maximum_request_length(fConnection)) * 4 - 64;
    if (!fEwmhReady || !SetUpKeyboard()) {
        fStatus = B_ERROR;
        fError = "no native windows: the X server lacks the window manager atoms or XKB";
        return;
    }
    fStatus = B_OK;
}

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

xcb_atom_t XHost::Atom(const char* name) const
{
    auto reply = Owned(xcb_intern_atom_reply(
        fConnection, xcb_intern_atom(fConnection, 0, static_cast<uint16>(strlen(name)), name),
        NULL));
    return reply != NULL ? reply->atom : XCB_NONE;
}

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

std::string XHost::KeyText(xcb_keycode_t key, uint16 state, uint32* keysym) const
{
    // A core event carries the modifiers and the group in its state: the keymap does the rest.
    xkb_state_update_mask(fKeys, state & 0xff, 0, 0, 0, 0, (state >> 13) & 3);
    *keysym = xkb_state_key_get_one_sym(fKeys, key);
    char text[16] = {};
    xkb_state_key_get_utf8(fKeys, key, text, sizeof text);
    return text;
}

std::vector<HostMonitor> XHost::Monitors() const
{
    HostMonitor screen;
    screen.name = "screen";
    screen.frame = HostRect{0, 0, Width(), Height()};
    screen.workArea = screen.frame;
    screen.primary = true;
    return {screen};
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
        if (line.rfind("Xft.dpi:", 0) != 0)
            continue;
        const double dpi = atof(line.c_str() + 8);
        const int32 scale = static_cast<int32>(dpi / kBaseDpi);
        return scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : scale;
    }
    return 1;
}

} // namespace platform::native
