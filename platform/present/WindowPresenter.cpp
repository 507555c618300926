#include "present/WindowPresenter.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <View.h>

#include "present/PresenterLoop.h"
#include "present/ScreenChanges.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {

namespace {

uint32 ButtonOf(uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT:
        return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE:
        return B_TERTIARY_MOUSE_BUTTON;
    default:
        return 0;
    }
}

uint32 ModifiersOf(uint16 mod)
{
    uint32 modifiers = 0;
    if (mod & KMOD_SHIFT)
        modifiers |= B_SHIFT_KEY;
    if (mod & KMOD_CTRL)
        modifiers |= B_CONTROL_KEY;
    if (mod & KMOD_ALT)
        modifiers |= B_COMMAND_KEY;
    if (mod & KMOD_GUI)
        modifiers |= B_OPTION_KEY;
    return modifiers;
}

// The byte a key that types no text stands for; 0 for keys we do not forward.
char ByteOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return B_ENTER;
    case SDLK_TAB:
        return B_TAB;
    case SDLK_ESCAPE:
        return B_ESCAPE;
    case SDLK_BACKSPACE:
        return B_BACKSPACE;
    case SDLK_DELETE:
        return B_DELETE;
    case SDLK_LEFT:
        return B_LEFT_ARROW;
    case SDLK_RIGHT:
        return B_RIGHT_ARROW;
    case SDLK_UP:
        return B_UP_ARROW;
    case SDLK_DOWN:
        return B_DOWN_ARROW;
    case SDLK_HOME:
        return B_HOME;
    case SDLK_END:
        return B_END;
    default:
        return 0;
    }
}

// SDL waits for its own events only: this thread turns a noted change on the screen or a stop
// into an SDL event that ends the wait, so that the presenter sleeps while nothing happens.
class WakeRelay {
public:
    WakeRelay() : fEvent(SDL_RegisterEvents(1))
    {
        if (fEvent != static_cast<uint32>(-1) && pipe2(fQuit, O_CLOEXEC) == 0)
            fThread = std::thread([this] { Relay(); });
    }
    ~WakeRelay()
    {
        if (fThread.joinable()) {
            const char byte = 1;
            const ssize_t written = write(fQuit[1], &byte, 1);
            (void)written;
            fThread.join();
        }
        for (int fd : fQuit) {
            if (fd >= 0)
                close(fd);
        }
    }
    WakeRelay(const WakeRelay&) = delete;
    WakeRelay& operator=(const WakeRelay&) = delete;

    // False without the thread: then look at the idle pace.
    bool Works() const { return fThread.joinable() && Screen::Default().ChangeFd() >= 0; }
    // True once after the screen noted changes.
    bool TakeChange() { return fChanged.exchange(false); }

private:
    void Relay()
    {
        Screen& screen = Screen::Default();
        for (;;) {
            pollfd fds[3] = {{screen.ChangeFd(), POLLIN, 0},
                             {present::StopFd(), POLLIN, 0},
                             {fQuit[0], POLLIN, 0}};
            if (poll(fds, 3, -1) < 0)
                continue;
            if (fds[2].revents != 0)
                return;
            if (fds[0].revents & POLLIN) {
                // Taken here, so that the descriptor stays quiet until the next change; the
                // presenter's look comes after this and sees what was noted.
                screen.TakeChangeNote();
                fChanged.store(true);
            }
            SDL_Event wake = {};
            wake.type = fEvent;
            SDL_PushEvent(&wake);
            // A stop stays readable until the presenter ends: one wake is enough.
            if (fds[1].revents & POLLIN)
                return;
        }
    }

    const uint32 fEvent;
    int fQuit[2] = {-1, -1};
    std::atomic<bool> fChanged{false};
    std::thread fThread;
};

} // namespace

WindowPresenter::WindowPresenter(const PresenterOptions& options) : fOptions(options)
{
    if (options.scale < 1 || options.scale > kMaxScale) {
        fStatus = B_BAD_VALUE;
        fError = "the window's scale must be a whole number from 1 to 4";
        return;
    }
    // Ctrl-C and SIGTERM are ours (InterruptGuard), not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own surface (shared memory on X11), not a renderer: pixels go out as they
    // are, and SDL does not make the window again for OpenGL behind our back.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fStatus = B_ERROR;
        fError = std::string("no window: ") + SDL_GetError();
        return;
    }
    // When no display answers, SDL goes on with a video driver that shows nothing: a window no
    // one sees is no window, unless that driver was asked for (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || strcmp(asked, driver) != 0)) {
        fStatus = B_ERROR;
        fError = std::string("no window: no display answered (SDL went on with its ") + driver +
                 " driver)";
        SDL_Quit();
        return;
    }
    const BRect frame = Screen::Default().Frame();
    const int width = (frame.IntegerWidth() + 1) * options.scale;
    const int height = (frame.IntegerHeight() + 1) * options.scale;
    fWindow = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_SHOWN);
    if (fWindow == nullptr) {
        fStatus = B_ERROR;
        fError = std::string("no window: ") + SDL_GetError();
        SDL_Quit();
        return;
    }
    fStatus = B_OK;
}

WindowPresenter::~WindowPresenter()
{
    if (fWindow != nullptr) {
        SDL_DestroyWindow(fWindow);
        SDL_Quit();
    }
}

StopReason WindowPresenter::Run()
{
    if (fStatus != B_OK)
        return StopReason::kClosed;
    present::InterruptGuard guard;
    const bigtime_t end = fOptions.duration >= 0 ? present::RealTime() + fOptions.duration : -1;
    Screen& screen = Screen::Default();
    ScreenChanges changes(screen);
    BBitmap composite(screen.Frame(), B_RGB32);
    present::LookPace pace;
    WakeRelay relay;
    SDL_StartTextInput();

    StopReason reason = StopReason::kRequested;
    while (!present::StopPending(&reason)) {
        const bigtime_t now = present::RealTime();
        if (end >= 0 && now >= end) {
            reason = StopReason::kTimeUp;
            break;
        }
        if (relay.TakeChange())
            pace.Note();
        if (pace.Due(now)) {
            const PixelRect changed = changes.Take();
            if (!changed.IsEmpty()) {
                screen.Composite(composite);
                SDL_Surface* surface = SDL_GetWindowSurface(fWindow);
                if (surface != nullptr) {
                    const int32 s = fOptions.scale;
                    const BRect frame = screen.Frame();
                    const int32 w = std::min<int32>(frame.IntegerWidth() + 1, surface->w / s);
                    const int32 h = std::min<int32>(frame.IntegerHeight() + 1, surface->h / s);
                    const PixelRect area = changed.Intersect(PixelRect{0, 0, w - 1, h - 1});
                    const uint8* from = static_cast<const uint8*>(composite.Bits());
                    // B_RGB32 is blue, green, red, pad in memory: SDL's XRGB8888 on a little
                    // endian host. Other window formats go through SDL's converter.
                    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
                    SDL_LockSurface(surface);
                    for (int32 y = area.top; y <= area.bottom && !area.IsEmpty(); y++) {
                        const uint32* row =
                            reinterpret_cast<const uint32*>(from + y * composite.BytesPerRow());
                        for (int32 dy = 0; dy < s; dy++) {
                            uint8* to = static_cast<uint8*>(surface->pixels) +
                                        (y * s + dy) * surface->pitch;
                            if (direct) {
                                uint32* out = reinterpret_cast<uint32*>(to);
                                for (int32 x = area.left; x <= area.right; x++) {
                                    for (int32 dx = 0; dx < s; dx++)
                                        out[x * s + dx] = row[x] | 0xff000000u;
                                }
                            } else {
                                for (int32 x = area.left; x <= area.right; x++) {
                                    const uint32 pixel = row[x] | 0xff000000u;
                                    for (int32 dx = 0; dx < s; dx++) {
                                        SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_ARGB8888, &pixel, 4,
                                                          surface->format->format,
                                                          to + (x * s + dx) *
                                                                   surface->format->BytesPerPixel,
                                                          surface->pitch);
                                    }
                                }
                            }
                        }
                    }
                    SDL_UnlockSurface(surface);
                    if (!area.IsEmpty()) {
                        SDL_Rect rect{area.left * s, area.top * s, (area.right - area.left + 1) * s,
                                      (area.bottom - area.top + 1) * s};
                        SDL_UpdateWindowSurfaceRects(fWindow, &rect, 1);
                    }
                }
            }
        }

        bigtime_t next = pace.NextLook();
        if (!relay.Works())
            next = std::min(next, now + present::kIdlePeriod);
        if (end >= 0)
            next = std::min(next, end);
        SDL_Event event;
        int got;
        if (next == B_INFINITE_TIMEOUT) {
            got = SDL_WaitEvent(&event);
        } else {
            const bigtime_t wait = std::max<bigtime_t>(0, next - present::RealTime());
            got = SDL_WaitEventTimeout(
                &event, static_cast<int>(std::min<bigtime_t>((wait + 999) / 1000, 1000000)));
        }
        if (!relay.Works())
            pace.Note();
        if (got != 0) {
            // Of a run of pointer moves only the last one counts: each forwarded move waits
            // until the windows have handled it.
            SDL_Event move;
            bool moved = false;
            do {
                if (event.type == SDL_MOUSEMOTION) {
                    move = event;
                    moved = true;
                    continue;
                }
                if (moved) {
                    Forward(&move);
                    moved = false;
                }
                if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT &&
                                               event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                    present::RequestStop(StopReason::kClosed);
                } else if (event.type == SDL_WINDOWEVENT &&
                           (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                    changes.Invalidate();
                    pace.Note();
                } else {
                    // What the input changes is noted when the windows draw it; the relay's
                    // own wake event lands here too and forwards nothing.
                    Forward(&event);
                }
            } while (SDL_PollEvent(&event) != 0);
            if (moved)
                Forward(&move);
        }
    }
    SDL_StopTextInput();
    present::ClearStop();
    return reason;
}

void WindowPresenter::Forward(const void* opaque)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(opaque);
    Display& display = Display::Default();
    const float s = static_cast<float>(fOptions.scale);
    const uint32 modifiers = ModifiersOf(static_cast<uint16>(SDL_GetModState()));
    switch (event.type) {
    case SDL_MOUSEMOTION:
        display.InjectMouse(
            BPoint(event.motion.x / fOptions.scale, event.motion.y / fOptions.scale), fButtons, 1,
            modifiers);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint32 button = ButtonOf(event.button.button);
        if (button == 0)
            break;
        if (event.type == SDL_MOUSEBUTTONDOWN)
            fButtons |= button;
        else
            fButtons &= ~button;
        const BPoint where(static_cast<float>(static_cast<int32>(event.button.x / s)),
                           static_cast<float>(static_cast<int32>(event.button.y / s)));
        display.InjectMouse(where, fButtons, std::max<int32>(1, event.button.clicks), modifiers);
        break;
    }
    case SDL_TEXTINPUT:
        display.TypeText(event.text.text);
        break;
    case SDL_KEYDOWN: {
        const char byte = ByteOf(event.key.keysym.sym);
        if (byte != 0) {
            const char bytes[2] = {byte, '\0'};
            display.InjectKey(bytes, event.key.keysym.scancode, modifiers);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace platform
