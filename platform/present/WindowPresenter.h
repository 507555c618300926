// The window presenter: the virtual screen in a real SDL2 window.
//
// Supports:
//   [x] the whole screen, pixel for pixel, at an integer scale of 1 to 4, reduced until the
//       window fits the display (said on standard error)
//   [x] only the changed area composed and copied, at most 60 frames a second, nothing while
//       idle
//   [x] mouse: moves, presses and releases of the left, right and middle buttons
//       (B_PRIMARY/SECONDARY/TERTIARY_MOUSE_BUTTON), with the click count; the wheel, to the
//       window under the pointer
//   [x] keyboard: typed text (UTF-8), arrows, Enter, Tab, Escape, Backspace, Delete, Home, End;
//       Shift, Control, Alt (B_COMMAND_KEY) and the logo key (B_OPTION_KEY)
//   [x] the close button, StopPresenter(), SIGINT/SIGTERM and a duration end the run
//   [ ] no resizing, no key repeat of special keys beyond what SDL sends
//
// Sleeps in poll() on SDL's X connection, the stop request and the screen's change note, all in
// the one thread that runs it; it then looks at most once a frame. (Off X11, SDL has no
// descriptor to offer: it then looks at the idle pace.) On X11 with a 32-bit true colour window
// the changed pixels go to the X server as one image and the presenter goes back to sleep at
// once: SDL's own update of the window's surface waits for the server's answer to each one,
// which would wake the thread a second time for every change.
#pragma once

#include <string>
#include <vector>

#include <Bitmap.h>

#include "present/Presenter.h"
#include "present/PresenterLoop.h"
#include "present/ScreenChanges.h"

struct SDL_Window;
struct _XDisplay;
struct _XGC;
struct SDL_Surface;
union SDL_Event;

namespace platform {

class WindowPresenter : public Presenter, private present::PresenterLoop {
public:
    static constexpr int32 kMaxScale = 4;

    explicit WindowPresenter(const PresenterOptions& options);
    ~WindowPresenter() override;

    // B_BAD_VALUE for a scale out of range; B_ERROR when SDL has no video (no display).
    status_t InitCheck() const override { return fStatus; }
    const char* Error() const override { return fError.c_str(); }
    StopReason Run() override;

private:
    // Handles every event SDL has; false when there were none.
    bool Pump() override;
    int InputFd() const override { return fEventFd; }
    bool FrameWanted() override { return fEventFd < 0; }
    bigtime_t NextFrame(bigtime_t paced, bigtime_t now) override;
    void Handle(const SDL_Event& event);
    // Composes what changed and copies it into the window.
    void ShowFrame() override;
    void Blit(SDL_Surface* surface, const PixelRect& area, int32 y);
    // The way past SDL's surface (X11 only); false when the window does not allow it.
    bool OpenDirectPut();
    void PutDirect(const PixelRect& area);
    void Forward(const void* event);

    PresenterOptions fOptions;
    ScreenChanges fChanges;
    BBitmap fComposite;
    std::vector<uint32> fRow;
    int fEventFd = -1;
    status_t fStatus = B_NO_INIT;
    std::string fError;
    SDL_Window* fWindow = NULL;
    _XDisplay* fXDisplay = NULL; // set while changes go to X directly
    unsigned long fXWindow = 0;
    _XGC* fXGc = NULL;
    void* fXVisual = NULL; // the window's Visual
    int fXDepth = 0;
    std::vector<uint32> fPut; // the image of a changed area, scaled
    uint32 fButtons = 0;
};

} // namespace platform
