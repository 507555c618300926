// Presenters show the virtual screen to a person and carry their input back to the display
// server. They are thin: the screen owns the pixels, the display routes the input; a presenter
// only shows what changed and forwards what the person does.
//
//   headless  shows nothing and waits (tests, servers, snapshots)
//   window    a real SDL2 window (WindowPresenter.h)
//   terminal  the tray in half-block characters, windows and menus as text (TerminalPresenter.h)
//
// One presenter runs at a time, in the thread that calls Run (the desktop's main thread). It
// runs until StopPresenter() is called (from any thread, or a signal handler), until the
// person closes it (the window's close button), until Ctrl-C or SIGTERM, or until the options'
// duration has passed. The caller then quits its windows, which saves what they save.
#pragma once

#include <memory>

#include <OS.h>
#include <Rect.h>
#include <SupportDefs.h>

namespace platform {

enum class PresenterKind { kHeadless, kWindow, kTerminal };

enum class StopReason {
    kRequested,   // StopPresenter(): the desktop asked
    kClosed,      // the person closed the window
    kInterrupted, // SIGINT or SIGTERM
    kTimeUp,      // the options' duration passed
};

struct PresenterOptions {
    PresenterKind kind = PresenterKind::kHeadless;
    // Window: each screen pixel shown as scale x scale pixels, 1 to 4 (for high-DPI screens).
    int32 scale = 1;
    // Terminal: the screen area drawn as pixels, in screen coordinates. Not valid: the frame of
    // the window titled "Deskbar" (the tray at the top right), followed as the tray resizes.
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

// The window where an X or Wayland display is set, else the terminal when standard input and
// output are one, else headless.
PresenterKind DefaultPresenterKind();
// "window", "terminal" or "headless" into *kind; false for anything else.
bool ParsePresenterKind(const char* name, PresenterKind* kind);

// The desktop's one entry: creates the presenter and runs it. 0 once it ran and stopped (why,
// in *reason when given); 1 when it could not start, after a message on standard error.
int RunPresenter(const PresenterOptions& options, StopReason* reason = nullptr);

} // namespace platform
