/*
 * Connects to the Wayland compositor, binds the globals the surfaces need and turns the seat's
 * events into calls on an InputHandler. The constructor does the whole start-up and ends with
 * either B_OK or an error text. Afterwards the caller waits on Fd() and uses Read() and
 * Dispatch(), during which libwayland runs the static listeners; these get the host, or one
 * Output, back through their data pointer. An output gathers its properties over several events
 * and counts once its done event has come. Key repeat is made on this side: KeyEvent arms it, and
 * Repeat sends it when given a time that is due.
 */
#include "present/wayland/WaylandHost.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <InterfaceDefs.h>

#include "present/FramePace.h"
#include "present/wayland/LayerShell.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::wayland {

namespace {

WaylandHost& HostOf(void* data)
{
    return *static_cast<WaylandHost*>(data);
}

// Every listener names every event of the version bound: libwayland calls what it is given
// unchecked.

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version)
{
    HostOf(data).Global(registry, name, interface, version);
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    HostOf(data).GlobalRemove(name);
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* shell, uint32_t serial)
{
    // A compositor may treat a client that leaves pings unanswered as hung.
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener kShellListener = {OnPing};

void OnSeatCapabilities(void* data, wl_seat*, uint32_t capabilities)
{
    HostOf(data).SeatCapabilities(capabilities);
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y)
{
    HostOf(data).Input().PointerEnter(surface, serial, wl_fixed_to_double(x),
                                      wl_fixed_to_double(y));
}

void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface)
{
    HostOf(data).Input().PointerLeave(surface);
}

void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    HostOf(data).Input().PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void OnPointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button,
                     uint32_t state)
{
    HostOf(data).Input().PointerButton(serial, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

// Scroll lengths are summed up here and go out in OnPointerFrame, so both axes of one movement
// reach the handler as a single call.
void OnPointerAxis(void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value)
{
    WaylandHost& host = HostOf(data);
    (axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? host.wheelX : host.wheelY) +=
        static_cast<float>(wl_fixed_to_double(value));
}

void OnPointerFrame(void* data, wl_pointer*)
{
    WaylandHost& host = HostOf(data);
    // A frame also closes groups of motion or button events, which bring no scrolling.
    if (host.wheelX == 0 && host.wheelY == 0 && host.notchesX == 0 && host.notchesY == 0)
        return;
    // A notch is 10 lengths where the compositor gives no count of them.
    const float dx =
        host.wheelDiscrete ? static_cast<float>(host.notchesX) : std::round(host.wheelX / 10.0f);
    // Without a count, a length of 10 gives 1 notch and 15 gives 1.5, rounded to 2. With one, the
    // lengths are ignored, so the same step is not counted twice.
    const float dy =
        host.wheelDiscrete ? static_cast<float>(host.notchesY) : std::round(host.wheelY / 10.0f);
    // The sums belong to one frame: left standing, they would be added to the next one.
    host.wheelX = host.wheelY = 0;
    host.notchesX = host.notchesY = 0;
    host.wheelDiscrete = false;
    if (dx != 0 || dy != 0)
        host.Input().PointerWheel(dx, dy);
}

void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}

// Its count arrives in the same frame as the length for the same step; wheelDiscrete makes
// OnPointerFrame prefer the count on both axes.
void OnPointerAxisDiscrete(void* data, wl_pointer*, uint32_t axis, int32_t discrete)
{
    WaylandHost& host = HostOf(data);
    host.wheelDiscrete = true;
    (axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? host.notchesX : host.notchesY) += discrete;
}

// Sent from version 8 of the seat on, while Global binds 5 at most: this fills the listener's
// slot.
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener kPointerListener = {
    OnPointerEnter,        OnPointerLeave,       OnPointerMotion,     OnPointerButton,
    OnPointerAxis,         OnPointerFrame,       OnPointerAxisSource, OnPointerAxisStop,
    OnPointerAxisDiscrete, OnPointerAxisValue120};

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    HostOf(data).Keymap(format, fd, size);
}

void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*)
{
    // Keys already held as it comes are not repeated: they were pressed for someone else.
    HostOf(data).StopRepeat();
    HostOf(data).Input().KeyboardEnter(surface);
}

void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*)
{
    // Focus went elsewhere: a key still held is no longer ours to repeat.
    HostOf(data).StopRepeat();
}

void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    HostOf(data).KeyEvent(key, state);
}

void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group)
{
    HostOf(data).KeyModifiers(depressed, latched, locked, group);
}

void OnRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    HostOf(data).RepeatInfo(rate, delay);
}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

Output& OutputOf(void* data)
{
    return *static_cast<Output*>(data);
}

void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                      const char*, const char*, int32_t)
{
    // Once an xdg-output is watched, its logical position is the one to keep, and this event must
    // not overwrite it.
    Output& output = OutputOf(data);
    if (output.xdgOutput == NULL)
        output.x = x, output.y = y;
}

void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // A compositor may list other modes as well; just the current one says how many pixels are
    // shown.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        Output& output = OutputOf(data);
        output.modeWidth = width, output.modeHeight = height;
    }
}

// The events before this one each bring a part; done says that the set is complete and can be used
// together.
void OnOutputDone(void* data, wl_output*)
{
    Output& output = OutputOf(data);
    output.host->OutputDone(output);
}

void OnOutputScale(void* data, wl_output*, int32_t factor)
{
    // Kept at 1 or more because OutputDone divides by it.
    OutputOf(data).scale = std::max(1, factor);
}

// Name and description belong to version 4 of wl_output, bound here at 2 at most; the label comes
// from xdg-output instead.
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    Output& output = OutputOf(data);
    output.x = x, output.y = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    Output& output = OutputOf(data);
    output.width = width, output.height = height;
}

void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputName(void* data, zxdg_output_v1*, const char* name)
{
    OutputOf(data).label = name != NULL ? name : "";
}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {
    OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnXdgOutputName, OnXdgOutputDescription};

} // namespace

// Each early return leaves its reason in fError, and fStatus turns to B_OK on the last line alone.
// What was made up to a failure is kept for the destructor to free.
WaylandHost::WaylandHost(InputHandler& input) : fInput(input)
{
    const char* name = getenv("WAYLAND_DISPLAY");
    if (name == NULL || name[0] == '\0') {
        fError = "no Wayland surfaces: no compositor (the variable WAYLAND_DISPLAY is not set); "
                 "try --presenter native or --presenter terminal";
        return;
    }
    // NULL lets libwayland read WAYLAND_DISPLAY itself; the name fetched above serves the check
    // and the error text.
    fDisplay = wl_display_connect(NULL);
    if (fDisplay == NULL) {
        fError = std::string("no Wayland surfaces: cannot connect to the compositor \"") + name +
                 "\" that WAYLAND_DISPLAY names: " + strerror(errno);
        return;
    }
    fXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    fRegistry = wl_display_get_registry(fDisplay);
    // Added before the first round trip, as that is when the globals are announced and Global
    // binds them.
    wl_registry_add_listener(fRegistry, &kRegistryListener, this);
    // The globals, then what binding them told (the outputs' places, the seat's devices).
    if (wl_display_roundtrip(fDisplay) < 0 || wl_display_roundtrip(fDisplay) < 0) {
        fError = "no Wayland surfaces: the compositor broke the connection at once";
        return;
    }
    // These four are required. Seat, subcompositor, decoration manager and xdg-output manager may
    // be absent, so code that uses them has to expect null. A wl_compositor below version 4 is not
    // bound and counts as missing.
    const char* missing = fCompositor == NULL   ? "wl_compositor (version 4)"
                          : fShm == NULL        ? "wl_shm"
                          : fShell == NULL      ? "xdg_wm_base"
                          : fLayerShell == NULL ? "layer shell (zwlr_layer_shell_v1)"
                                                : NULL;
    if (missing != NULL) {
        fError = std::string("no Wayland surfaces: the compositor offers no ") + missing +
                 ", which the tray needs";
        return;
    }
    // Outputs() lists those whose done event has come, so this also fails when no output got a
    // usable size in the two round trips.
    if (Outputs().empty()) {
        fError = "no Wayland surfaces: the compositor has no output";
        return;
    }
    // From here on OutputDone reports changes to the input handler; during start-up it keeps
    // quiet.
    fStatus = B_OK;
}

WaylandHost::~WaylandHost()
{
    // Without a connection nothing else was created: the xkb context, too, is made after
    // connecting.
    if (fDisplay == NULL)
        return;
    for (Output* output : fOutputs) {
        if (output->xdgOutput != NULL)
            zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
        delete output;
    }
    if (fPointer != NULL)
        wl_pointer_destroy(fPointer);
    if (fKeyboard != NULL)
        wl_keyboard_destroy(fKeyboard);
    if (fSeat != NULL)
        wl_seat_destroy(fSeat);
    if (fOutputManager != NULL)
        zxdg_output_manager_v1_destroy(fOutputManager);
    if (fDecorations != NULL)
        zxdg_decoration_manager_v1_destroy(fDecorations);
    if (fLayerShell != NULL)
        zwlr_layer_shell_v1_destroy(fLayerShell);
    if (fShell != NULL)
        xdg_wm_base_destroy(fShell);
    if (fShm != NULL)
        wl_shm_destroy(fShm);
    if (fSubcompositor != NULL)
        wl_subcompositor_destroy(fSubcompositor);
    if (fCompositor != NULL)
        wl_compositor_destroy(fCompositor);
    if (fRegistry != NULL)
        wl_registry_destroy(fRegistry);
    // The destroy requests above are merely queued until this flush, and every proxy must be gone
    // before the disconnect frees the display.
    wl_display_flush(fDisplay);
    wl_display_disconnect(fDisplay);
    // The xkb unref functions accept null, so a host that got no keymap needs no checks here.
    xkb_state_unref(fKeys);
    xkb_keymap_unref(fKeymap);
    xkb_context_unref(fXkb);
}

int WaylandHost::Fd() const
{
    return fDisplay != NULL ? wl_display_get_fd(fDisplay) : -1;
}

// Blocks when no event is waiting, so it is meant for when Fd() is readable. False means that the
// connection has failed. It needs a display, as do Dispatch() and Lost().
bool WaylandHost::Read()
{
    return wl_display_dispatch(fDisplay) >= 0;
}

// Handles events already read into the queue, without reading more, then sends what the handlers
// and the caller have requested. An error gives false just as an empty queue does; Lost() tells
// them apart.
bool WaylandHost::Dispatch()
{
    const int handled = wl_display_dispatch_pending(fDisplay);
    wl_display_flush(fDisplay);
    return handled > 0;
}

bool WaylandHost::Lost() const
{
    return wl_display_get_error(fDisplay) != 0;
}

void WaylandHost::Global(wl_registry* registry, uint32 name, const char* interface, uint32 version)
{
    // Binds the lower of what is offered and what this code handles: version 6 offered with a
    // highest of 4 gives 4. Raising a highest number can bring new events, which the listener
    // tables must then have handlers for.
    const auto bind = [&](const wl_interface* what, uint32 highest) {
        return wl_registry_bind(registry, name, what, std::min(version, highest));
    };
    if (strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        // Version 4: damage in the buffer's own pixels.
        fCompositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (strcmp(interface, wl_subcompositor_interface.name) == 0) {
        // For our own title bars, where the compositor draws none.
        fSubcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        // No listener for its formats: XRGB8888, the one ShmBuffer uses, is one of the two that
        // the protocol requires of every compositor.
        fShm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && fSeat == NULL) {
        // The first seat is taken and further ones are passed over. Version 5 is the one that
        // brings the pointer's frame and discrete scroll events.
        fSeat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(fSeat, &kSeatListener, this);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        fShell = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 3));
        xdg_wm_base_add_listener(fShell, &kShellListener, this);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        fLayerShellVersion = std::min<uint32>(version, 4);
        fLayerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        fDecorations = static_cast<zxdg_decoration_manager_v1*>(
            bind(&zxdg_decoration_manager_v1_interface, 1));
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        fOutputManager =
            static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 2));
        // Globals come in no fixed order. Outputs announced before the manager are watched from
        // here, later ones as they are added below.
        for (Output* output : fOutputs)
            WatchOutput(*output);
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        // Allocated on its own so that the address given to the listeners stays good while
        // fOutputs grows.
        Output* output = new Output;
        output->name = name;
        output->host = this;
        output->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(output->output, &kOutputListener, output);
        fOutputs.push_back(output);
        WatchOutput(*output);
    }
}

void WaylandHost::WatchOutput(Output& output)
{
    // Does nothing until the manager is there, and nothing twice, so both callers in Global can
    // call it freely.
    if (fOutputManager == NULL || output.xdgOutput != NULL)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(fOutputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

// Called for the removal of whichever global; a name that belongs to no output is ignored.
void WaylandHost::GlobalRemove(uint32 name)
{
    auto found = std::find_if(fOutputs.begin(), fOutputs.end(),
                              [&](const Output* o) { return o->name == name; });
    if (found == fOutputs.end())
        return;
    Output* output = *found;
    fOutputs.erase(found);
    // Told after the output has left the list but before it is freed: Outputs() no longer shows
    // it, while a pointer the handler still holds can be compared and dropped.
    fInput.OutputsChanged();
    if (output->xdgOutput != NULL)
        zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
    delete output;
}

void WaylandHost::OutputDone(Output& output)
{
    // Without logical sizes (no xdg-output): its pixels over its scale.
    if (output.width <= 0 || output.height <= 0) {
        // A mode of 3840 x 2160 at scale 2 gives 1920 x 1080 logical pixels.
        output.width = output.modeWidth / std::max(1, output.scale);
        output.height = output.modeHeight / std::max(1, output.scale);
    }
    // With neither a logical size nor a current mode the output stays out of Outputs().
    output.done = output.width > 0 && output.height > 0;
    if (fStatus == B_OK)
        fInput.OutputsChanged();
}

// The pointers stay owned by the host and end when GlobalRemove frees the output, so they are not
// to be kept across OutputsChanged().
std::vector<const Output*> WaylandHost::Outputs() const
{
    std::vector<const Output*> ready;
    for (const Output* output : fOutputs) {
        if (output->done)
            ready.push_back(output);
    }
    return ready;
}

// Searches the outputs still waiting for their done event as well; NULL when the compositor's
// object is not known, or no longer.
const Output* WaylandHost::FindOutput(wl_output* output) const
{
    for (const Output* o : fOutputs) {
        if (o->output == output)
            return o;
    }
    return NULL;
}

// The event carries the full set of devices, not a change, so it is compared with what is held: a
// device is fetched when it appears, released when it goes, and left alone when the event repeats.
void WaylandHost::SeatCapabilities(uint32 capabilities)
{
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (pointer && fPointer == NULL) {
        fPointer = wl_seat_get_pointer(fSeat);
        wl_pointer_add_listener(fPointer, &kPointerListener, this);
    } else if (!pointer && fPointer != NULL) {
        wl_pointer_release(fPointer);
        fPointer = NULL;
    }
    if (keyboard && fKeyboard == NULL) {
        fKeyboard = wl_seat_get_keyboard(fSeat);
        wl_keyboard_add_listener(fKeyboard, &kKeyboardListener, this);
    } else if (!keyboard && fKeyboard != NULL) {
        wl_keyboard_release(fKeyboard);
        fKeyboard = NULL;
    }
}

// The descriptor is ours to close on each path out. When a step fails the former keymap stays in
// use, as nothing is replaced until both the new keymap and its state exist.
void WaylandHost::Keymap(uint32 format, int fd, uint32 size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || fXkb == NULL || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (text == MAP_FAILED)
        return;
    // The map is a string of `size` bytes, its end included: never read past it.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        fXkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == NULL)
        return;
    xkb_state* state = xkb_state_new(keymap);
    if (state == NULL) {
        xkb_keymap_unref(keymap);
        return;
    }
    // The new state starts with no modifiers held; the compositor's next modifiers event fills it.
    xkb_state_unref(fKeys);
    xkb_keymap_unref(fKeymap);
    fKeymap = keymap;
    fKeys = state;
}

void WaylandHost::KeyEvent(uint32 key, uint32 state)
{
    if (fKeys == NULL)
        return;
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        // Letting go of another key changes nothing: with A held and then B, B repeats, and
        // releasing A leaves it repeating.
        if (fRepeatKey == key + 1)
            fRepeatKey = 0;
        return;
    }
    SendKey(key);
    // Wayland's key codes are evdev's; xkb's are those plus 8. Modifiers do not repeat.
    if (fRepeatRate > 0 && xkb_keymap_key_repeats(fKeymap, key + 8)) {
        // Stored one higher so that 0 can mean no key. Pressing a key that does not repeat leaves
        // this alone, so Shift does not stop a letter being repeated.
        fRepeatKey = key + 1;
        fRepeatNext = present::RealTime() + fRepeatDelay;
    }
}

// The rate is in keys a second and the delay in milliseconds, kept as microseconds: 600 becomes
// 600000. Negative values count as 0, and a rate of 0 turns repeating off.
void WaylandHost::RepeatInfo(int32 rate, int32 delay)
{
    fRepeatRate = std::max<int32>(0, rate);
    fRepeatDelay = static_cast<bigtime_t>(std::max<int32>(0, delay)) * 1000;
    // Repeat divides by the rate, so no key may stay armed once it is 0.
    if (fRepeatRate == 0)
        fRepeatKey = 0;
}

// Expects to be called often, with a time from the clock KeyEvent used, present::RealTime().
// Before the repeat is due it does nothing.
void WaylandHost::Repeat(bigtime_t now)
{
    if (fRepeatKey == 0 || now < fRepeatNext || fKeys == NULL)
        return;
    const uint32 key = fRepeatKey - 1;
    SendKey(key);
    // One repeat a wake: a late loop does not send a burst of them.
    const bigtime_t interval = 1000000 / fRepeatRate;
    // At 25 a second the interval is 40000. Due at 1000000 and woken at 1010000, the next is
    // 1040000, which keeps the beat; woken at 1200000, it is 1220000, half an interval on.
    fRepeatNext = std::max(fRepeatNext + interval, now + interval / 2);
}

// The key as the keymap and the modifiers held now say: its keysym and the text it types.
void WaylandHost::SendKey(uint32 key)
{
    const xkb_keycode_t code = key + 8;
    const uint32 keysym = xkb_state_key_get_one_sym(fKeys, code);
    // Stays an empty string for keys that type nothing; xkb cuts a longer text to fit and ends it
    // with a zero.
    char text[16] = {};
    xkb_state_key_get_utf8(fKeys, code, text, sizeof text);
    // The handler gets the code as Wayland sent it, without the 8 added for xkb.
    fInput.Key(key, text, keysym, fModifiers);
}

void WaylandHost::KeyModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group)
{
    if (fKeys == NULL)
        return;
    // Wayland sends one group, already worked out, so it goes in as the locked layout and the
    // other two layouts are 0.
    xkb_state_update_mask(fKeys, depressed, latched, locked, 0, 0, group);
    const struct {
        const char* name;
        uint32 flag;
    } kinds[] = {{XKB_MOD_NAME_SHIFT, B_SHIFT_KEY},
                 {XKB_MOD_NAME_CTRL, B_CONTROL_KEY},
                 {XKB_MOD_NAME_ALT, B_COMMAND_KEY},
                 {XKB_MOD_NAME_LOGO, B_OPTION_KEY}};
    // Built anew from xkb's state each time, so a released modifier drops out by itself.
    fModifiers = 0;
    for (const auto& kind : kinds) {
        // The call gives -1 for a modifier that the keymap does not have; comparing with 0 keeps
        // that from counting as held.
        if (xkb_state_mod_name_is_active(fKeys, kind.name, XKB_STATE_MODS_EFFECTIVE) > 0)
            fModifiers |= kind.flag;
    }
}

} // namespace platform::wayland
