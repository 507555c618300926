/*
 * Shows the composed screen in an SDL window and hands the window's input to the display. The
 * constructor opens SDL and the window and, on X with a suitable pixel format, prepares to put
 * pixels directly; Run then marks the whole screen as changed and enters the loop. ShowFrame
 * composes the changed area into fComposite and sends it out scaled, by PutDirect when fXGc is set
 * and row by row through Blit otherwise. Pump drains SDL's events into Handle, which deals with
 * closing and repainting and leaves the rest to Forward. Forward divides window positions by the
 * scale and keeps the held buttons in fButtons from one event to the next.
 */
#include "present/WindowPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <View.h>

#include "interface/BitmapAccess.h"
#include "present/FramePace.h"
#include "present/InterruptGuard.h"
#include "present/ScreenChanges.h"
#include "present/StopRequest.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform {

namespace {

// Zero marks a button with no counterpart here, and Forward drops its events.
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

// Each KMOD mask covers the left and the right key. Alt becomes Command and the GUI key Option, so
// a Command shortcut is typed with Alt.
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
    // A key that types text must stay out of this table: its text arrives as SDL_TEXTINPUT as
    // well, and it would be entered twice.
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

// The descriptor of SDL's X connection, to sleep on beside ours; -1 when SDL does not run on X
// (then the presenter looks at the idle pace).
int EventFd(SDL_Window* window)
{
    // The version has to be filled in before the call, because SDL checks it to know which layout
    // of the struct the caller was built with.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return -1;
    // The descriptor stays Xlib's: it may be waited on, but must not be closed here.
    return ConnectionNumber(info.info.x11.display);
}

// The largest scale up to `scale` at which the screen fits the display's usable area; says so
// when that is smaller.
int32 FittingScale(int32 scale, int32 width, int32 height)
{
    // When the usable area can't be read, the scale is kept as asked. The area measured is that of
    // display 0.
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return scale;
    int32 fits = scale;
    // A screen of 640x480 at scale 4 on a usable area of 1920x1040: 4 is too wide, 3 is 1440 high
    // and too tall, 2 gives 1280x960 and fits. Scale 1 is accepted even when it does not fit.
    while (fits > 1 && (width * fits > usable.w || height * fits > usable.h))
        fits--;
    if (fits != scale) {
        fprintf(
            stderr,
            "lumitick-desktop: the screen at --scale %d (%dx%d) does not fit the display (%dx%d): "
            "scale %d instead\n",
            int(scale), int(width * scale), int(height * scale), usable.w, usable.h, int(fits));
    }
    return fits;
}

// SDL's video, on a driver that shows something; "" when it runs, else why not.
std::string OpenVideo()
{
    // Ctrl-C and SIGTERM are ours (InterruptGuard), not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own surface (shared memory on X11), not a renderer: pixels go out as they
    // are, and SDL does not make the window again for OpenGL behind our back.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Comes after the hints, since SDL decides about its signal handlers while it starts.
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return std::string("no window: ") + SDL_GetError();
    // When no display answers, SDL goes on with a video driver that shows nothing: a window no
    // one sees is no window, unless that driver was asked for (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    // A driver named in the variable is accepted even if it shows nothing: "dummy" passes when
    // "dummy" was asked for.
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (driver != NULL && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) &&
        (asked == NULL || strcmp(asked, driver) != 0)) {
        // SDL is shut down here because the destructor does so only when there is a window.
        SDL_Quit();
        return std::string("no window: no display answered (SDL went on with its ") + driver +
               " driver)";
    }
    return "";
}

} // namespace

WindowPresenter::WindowPresenter(const PresenterOptions& options)
    : fOptions(options), fChanges(Screen::Default()), fComposite(Screen::Default().Frame(), B_RGB32)
{
    // A scale of 0 stands for none given and becomes 1, before the range is checked.
    if (fOptions.scale == 0)
        fOptions.scale = 1;
    if (fOptions.scale < 1 || fOptions.scale > kMaxScale) {
        fStatus = B_BAD_VALUE;
        fError = "the window's scale must be a whole number from 1 to 4";
        return;
    }
    fError = OpenVideo();
    if (!fError.empty()) {
        fStatus = B_ERROR;
        return;
    }
    const BRect frame = Screen::Default().Frame();
    const int32 width = frame.IntegerWidth() + 1, height = frame.IntegerHeight() + 1;
    // Must come before the window is made, whose size is the screen's times this scale. Drawing
    // and input use the same value later.
    fOptions.scale = FittingScale(fOptions.scale, width, height);
    fWindow = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width * fOptions.scale, height * fOptions.scale, SDL_WINDOW_SHOWN);
    if (fWindow == NULL) {
        fStatus = B_ERROR;
        fError = std::string("no window: ") + SDL_GetError();
        // With fWindow null the destructor will not do this.
        SDL_Quit();
        return;
    }
    // The result of OpenDirectPut is not needed: when it declines, fXGc stays unset and ShowFrame
    // goes through SDL's surface.
    fEventFd = EventFd(fWindow);
    if (fEventFd >= 0)
        OpenDirectPut();
    fStatus = B_OK;
}

// Finds out whether the X window takes B_RGB32 pixels unchanged. The members are set at the very
// end, after every check has passed, so a set fXGc means that the display, window, visual and
// depth beside it are valid too.
bool WindowPresenter::OpenDirectPut()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(fWindow, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Display* display = info.info.x11.display;
    const Window window = info.info.x11.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == NULL ||
        attributes.visual->red_mask != 0xff0000 || attributes.visual->green_mask != 0xff00 ||
        attributes.visual->blue_mask != 0xff)
        return false;
    // Pixels of 32 bits, least significant byte first: B_RGB32 as it is.
    XImage* probe =
        XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                     0, NULL, 1, 1, 32, 0);
    if (probe == NULL)
        return false;
    // The depth alone does not tell how pixels are packed: 24-bit colour may take 24 or 32 bits
    // each. An image of one pixel without data is enough to ask Xlib.
    const bool fits = probe->bits_per_pixel == 32 && probe->byte_order == LSBFirst;
    XDestroyImage(probe);
    if (!fits)
        return false;
    fXGc = XCreateGC(display, window, 0, NULL);
    if (fXGc == NULL)
        return false;
    fXDisplay = display;
    fXWindow = window;
    fXVisual = attributes.visual;
    fXDepth = attributes.depth;
    return true;
}

WindowPresenter::~WindowPresenter()
{
    // The graphics context lives on SDL's X connection, so it is freed while that is still open.
    if (fXGc != NULL)
        XFreeGC(fXDisplay, fXGc);
    if (fWindow != NULL) {
        SDL_DestroyWindow(fWindow);
        SDL_Quit();
    }
}

StopReason WindowPresenter::Run()
{
    // A presenter that failed to open returns at once, as if its window had been closed.
    if (fStatus != B_OK)
        return StopReason::kClosed;
    // The new window has no pixels yet, so the first frame has to cover the whole screen.
    fChanges.Invalidate();
    SDL_StartTextInput();
    const StopReason reason = RunLoop(fOptions.duration);
    SDL_StopTextInput();
    return reason;
}

// Without a descriptor to sleep on, window events can't wake the loop. It then looks again after
// the idle period at the latest, or sooner if a frame is due.
bigtime_t WindowPresenter::NextFrame(bigtime_t paced, bigtime_t now)
{
    return fEventFd < 0 ? std::min(paced, now + present::kIdlePeriod) : paced;
}

PLATFORM_HOT bool WindowPresenter::Pump()
{
    SDL_PumpEvents();
    SDL_Event event;
    bool any = false;
    // Of a run of pointer moves only the last one counts: each forwarded move waits until the
    // windows have handled it.
    SDL_Event move;
    bool moved = false;
    // Takes what is already queued and does not pump again, so a steady stream of input can't hold
    // the loop here.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        any = true;
        if (event.type == SDL_MOUSEMOTION) {
            move = event;
            moved = true;
            continue;
        }
        // The held move goes out ahead of the event that ended the run, so that a press finds the
        // pointer in place. Move, move, press, move is handled as the second move, the press and
        // the last move.
        if (moved) {
            Forward(&move);
            moved = false;
        }
        Handle(event);
    }
    // The queue may end on a move, which is still held at this point.
    if (moved)
        Forward(&move);
    return any;
}

void WindowPresenter::Handle(const SDL_Event& event)
{
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        present::RequestStop(StopReason::kClosed);
    } else if (event.type == SDL_WINDOWEVENT &&
               (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        // The window has lost its pixels though the screen has not changed, so everything is
        // marked as changed and a frame is asked for; otherwise the gap would stay until something
        // drew there.
        fChanges.Invalidate();
        NoteFrameDue();
    } else {
        // What the input changes is noted when the windows draw it.
        Forward(&event);
    }
}

PLATFORM_HOT void WindowPresenter::ShowFrame()
{
    const PixelRect changed = fChanges.Take().area;
    if (changed.IsEmpty())
        return;
    // Outside the changed area fComposite keeps what earlier frames composed. Both ways out below
    // read only inside that area.
    Screen::Default().Composite(BitmapAccess::SurfaceOf(fComposite), changed);
    if (fXGc != NULL) {
        PutDirect(changed);
        return;
    }
    // Asked for at every frame: a resize makes SDL's earlier surface invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(fWindow);
    if (surface == NULL)
        return;
    const int32 s = fOptions.scale;
    // Clips to the screen pixels that fit whole into the surface; edges are inclusive. A surface
    // 1281 wide at scale 2 ends at pixel 1281 / 2 - 1 = 639.
    const PixelRect area =
        changed.Intersect(PixelRect{0, 0, surface->w / s - 1, surface->h / s - 1});
    if (area.IsEmpty())
        return;
    SDL_LockSurface(surface);
    for (int32 y = area.top; y <= area.bottom; y++)
        Blit(surface, area, y);
    SDL_UnlockSurface(surface);
    // Inclusive edges become a start and a size: pixels 10 to 19 at scale 2 give x 20 and width
    // 20.
    SDL_Rect rect{area.left * s, area.top * s, (area.right - area.left + 1) * s,
                  (area.bottom - area.top + 1) * s};
    SDL_UpdateWindowSurfaceRects(fWindow, &rect, 1);
}

// Scales the area into fPut and sends it as one X image. It relies on the format checks in
// OpenDirectPut, as the pixels are not converted.
PLATFORM_HOT void WindowPresenter::PutDirect(const PixelRect& changed)
{
    const int32 s = fOptions.scale;
    int width = 0, height = 0;
    SDL_GetWindowSize(fWindow, &width, &height);
    // The window's present size sets the limit, since it may differ from the size it was made
    // with.
    const PixelRect area = changed.Intersect(PixelRect{0, 0, width / s - 1, height / s - 1});
    if (area.IsEmpty())
        return;
    const int32 columns = (area.right - area.left + 1) * s;
    const int32 rows = (area.bottom - area.top + 1) * s;
    // The buffer is a member, so its memory is reused from frame to frame. An area of 10 by 2
    // pixels at scale 2 needs 20 columns by 4 rows, 80 pixels.
    fPut.resize(static_cast<size_t>(columns) * rows);
    for (int32 y = area.top; y <= area.bottom; y++) {
        const uint32* row = reinterpret_cast<const uint32*>(
            static_cast<const uint8*>(BitmapAccess::Pixels(fComposite)) +
            y * fComposite.BytesPerRow());
        // The first of the s output rows for this screen row. With 20 columns at scale 2, the
        // area's second row starts at 1 * 2 * 20 = 40.
        uint32* to = &fPut[static_cast<size_t>(y - area.top) * s * columns];
        // The pad byte is set to 0xff because a visual of depth 32 may take it as alpha, and the
        // window would then show through.
        for (int32 x = area.left; x <= area.right; x++)
            std::fill_n(&to[static_cast<size_t>(x - area.left) * s], s, row[x] | 0xff000000u);
        // The row is widened once and then copied down for the other s - 1 rows; at scale 1
        // nothing is copied.
        for (int32 dy = 1; dy < s; dy++)
            std::copy_n(to, columns, to + static_cast<size_t>(dy) * columns);
    }
    // The image borrows fPut's memory, which must not be resized until the image is destroyed.
    XImage* image =
        XCreateImage(fXDisplay, static_cast<Visual*>(fXVisual), static_cast<unsigned>(fXDepth),
                     ZPixmap, 0, reinterpret_cast<char*>(fPut.data()),
                     static_cast<unsigned>(columns), static_cast<unsigned>(rows), 32, columns * 4);
    if (image == NULL)
        return;
    XPutImage(fXDisplay, fXWindow, fXGc, image, 0, 0, area.left * s, area.top * s,
              static_cast<unsigned>(columns), static_cast<unsigned>(rows));
    image->data = NULL; // ours, not Xlib's to free
    XDestroyImage(image);
    // Sent now; nothing is waited for.
    XFlush(fXDisplay);
}

// Writes one screen row as s surface rows. The caller must hold the surface locked and have
// clipped the area to it, as no bounds are checked here.
PLATFORM_HOT void WindowPresenter::Blit(SDL_Surface* surface, const PixelRect& area, int32 y)
{
    const int32 s = fOptions.scale;
    const uint32* row = reinterpret_cast<const uint32*>(
        static_cast<const uint8*>(fComposite.Bits()) + y * fComposite.BytesPerRow());
    // One row scaled across, opaque: B_RGB32 is blue, green, red, pad in memory, SDL's
    // XRGB8888 on a little endian host.
    fRow.resize(static_cast<size_t>(area.right - area.left + 1) * s);
    for (int32 x = area.left; x <= area.right; x++)
        std::fill_n(&fRow[static_cast<size_t>(x - area.left) * s], s, row[x] | 0xff000000u);
    const int32 bytes = surface->format->BytesPerPixel;
    // The widened row is converted s times, once per output row: row 5 at scale 2 fills surface
    // rows 10 and 11. The pitch is in bytes and may be larger than a row's pixels, so it is used
    // to step down.
    for (int32 dy = 0; dy < s; dy++) {
        uint8* to = static_cast<uint8*>(surface->pixels) + (y * s + dy) * surface->pitch +
                    area.left * s * bytes;
        // Other window formats go through SDL's converter.
        SDL_ConvertPixels(static_cast<int>(fRow.size()), 1, SDL_PIXELFORMAT_ARGB8888, fRow.data(),
                          static_cast<int>(fRow.size() * 4), surface->format->format, to,
                          surface->pitch);
    }
}

void WindowPresenter::Forward(const void* opaque)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(opaque);
    Display& display = Display::Default();
    const float s = static_cast<float>(fOptions.scale);
    // SDL's mouse events carry no modifiers, so they are taken from the keyboard state.
    const uint32 modifiers = ModifiersOf(static_cast<uint16>(SDL_GetModState()));
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // Whole-number division maps each block of window pixels to one screen pixel: at scale 3,
        // window column 100 is screen column 33.
        display.InjectMouse(
            BPoint(event.motion.x / fOptions.scale, event.motion.y / fOptions.scale), fButtons, 1,
            modifiers);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint32 button = ButtonOf(event.button.button);
        if (button == 0)
            break;
        // Updated before the call, so the display gets the buttons as they are after the event:
        // pressing the left with the right held sends both, releasing it sends the right alone.
        if (event.type == SDL_MOUSEBUTTONDOWN)
            fButtons |= button;
        else
            fButtons &= ~button;
        // The cast drops the fraction, so a click hits the same pixel as a move there: 101 at
        // scale 2 is 50.5 and becomes 50.
        const BPoint where(static_cast<float>(static_cast<int32>(event.button.x / s)),
                           static_cast<float>(static_cast<int32>(event.button.y / s)));
        display.InjectMouse(where, fButtons, std::max<int32>(1, event.button.clicks), modifiers);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // SDL counts notches away from the user (up) and to the right as positive.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        // The vertical sign is turned, so a notch up, 1 in SDL, is sent as -1. A flipped wheel
        // reports that same notch as -1, and the flip factor brings it to -1 again.
        display.InjectWheel(
            BPoint(static_cast<float>(x / fOptions.scale), static_cast<float>(y / fOptions.scale)),
            flip * static_cast<float>(event.wheel.x), -flip * static_cast<float>(event.wheel.y));
        break;
    }
    case SDL_TEXTINPUT:
        display.TypeText(event.text.text);
        break;
    case SDL_KEYDOWN: {
        // A key with neither a byte nor Control and a letter sends nothing here; if it types text,
        // that comes as SDL_TEXTINPUT.
        const char byte = ByteOf(event.key.keysym.sym);
        if (byte != 0) {
            const char bytes[2] = {byte, '\0'};
            display.InjectKey(bytes, event.key.keysym.scancode, modifiers);
        } else if ((modifiers & B_CONTROL_KEY) != 0 && event.key.keysym.sym >= 'a' &&
                   event.key.keysym.sym <= 'z') {
            // Control with a letter types no text: the letter goes as a shortcut.
            const char bytes[2] = {static_cast<char>(event.key.keysym.sym), '\0'};
            // The letter is lower case even with Shift held, as SDL's key codes are; Shift is seen
            // in the modifiers.
            display.InjectKey(bytes, event.key.keysym.scancode, modifiers);
        }
        break;
    }
    // Key releases and the window events that Handle passes on end here without effect.
    default:
        break;
    }
}

} // namespace platform
