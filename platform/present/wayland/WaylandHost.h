// The Wayland compositor the Wayland presenter shows our windows on: the connection
// (libwayland-client), the globals it offers (compositor, shared memory, seat, the xdg shell,
// the layer shell, server-side decorations, output positions), its outputs with their logical
// place and integer scale, and the seat's pointer and keyboard, whose events go to the input
// handler given (the keyboard's map through xkbcommon, so that a key says what text it types).
// A held key repeats as the compositor's repeat_info says: the compositor sends one press, the
// client makes the repeats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <OS.h>
#include <SupportDefs.h>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_subcompositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::wayland {

class WaylandHost;

// One output of the compositor, in the compositor's logical space.
struct Output {
    WaylandHost* host = NULL;
    uint32 name = 0;   // the registry's name of its global
    std::string label; // the compositor's name for it ("HEADLESS-1"), when it says
    wl_output* output = NULL;
    zxdg_output_v1* xdgOutput = NULL;
    int32 x = 0, y = 0, width = 0, height = 0; // logical
    int32 modeWidth = 0, modeHeight = 0;       // its pixels, when no logical size came
    int32 scale = 1;
    bool done = false;
};

// What the seat reports, in the surface's own coordinates (logical pixels).
class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual void PointerEnter(wl_surface* surface, uint32 serial, double x, double y) = 0;
    virtual void PointerLeave(wl_surface* surface) = 0;
    virtual void PointerMotion(double x, double y) = 0;
    // `button` as Linux input codes (BTN_LEFT ...).
    virtual void PointerButton(uint32 serial, uint32 button, bool pressed) = 0;
    // Notches: down and right positive.
    virtual void PointerWheel(float deltaX, float deltaY) = 0;
    virtual void KeyboardEnter(wl_surface* surface) = 0;
    // The text the key types ("" for none), its keysym, and the modifiers held.
    virtual void Key(uint32 key, const std::string& text, uint32 keysym, uint32 modifiers) = 0;
    // The outputs came, went or changed.
    virtual void OutputsChanged() = 0;
};

class WaylandHost {
public:
    // Connects to the compositor WAYLAND_DISPLAY names.
    explicit WaylandHost(InputHandler& input);
    ~WaylandHost();
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    // B_OK when connected to a compositor that offers what the tray needs (shared memory, the
    // xdg shell and the layer shell); otherwise Error() says why.
    status_t InitCheck() const { return fStatus; }
    const std::string& Error() const { return fError; }

    wl_display* Display() const { return fDisplay; }
    int Fd() const;
    // Reads what the compositor sent and handles it; false once the connection broke.
    bool Read();
    // Handles what was read already; true when there was some. Sends what was asked.
    bool Dispatch();
    // The compositor went away (or the connection broke).
    bool Lost() const;

    wl_compositor* Compositor() const { return fCompositor; }
    wl_subcompositor* Subcompositor() const { return fSubcompositor; }
    wl_shm* Shm() const { return fShm; }
    wl_seat* Seat() const { return fSeat; }
    xdg_wm_base* Shell() const { return fShell; }
    zwlr_layer_shell_v1* LayerShell() const { return fLayerShell; }
    uint32 LayerShellVersion() const { return fLayerShellVersion; }
    zxdg_decoration_manager_v1* Decorations() const { return fDecorations; }

    // Ready outputs (their place and size known), in the order the compositor offered them.
    std::vector<const Output*> Outputs() const;
    const Output* FindOutput(wl_output* output) const;

    // Modifiers as the desktop's key flags (B_SHIFT_KEY ...).
    uint32 Modifiers() const { return fModifiers; }

    // When the held key repeats next (monotonic microseconds, as present::RealTime);
    // B_INFINITE_TIMEOUT while none repeats.
    bigtime_t RepeatDue() const { return fRepeatKey != 0 ? fRepeatNext : B_INFINITE_TIMEOUT; }
    // Sends the held key again if its repeat is due at `now`.
    void Repeat(bigtime_t now);

    // Called from the protocol's listeners.
    void Global(wl_registry* registry, uint32 name, const char* interface, uint32 version);
    void GlobalRemove(uint32 name);
    void SeatCapabilities(uint32 capabilities);
    void Keymap(uint32 format, int fd, uint32 size);
    void KeyEvent(uint32 key, uint32 state);
    void RepeatInfo(int32 rate, int32 delay);
    // The keyboard left our surfaces (or came back): nothing held repeats.
    void StopRepeat() { fRepeatKey = 0; }
    void KeyModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group);
    void OutputDone(Output& output);
    void WatchOutput(Output& output);
    InputHandler& Input() { return fInput; }
    // The wheel's notches and lengths gathered until the pointer's frame.
    float wheelX = 0, wheelY = 0;
    int32 notchesX = 0, notchesY = 0;
    bool wheelDiscrete = false;

private:
    status_t fStatus = B_NO_INIT;
    std::string fError;
    InputHandler& fInput;
    wl_display* fDisplay = NULL;
    wl_registry* fRegistry = NULL;
    wl_compositor* fCompositor = NULL;
    wl_subcompositor* fSubcompositor = NULL;
    wl_shm* fShm = NULL;
    wl_seat* fSeat = NULL;
    wl_pointer* fPointer = NULL;
    wl_keyboard* fKeyboard = NULL;
    xdg_wm_base* fShell = NULL;
    zwlr_layer_shell_v1* fLayerShell = NULL;
    uint32 fLayerShellVersion = 0;
    zxdg_decoration_manager_v1* fDecorations = NULL;
    zxdg_output_manager_v1* fOutputManager = NULL;
    std::vector<Output*> fOutputs;
    xkb_context* fXkb = NULL;
    xkb_keymap* fKeymap = NULL;
    xkb_state* fKeys = NULL;
    uint32 fModifiers = 0;
    // Key repeat: keys a second (0: none) and the wait before the first, as the compositor
    // says (these are its protocol's defaults until it does); the key held, its next repeat.
    int32 fRepeatRate = 25;
    bigtime_t fRepeatDelay = 600000;
    uint32 fRepeatKey = 0; // evdev code + 1; 0: none
    bigtime_t fRepeatNext = 0;

    void SendKey(uint32 key);
};

} // namespace platform::wayland
