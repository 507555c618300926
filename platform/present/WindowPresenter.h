// The window presenter: the virtual screen in a real SDL2 window.
//
// Supports:
//   [x] the whole screen, pixel for pixel, at an integer scale of 1 to 4
//   [x] only the changed area copied, at most 60 frames a second, nothing while idle
//   [x] mouse: moves, presses and releases of the left, right and middle buttons
//       (B_PRIMARY/SECONDARY/TERTIARY_MOUSE_BUTTON), with the click count
//   [x] keyboard: typed text (UTF-8), arrows, Enter, Tab, Escape, Backspace, Delete, Home, End;
//       Shift, Control, Alt (B_COMMAND_KEY) and the logo key (B_OPTION_KEY)
//   [x] the close button, StopPresenter(), SIGINT/SIGTERM and a duration end the run
//   [ ] no mouse wheel, no resizing, no key repeat of special keys beyond what SDL sends
//
// Waits in SDL_WaitEvent until something happens: an SDL event, or (through a relay thread) a
// change noted on the screen or a stop; it then looks at most once a frame.
#pragma once

#include <string>

#include "present/Presenter.h"

struct SDL_Window;
struct SDL_Surface;

namespace platform {

class WindowPresenter : public Presenter {
public:
    static constexpr int32 kMaxScale = 4;

    explicit WindowPresenter(const PresenterOptions& options);
    ~WindowPresenter() override;

    // B_BAD_VALUE for a scale out of range; B_ERROR when SDL has no video (no display).
    status_t InitCheck() const override { return fStatus; }
    const char* Error() const override { return fError.c_str(); }
    StopReason Run() override;

private:
    void Forward(const void* event);

    PresenterOptions fOptions;
    status_t fStatus = B_NO_INIT;
    std::string fError;
    SDL_Window* fWindow = nullptr;
    uint32 fButtons = 0;
};

} // namespace platform
