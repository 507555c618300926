// Presenters show the virtual screen to a person and carry their input back to the display
// server. They are thin: the screen owns the pixels, the display routes the input; a presenter
// only shows what changed and forwards what the person does.
//
//   headless  shows nothing and waits (tests, servers, snapshots)
//   native    each of our windows a window of the X host: the tray a dock, menus popups
//             (NativePresenter.h)
//   wayland   each of our windows a surface of a Wayland compositor: the tray a layer surface,
//             windows toplevels, menus popups (WaylandPresenter.h)
//   window    the whole virtual screen in one real SDL2 window (WindowPresenter.h)
//   terminal  the tray in half-block characters, windows and menus as text (TerminalPresenter.h)
//
// All of them show one model of the screen (ScreenChanges.h): what each window flushed and which
// windows came, went or moved; none of them looks while nothing changes.
//
// One presenter runs at a time, in the thread that calls Run (the desktop's main thread). It
// runs until StopPresenter() is called (from any thread, or a signal handler), until the
// person closes it (the window's close button), until Ctrl-C or SIGTERM, or until the options'
// duration has passed. The caller then quits its windows, which saves what they save.
#pragma once

#include <memory>
#include <vector>

#include <OS.h>
#include <Rect.h>
#include <SupportDefs.h>

#include "deskbar/TrayPlacement.h"

namespace platform {

enum class PresenterKind {
    kHeadless,
    kWindow,
    kTerminal,
    kNative,
    kWayland,
    kAuto, // wayland where a compositor with the layer shell answers, else native where an X
           // display answers, else the terminal, else headless
};

enum class StopReason {
    kRequested,   // StopPresenter(): the desktop asked
    kClosed,      // the person closed the window
    kInterrupted, // SIGINT or SIGTERM
    kTimeUp,      // the options' duration passed
};

struct PresenterOptions {
    PresenterKind kind = PresenterKind::kHeadless;
    // Window, native: each screen pixel shown as scale x scale pixels, 1 to 4 (for high-DPI
    // screens). 0: as the host says (native: the X resource Xft.dpi over 96), else 1.
    int32 scale = 1;
    // Native: where the tray goes (the tray placement decides, TrayPlacement.h).
    TrayPlace trayAt;
    // Native: the tray tells the window manager the room it takes along the edge it sits on
    // (_NET_WM_STRUT_PARTIAL), so that maximized windows stay clear of it.
    bool reserveEdge = true;
    // Native: the programs' icon on every host window, as _NET_WM_ICON carries it: width,
    // height, then its ARGB pixels, for each size. Empty: none.
    std::vector<uint32> icon;
    // Terminal: the screen area drawn as pixels, in screen coordinates. Not valid: the frame of
    // the window whose role is the tray (at the top right), followed as the tray resizes.
    BRect region;
    // Real time to run, in microseconds; negative: until stopped.
    bigtime_t duration = -1;
    // Window: the host window's title.
    const char* title = "Lumitick";
};

class Presenter {
public:
    virtual ~Presenter() = default;

    // B_OK when it can run; otherwise a code and, in Error(), a sentence for the person.
    virtual status_t InitCheck() const = 0;
    virtual const char* Error() const { return ""; }
    // Shows the screen and forwards input until something stops it; says what did.
    virtual StopReason Run() = 0;

    // The presenter of that kind (check its InitCheck).
    static std::unique_ptr<Presenter> Create(const PresenterOptions& options);
};

// Asks the running presenter to stop with kRequested. Safe from any thread and from a signal
// handler; a request made before Run starts stops it at once.
void StopPresenter();

// Wayland where a compositor is named (WAYLAND_DISPLAY), else native where an X display is
// (DISPLAY), else the terminal when standard input and output are one, else headless. kAuto
// tries them for real, in that order.
PresenterKind DefaultPresenterKind();
// "native", "wayland", "window", "terminal", "headless" or "auto" into *kind; false for anything
// else.
bool ParsePresenterKind(const char* name, PresenterKind* kind);
// "X,Y" (host pixels), "top-left", "top-right", "bottom-left", "bottom-right" or "panel"; false
// for anything else.
bool ParseTrayPlace(const char* text, TrayPlace* place);

// The presenter of options.kind, ready to run. When that one cannot start, says why on standard
// error and gives the headless one (kAuto: the next that can start, with a line for a Wayland
// compositor or an X display that was named but could not be used). Open it before the windows are
// made: the native presenter sizes the screen after the host's.
std::unique_ptr<Presenter> OpenPresenter(const PresenterOptions& options);

// Opens the presenter and runs it. 0 once it ran and stopped (why, in *reason when given); 1
// when the one asked for could not start, after a message on standard error.
int RunPresenter(const PresenterOptions& options, StopReason* reason = NULL);

} // namespace platform
