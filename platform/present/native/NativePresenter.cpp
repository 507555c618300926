#include "present/native/NativePresenter.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "interface/WindowState.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform {

using native::HostRole;
using native::HostWindow;

namespace {

constexpr char kTrayTitle[] = "Deskbar";
// A press on the tray that moves this far (host pixels) drags it.
constexpr int32 kDragDistance = 4;

bool IsTray(const ShownWindow& w)
{
    return !w.isMenu && w.type == B_NO_BORDER_WINDOW && w.title == kTrayTitle;
}

uint32 ButtonOf(uint8 detail)
{
    switch (detail) {
    case 1:
        return B_PRIMARY_MOUSE_BUTTON;
    case 2:
        return B_TERTIARY_MOUSE_BUTTON;
    case 3:
        return B_SECONDARY_MOUSE_BUTTON;
    default:
        return 0; // the wheel and the rest
    }
}

// X reports a notch of the wheel as a press of button 4 (up), 5 (down), 6 (left) or 7 (right).
bool WheelOf(uint8 detail, float* deltaX, float* deltaY)
{
    if (detail < 4 || detail > 7)
        return false;
    *deltaX = detail == 6 ? -1 : detail == 7 ? 1 : 0;
    *deltaY = detail == 4 ? -1 : detail == 5 ? 1 : 0;
    return true;
}

uint32 ModifiersOf(uint16 state)
{
    uint32 modifiers = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= B_SHIFT_KEY;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= B_CONTROL_KEY;
    if (state & XCB_MOD_MASK_1)
        modifiers |= B_COMMAND_KEY;
    if (state & XCB_MOD_MASK_4)
        modifiers |= B_OPTION_KEY;
    return modifiers;
}

// The byte a key that types no text stands for; 0 for keys we do not forward as such.
char ByteOf(uint32 keysym)
{
    switch (keysym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return B_ENTER;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
        return B_TAB;
    case XKB_KEY_Escape:
        return B_ESCAPE;
    case XKB_KEY_BackSpace:
        return B_BACKSPACE;
    case XKB_KEY_Delete:
        return B_DELETE;
    case XKB_KEY_Left:
        return B_LEFT_ARROW;
    case XKB_KEY_Right:
        return B_RIGHT_ARROW;
    case XKB_KEY_Up:
        return B_UP_ARROW;
    case XKB_KEY_Down:
        return B_DOWN_ARROW;
    case XKB_KEY_Home:
        return B_HOME;
    case XKB_KEY_End:
        return B_END;
    default:
        return 0;
    }
}

int32 FloorDiv(int32 a, int32 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int32 Whole(float v)
{
    return static_cast<int32>(std::floor(v));
}

} // namespace

NativePresenter::NativePresenter(const PresenterOptions& options)
    : fOptions(options), fChanges(Screen::Default()), fPlacement(options.trayAt)
{
    if (fHost.InitCheck() != B_OK)
        return;
    fMonitors = fHost.Monitors();
    fScale = options.scale > 0 ? std::min<int32>(options.scale, 4) : fHost.ResourceScale();
    // Our screen is the host's: windows are placed, and menus kept, within it.
    Screen::Default().SetSize(std::max<int32>(1, fHost.Width() / fScale),
                              std::max<int32>(1, fHost.Height() / fScale));
}

NativePresenter::~NativePresenter()
{
    fShown.clear();
    if (fHost.InitCheck() == B_OK)
        xcb_flush(fHost.Connection());
}

StopReason NativePresenter::Run()
{
    if (fHost.InitCheck() != B_OK)
        return StopReason::kClosed;
    fChanges.Invalidate();
    PlaceTray();
    const StopReason reason = RunLoop(fOptions.duration);
    fShown.clear();
    xcb_flush(fHost.Connection());
    return reason;
}

bool NativePresenter::Lost()
{
    if (!fHost.Lost())
        return false;
    fprintf(stderr, "desktop: the X server went away; saving and quitting\n");
    return true;
}

// Looking: our windows onto host windows.

PLATFORM_HOT void NativePresenter::Look()
{
    ScreenUpdate update = fChanges.Take();
    fShown.erase(std::remove_if(fShown.begin(), fShown.end(),
                                [&](const Shown& s) {
                                    return std::none_of(
                                        update.windows.begin(), update.windows.end(),
                                        [&](const ShownWindow& w) { return w.window == s.window; });
                                }),
                 fShown.end());
    for (ShownWindow& window : update.windows) {
        auto shown = std::find_if(fShown.begin(), fShown.end(),
                                  [&](const Shown& s) { return s.window == window.window; });
        if (shown == fShown.end())
            Show(window);
        else
            Sync(window, *shown);
    }
}

void NativePresenter::Show(ShownWindow& window)
{
    if (IsTray(window))
        fTray = window.window;
    HoldTray(window);
    Fit(window);
    const HostRole role = window.isMenu    ? HostRole::kPopup
                          : IsTray(window) ? HostRole::kTray
                                           : HostRole::kWindow;
    if (role == HostRole::kTray)
        fTray = window.window;
    const bool focusable = role == HostRole::kWindow && (window.flags & B_AVOID_FOCUS) == 0;
    const BRect f = window.frame;
    Shown shown;
    shown.window = window.window;
    shown.frame = f;
    shown.title = window.title;
    shown.host = std::make_unique<HostWindow>(
        fHost, role, window.title, Whole(f.left) * fScale, Whole(f.top) * fScale,
        (f.IntegerWidth() + 1) * fScale, (f.IntegerHeight() + 1) * fScale, focusable,
        window.type == B_NO_BORDER_WINDOW);
    fShown.push_back(std::move(shown));
    // Its pixels follow once it is mapped and exposed.
    fShown.back().exposed = PixelRect{0, 0, f.IntegerWidth(), f.IntegerHeight()};
}

PLATFORM_HOT void NativePresenter::Sync(ShownWindow& window, Shown& shown)
{
    HoldTray(window);
    Fit(window);
    const BRect f = window.frame;
    if (f != shown.frame) {
        shown.host->Place(Whole(f.left) * fScale, Whole(f.top) * fScale,
                          (f.IntegerWidth() + 1) * fScale, (f.IntegerHeight() + 1) * fScale);
        shown.frame = f;
    }
    if (window.title != shown.title) {
        shown.host->SetTitle(window.title);
        shown.title = window.title;
    }
    Send(shown, window.dirty.Union(shown.exposed));
    shown.exposed = PixelRect{};
}

PLATFORM_HOT void NativePresenter::HoldTray(ShownWindow& window)
{
    // Not while the person drags it, nor again while it stays as it was put.
    if (window.window != fTray || fDrag.moving || window.frame == fTrayHeld)
        return;
    const BPoint to = TrayPlaceFor(window.frame);
    if (to != window.frame.LeftTop()) {
        MoveWindow(window.window, to);
        window.frame.OffsetTo(to);
    }
    fTrayHeld = window.frame;
}

PLATFORM_HOT void NativePresenter::Fit(ShownWindow& window)
{
    // Fully on the host screen, its left-top corner first when it is larger.
    const BRect screen = Screen::Default().Frame();
    const BRect f = window.frame;
    const float left = std::max(0.0f, std::min(f.left, screen.right - f.Width()));
    const float top = std::max(0.0f, std::min(f.top, screen.bottom - f.Height()));
    if (left == f.left && top == f.top)
        return;
    MoveWindow(window.window, BPoint(left, top));
    window.frame.OffsetTo(left, top);
}

PLATFORM_HOT void NativePresenter::Send(Shown& shown, const PixelRect& area)
{
    if (area.IsEmpty())
        return;
    WithWindow(shown.window, [&](BWindow* window) {
        shown.host->Put(WindowAccess::BackBuffer(window), area, fScale);
    });
}

NativePresenter::Shown* NativePresenter::Find(xcb_window_t id)
{
    for (Shown& s : fShown) {
        if (s.host->Id() == id)
            return &s;
    }
    return NULL;
}

// Events: the host's input onto our display.

PLATFORM_HOT bool NativePresenter::Pump()
{
    bool any = false;
    // Of a run of pointer moves only the last one counts: each forwarded move waits until the
    // windows have handled it.
    xcb_motion_notify_event_t move = {};
    bool moved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(fHost.Connection())) {
        any = true;
        const uint8 type = event->response_type & 0x7f;
        if (type == XCB_MOTION_NOTIFY) {
            move = *reinterpret_cast<xcb_motion_notify_event_t*>(event);
            moved = true;
        } else {
            if (moved)
                Motion(&move);
            moved = false;
            Handle(event);
        }
        free(event);
    }
    if (moved)
        Motion(&move);
    // What looking and the input asked of the host goes out before the loop sleeps.
    xcb_flush(fHost.Connection());
    return any;
}

void NativePresenter::Handle(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (Shown* shown = Find(e->window)) {
            const PixelRect area{e->x / fScale, e->y / fScale, (e->x + e->width - 1) / fScale,
                                 (e->y + e->height - 1) / fScale};
            shown->exposed = shown->exposed.Union(area);
            NoteLook();
        }
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        Button(reinterpret_cast<const xcb_button_press_event_t*>(event),
               (event->response_type & 0x7f) == XCB_BUTTON_PRESS);
        break;
    case XCB_KEY_PRESS:
        Key(reinterpret_cast<const xcb_key_press_event_t*>(event));
        break;
    case XCB_FOCUS_IN: {
        const auto* e = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        Shown* shown = Find(e->event);
        if (shown != NULL && shown->host->Role() == HostRole::kWindow &&
            e->mode != XCB_NOTIFY_MODE_GRAB && e->mode != XCB_NOTIFY_MODE_UNGRAB)
            Display::Default().FollowHostFocus(shown->window);
        break;
    }
    case XCB_CLIENT_MESSAGE:
        Message(reinterpret_cast<const xcb_client_message_event_t*>(event));
        break;
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (Shown* shown = Find(e->window)) {
            shown->framed = e->parent != fHost.Root();
            shown->measured = false;
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
        Configured(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
        break;
    default:
        break; // errors about windows already gone among them
    }
}

BPoint NativePresenter::ScreenPoint(const Shown& shown, int32 x, int32 y) const
{
    return BPoint(shown.frame.left + static_cast<float>(FloorDiv(x, fScale)),
                  shown.frame.top + static_cast<float>(FloorDiv(y, fScale)));
}

void NativePresenter::Button(const xcb_button_press_event_t* event, bool press)
{
    const uint32 button = ButtonOf(event->detail);
    Shown* shown = Find(event->event);
    float deltaX = 0, deltaY = 0;
    if (shown != NULL && WheelOf(event->detail, &deltaX, &deltaY)) {
        if (press) {
            Display::Default().InjectWheel(ScreenPoint(*shown, event->event_x, event->event_y),
                                           deltaX, deltaY);
        }
        return;
    }
    if (button == 0 || shown == NULL)
        return;
    BPoint where = ScreenPoint(*shown, event->event_x, event->event_y);
    const bool onTray = shown->window == fTray;
    if (press) {
        fButtons |= button;
        if (shown->host->Role() != HostRole::kPopup) {
            // What the host shows on top is what the person clicked: so it is here too.
            WithWindow(shown->window, [](BWindow* window) { Screen::Default().Register(window); });
            if (shown->host->Role() == HostRole::kWindow)
                shown->host->Focus();
        }
        if (onTray && button == B_PRIMARY_MOUSE_BUTTON) {
            fDrag = Drag{true,
                         false,
                         event->root_x,
                         event->root_y,
                         shown->frame.LeftTop(),
                         where - shown->frame.LeftTop()};
        }
    } else {
        fButtons &= ~button;
        if (fDrag.moving && button == B_PRIMARY_MOUSE_BUTTON) {
            // The release lands where the press did, on the tray wherever it went.
            where = shown->frame.LeftTop() + fDrag.local;
            TrayMoved();
        }
        if (button == B_PRIMARY_MOUSE_BUTTON)
            fDrag = Drag{};
    }
    Display::Default().InjectMouse(where, fButtons, 1, ModifiersOf(event->state));
}

void NativePresenter::Motion(const xcb_motion_notify_event_t* event)
{
    Shown* shown = Find(event->event);
    if (shown == NULL)
        return;
    if (DragTray(*shown, event))
        return;
    Display::Default().InjectMouse(ScreenPoint(*shown, event->event_x, event->event_y), fButtons, 1,
                                   ModifiersOf(event->state));
}

bool NativePresenter::DragTray(const Shown& shown, const xcb_motion_notify_event_t* event)
{
    if (!fDrag.pressed || shown.window != fTray)
        return false;
    const int32 dx = event->root_x - fDrag.rootX, dy = event->root_y - fDrag.rootY;
    if (!fDrag.moving && std::abs(dx) < kDragDistance && std::abs(dy) < kDragDistance)
        return false;
    fDrag.moving = true;
    const BPoint to = fDrag.trayStart + BPoint(static_cast<float>(FloorDiv(dx, fScale)),
                                               static_cast<float>(FloorDiv(dy, fScale)));
    MoveWindow(fTray, to);
    return true;
}

void NativePresenter::Key(const xcb_key_press_event_t* event)
{
    uint32 keysym = 0;
    const std::string text = fHost.KeyText(event->detail, event->state, &keysym);
    const uint32 modifiers = ModifiersOf(event->state);
    if (const char byte = ByteOf(keysym)) {
        const char bytes[2] = {byte, '\0'};
        Display::Default().InjectKey(bytes, event->detail, modifiers);
    } else if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
        Display::Default().InjectKey(text.c_str(), event->detail, modifiers);
    }
}

void NativePresenter::Message(const xcb_client_message_event_t* event)
{
    Shown* shown = Find(event->window);
    // The host's close box asks the window to quit, as ours does.
    if (shown != NULL && event->type == fHost.protocols &&
        event->data.data32[0] == fHost.deleteWindow)
        shown->window.SendMessage(B_QUIT_REQUESTED);
}

void NativePresenter::Configured(const xcb_configure_notify_event_t* event)
{
    Shown* shown = Find(event->window);
    if (shown == NULL || shown->host->Role() != HostRole::kWindow)
        return;
    // Where the host (its window manager) put it, on the root.
    xcb_connection_t* c = fHost.Connection();
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, event->window, fHost.Root(), 0, 0), NULL);
    if (at == NULL)
        return;
    const int32 x = at->dst_x, y = at->dst_y;
    free(at);
    native::HostWindow& host = *shown->host;
    if (shown->framed && !shown->measured) {
        // Some window managers place the frame, not the content, where asked.
        shown->measured = true;
        if (x != host.X() || y != host.Y()) {
            host.Offset(x - host.X(), y - host.Y());
            return;
        }
    }
    if (x == host.X() && y == host.Y())
        return;
    host.Moved(x, y);
    const BPoint place(static_cast<float>(FloorDiv(x, fScale)),
                       static_cast<float>(FloorDiv(y, fScale)));
    shown->frame.OffsetTo(place);
    MoveWindow(shown->window, place);
}

// The tray's place.

void NativePresenter::MoveWindow(const BMessenger& window, BPoint to)
{
    WithWindow(window, [&](BWindow* w) { w->MoveTo(to); });
}

BPoint NativePresenter::TrayPlaceFor(BRect frame)
{
    const TrayPosition at = fPlacement.Place(fMonitors, (frame.IntegerWidth() + 1) * fScale,
                                             (frame.IntegerHeight() + 1) * fScale);
    return BPoint(static_cast<float>(FloorDiv(at.rect.x, fScale)),
                  static_cast<float>(FloorDiv(at.rect.y, fScale)));
}

void NativePresenter::PlaceTray()
{
    BMessenger tray;
    BRect frame;
    for (const BMessenger& messenger : Screen::Default().Messengers()) {
        WithWindow(messenger, [&](BWindow* window) {
            if (strcmp(window->Title(), kTrayTitle) == 0 && window->Type() == B_NO_BORDER_WINDOW) {
                tray = messenger;
                frame = window->Frame();
            }
        });
    }
    if (!tray.IsValid())
        return;
    fTray = tray;
    const BPoint to = TrayPlaceFor(frame);
    MoveWindow(tray, to);
    frame.OffsetTo(to);
    fTrayHeld = frame;
}

void NativePresenter::TrayMoved()
{
    BRect frame;
    if (!WithWindow(fTray, [&](BWindow* window) { frame = window->Frame(); }))
        return;
    fPlacement.Moved(fMonitors, HostRect{Whole(frame.left) * fScale, Whole(frame.top) * fScale,
                                         (frame.IntegerWidth() + 1) * fScale,
                                         (frame.IntegerHeight() + 1) * fScale});
    // Held where the placement keeps it from the next look on.
    fTrayHeld = BRect();
}

} // namespace platform
