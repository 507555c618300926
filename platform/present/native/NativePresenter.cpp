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
#include "present/EmptyTray.h"
#include "present/KeyBytes.h"
#include "server/Decorator.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform {

using native::HostRole;
using native::HostWindow;

namespace {

// A press on the tray that moves this far (host pixels) drags it.
constexpr int32 kDragDistance = 4;
// Presses of one button at most this far apart (milliseconds of the server's clock) count on.
constexpr xcb_timestamp_t kMultiClickTime = 400;
// What a window manager's frame may add around a window's content (host pixels): kept free on
// the work area so that a title bar does not land above it.
constexpr int32 kFrameTop = 32, kFrameSide = 8;
// A window that would open exactly where another one is goes this much further (our pixels).
constexpr float kCascade = 24;

bool IsTray(const ShownWindow& w)
{
    return w.role == WindowRole::kTray;
}

// X counts the middle button as 2 and the right one as 3, so 2 gives the tertiary button and 3 the
// secondary.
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
    // On false the deltas stay as the caller set them. Button 4 gives (0, -1) and button 7 gives
    // (1, 0).
    if (detail < 4 || detail > 7)
        return false;
    *deltaX = detail == 6 ? -1 : detail == 7 ? 1 : 0;
    *deltaY = detail == 4 ? -1 : detail == 5 ? 1 : 0;
    return true;
}

// Mod1, usually Alt, acts as the command key and Mod4 as the option key. The lock and pointer
// button bits of the state are dropped: 0x09 (Shift and Mod1) gives B_SHIFT_KEY | B_COMMAND_KEY.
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

// Rounds down for negative a too; b must be positive. FloorDiv(-1, 2) is -((1 + 1) / 2) = -1 where
// plain division gives 0, which would fold the pixels on both sides of a window's edge into one.
int32 FloorDiv(int32 a, int32 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A bare cast rounds toward zero and would turn -0.5 into 0; this gives -1.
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
    fHost.WatchScreen();
    fMonitors = fHost.Monitors({});
    fManaged = fHost.HasWindowManager();
    fScale = options.scale > 0 ? std::min<int32>(options.scale, 4) : fHost.ResourceScale();
    // Our screen is the host's: windows are placed, and menus kept, within it.
    Screen::Default().SetSize(std::max<int32>(1, fHost.Width() / fScale),
                              std::max<int32>(1, fHost.Height() / fScale));
}

NativePresenter::~NativePresenter()
{
    // Cleared before the flush, so that requests queued while the host windows go still leave
    // before fHost closes the connection.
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
    fClipboard = std::make_unique<native::HostClipboard>(fHost);
    const StopReason reason = RunLoop(fOptions.duration);
    fClipboard.reset();
    fShown.clear();
    xcb_flush(fHost.Connection());
    return reason;
}

bool NativePresenter::Lost()
{
    if (!fHost.Lost())
        return false;
    fprintf(stderr, "lumitick-desktop: the X server went away; saving and quitting\n");
    return true;
}

// Showing a frame: our windows onto host windows.

PLATFORM_HOT void NativePresenter::ShowFrame()
{
    if (fRescreen)
        Rescreen();
    ScreenUpdate update = fChanges.Take();
    // An empty tray has no dock window: it is made anew, placed, when an item comes.
    update.windows.erase(
        std::remove_if(update.windows.begin(), update.windows.end(),
                       [&](const ShownWindow& w) { return IsTray(w) && TrayEmpty(w.window); }),
        update.windows.end());
    fShown.erase(std::remove_if(fShown.begin(), fShown.end(),
                                [&](const Shown& s) {
                                    return std::none_of(
                                        update.windows.begin(), update.windows.end(),
                                        [&](const ShownWindow& w) { return w.window == s.window; });
                                }),
                 fShown.end());
    if (!TrayShown()) {
        // The room it kept and a drag of it went with its window.
        fStrut.clear();
        if (fDrag.pressed)
            fDrag = Drag{};
    }
    for (ShownWindow& window : update.windows) {
        auto shown = std::find_if(fShown.begin(), fShown.end(),
                                  [&](const Shown& s) { return s.window == window.window; });
        if (shown == fShown.end())
            Show(window);
        else
            Follow(window, *shown);
    }
    ShowActivated();
}

void NativePresenter::ShowActivated()
{
    // A window the program asked to show again (minimized or behind others on the host).
    BMessenger asked;
    const uint32 activations = Display::Default().Activations(&asked);
    if (activations == fActivations)
        return;
    fActivations = activations;
    for (Shown& shown : fShown) {
        if (shown.window == asked && shown.host->Role() == HostRole::kWindow) {
            shown.host->Activate();
            if (shown.tab != nullptr && shown.tab->host != nullptr)
                shown.tab->host->Raise();
        }
    }
}

void NativePresenter::Show(ShownWindow& window)
{
    if (IsTray(window))
        fTray = window.window;
    const HostRole role = window.role == WindowRole::kMenu ? HostRole::kPopup
                          : IsTray(window)                 ? HostRole::kTray
                                                           : HostRole::kWindow;
    HoldTray(window);
    // Asked into a system tray that runs: made unmapped, for the tray to take.
    const xcb_window_t systemTray =
        role == HostRole::kTray && fTrayAt.panel ? fHost.SystemTray() : XCB_NONE;
    const int32 scale = role == HostRole::kWindow ? PlaceWindow(window) : fScale;
    Fit(window, scale);
    if (role == HostRole::kTray)
        fTray = window.window;
    const bool focusable = role == HostRole::kWindow && !window.avoidsFocus;
    const BRect f = window.frame;
    Shown shown;
    shown.window = window.window;
    shown.frame = f;
    shown.title = window.title;
    shown.scale = scale;
    shown.host = std::make_unique<HostWindow>(
        fHost, role, window.title, Whole(f.left) * fScale, Whole(f.top) * fScale,
        (f.IntegerWidth() + 1) * scale, (f.IntegerHeight() + 1) * scale, focusable,
        window.look == FrameLook::kNone, systemTray == XCB_NONE);
    shown.host->SetIcon(fOptions.icon);
    fShown.push_back(std::move(shown));
    UpdateTab(window, fShown.back());
    if (systemTray != XCB_NONE) {
        fShown.back().host->Dock(systemTray);
        fStrut.clear();
        fPlacement.Docked();
    } else if (role == HostRole::kTray && fTrayPlaced) {
        Reserve(fTrayAt);
    }
    // Its pixels follow once it is mapped and exposed.
    fShown.back().exposed = PixelRect{0, 0, f.IntegerWidth(), f.IntegerHeight()};
}

PLATFORM_HOT void NativePresenter::Follow(ShownWindow& window, Shown& shown)
{
    HoldTray(window);
    Fit(window, shown.scale);
    const BRect f = window.frame;
    if (f != shown.frame) {
        shown.host->Place(Whole(f.left) * fScale, Whole(f.top) * fScale,
                          (f.IntegerWidth() + 1) * shown.scale,
                          (f.IntegerHeight() + 1) * shown.scale);
        shown.frame = f;
    }
    if (window.title != shown.title) {
        shown.host->SetTitle(window.title);
        shown.title = window.title;
    }
    UpdateTab(window, shown);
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

void NativePresenter::Reserve(const TrayPosition& at)
{
    // Along the top or bottom edge it sits on, across its own columns, so that maximized
    // windows stay clear of it; nothing for a tray away from the edges.
    std::vector<uint32> strut;
    if (fOptions.reserveEdge && at.marginY == 0 && !at.rect.IsEmpty() && !TrayDocked()) {
        strut.assign(12, 0);
        const uint32 from = static_cast<uint32>(std::max(0, at.rect.x));
        const uint32 to = static_cast<uint32>(std::max(0, at.rect.Right() - 1));
        if (at.bottomEdge) {
            strut[3] = static_cast<uint32>(std::max(0, fHost.Height() - at.rect.y));
            strut[10] = from, strut[11] = to;
        } else {
            strut[2] = static_cast<uint32>(std::max(0, at.rect.Bottom()));
            strut[8] = from, strut[9] = to;
        }
    }
    if (strut == fStrut)
        return;
    for (Shown& shown : fShown) {
        if (shown.window == fTray) {
            shown.host->SetStrut(strut);
            fStrut = strut;
        }
    }
}

bool NativePresenter::TrayEmpty(const BMessenger& tray)
{
    bool empty = false;
    WithWindow(tray, [&](BWindow* window) { empty = present::IsEmptyTray(window); });
    return empty;
}

bool NativePresenter::TrayShown() const
{
    return std::any_of(fShown.begin(), fShown.end(),
                       [&](const Shown& s) { return s.window == fTray; });
}

bool NativePresenter::TrayDocked() const
{
    for (const Shown& shown : fShown) {
        if (shown.window == fTray)
            return shown.host->Docked();
    }
    return false;
}

void NativePresenter::DockTray()
{
    if (!fTrayAt.panel || TrayDocked() || fHost.SystemTray() == XCB_NONE)
        return;
    // A system tray started: the tray's host window is made again, unmapped, for it to take
    // (one a window manager holds could be taken back from it).
    fShown.erase(std::remove_if(fShown.begin(), fShown.end(),
                                [&](const Shown& s) { return s.window == fTray; }),
                 fShown.end());
    fStrut.clear();
    fTrayHeld = BRect();
    fChanges.Invalidate();
    NoteFrameDue();
}

const HostMonitor* NativePresenter::TrayMonitor() const
{
    if (fMonitors.empty())
        return NULL;
    if (fTrayPlaced && fTrayAt.monitor >= 0 && size_t(fTrayAt.monitor) < fMonitors.size())
        return &fMonitors[size_t(fTrayAt.monitor)];
    for (const HostMonitor& m : fMonitors) {
        if (m.primary)
            return &m;
    }
    return &fMonitors.front();
}

int32 NativePresenter::PlaceWindow(ShownWindow& window)
{
    const HostMonitor* monitor = TrayMonitor();
    if (monitor == NULL ||
        std::find(fPlaced.begin(), fPlaced.end(), window.window) != fPlaced.end())
        return fScale;
    fPlaced.erase(std::remove_if(fPlaced.begin(), fPlaced.end(),
                                 [](const BMessenger& m) { return !m.IsValid(); }),
                  fPlaced.end());
    fPlaced.push_back(window.window);
    // Its frame is read on the tray's monitor, less the room a window manager's frame takes,
    // or our own title bar.
    HostRect room = monitor->workArea.IsEmpty() ? monitor->frame : monitor->workArea;
    if (window.look != FrameLook::kNone && fManaged) {
        room = HostRect{room.x + kFrameSide, room.y + kFrameTop, room.width - 2 * kFrameSide,
                        room.height - kFrameTop - kFrameSide};
    } else if (Decorator::HasTab(window.look)) {
        const int32 tab =
            static_cast<int32>(Decorator::kTabHeight + 2 * Decorator::kBorder) * fScale;
        room = HostRect{room.x, room.y + tab, room.width, room.height - tab};
    }
    BRect f = window.frame;
    f.OffsetBy(static_cast<float>(FloorDiv(monitor->frame.x, fScale)),
               static_cast<float>(FloorDiv(monitor->frame.y, fScale)));
    // Not exactly over another window (two that open at the same frame).
    for (bool moved = true; moved;) {
        moved = false;
        for (const Shown& other : fShown) {
            if (other.host->Role() == HostRole::kWindow && other.frame.LeftTop() == f.LeftTop()) {
                f.OffsetBy(kCascade, kCascade);
                moved = true;
            }
        }
    }
    const int32 width = f.IntegerWidth() + 1, height = f.IntegerHeight() + 1;
    int32 scale = fScale;
    while (scale > 1 && (width * scale > room.width || height * scale > room.height))
        scale--;
    if (scale != fScale) {
        fprintf(stderr,
                "lumitick-desktop: the window \"%s\" (%dx%d) does not fit on the screen at scale "
                "%d: shown "
                "at scale %d\n",
                window.title.c_str(), int(width), int(height), int(fScale), int(scale));
    }
    // Wholly on the work area where it fits, its left-top corner first where it does not.
    const int32 low = (room.x + fScale - 1) / fScale, top = (room.y + fScale - 1) / fScale;
    const int32 high = FloorDiv(room.Right() - width * scale, fScale);
    const int32 bottom = FloorDiv(room.Bottom() - height * scale, fScale);
    const BPoint to(static_cast<float>(std::max(low, std::min(Whole(f.left), high))),
                    static_cast<float>(std::max(top, std::min(Whole(f.top), bottom))));
    if (to != window.frame.LeftTop()) {
        MoveWindow(window.window, to);
        window.frame.OffsetTo(to);
    }
    return scale;
}

PLATFORM_HOT void NativePresenter::Fit(ShownWindow& window, int32 scale)
{
    // Fully on the host screen, its left-top corner first when it is larger.
    const BRect f = window.frame;
    const int32 width = (f.IntegerWidth() + 1) * scale, height = (f.IntegerHeight() + 1) * scale;
    const float left = static_cast<float>(
        std::max(0, std::min(Whole(f.left), FloorDiv(fHost.Width() - width, fScale))));
    const float top = static_cast<float>(
        std::max(0, std::min(Whole(f.top), FloorDiv(fHost.Height() - height, fScale))));
    if (left == f.left && top == f.top)
        return;
    MoveWindow(window.window, BPoint(left, top));
    window.frame.OffsetTo(left, top);
}

PLATFORM_HOT void NativePresenter::UpdateTab(const ShownWindow& window, Shown& shown)
{
    if (fManaged || shown.host->Role() != HostRole::kWindow || !Decorator::HasTab(window.look)) {
        shown.tab.reset();
        return;
    }
    const BRect frame = Decorator::TabFrame(window.frame, window.title.c_str(), window.look);
    if (shown.tab == nullptr)
        shown.tab = std::make_unique<Tab>();
    Tab& tab = *shown.tab;
    if (tab.host != nullptr && tab.Shows(frame, window))
        return;
    const int32 width = frame.IntegerWidth() + 1, height = frame.IntegerHeight() + 1;
    if (tab.host == nullptr) {
        tab.host = std::make_unique<HostWindow>(
            fHost, HostRole::kTab, window.title + " (title bar)", Whole(frame.left) * fScale,
            Whole(frame.top) * fScale, width * fScale, height * fScale, false, true);
    } else {
        tab.host->Place(Whole(frame.left) * fScale, Whole(frame.top) * fScale, width * fScale,
                        height * fScale);
    }
    tab.Draw(frame, window);
    PutTab(tab);
}

void NativePresenter::PutTab(Tab& tab)
{
    const int32 width = tab.frame.IntegerWidth() + 1, height = tab.frame.IntegerHeight() + 1;
    tab.host->Put(Surface{reinterpret_cast<uint8*>(tab.pixels.data()), width * 4, width, height},
                  PixelRect{0, 0, width - 1, height - 1}, fScale);
}

NativePresenter::Shown* NativePresenter::FindTabOwner(xcb_window_t id)
{
    for (Shown& s : fShown) {
        if (s.tab != nullptr && s.tab->host != nullptr && s.tab->host->Id() == id)
            return &s;
    }
    return NULL;
}

void NativePresenter::TabButton(Shown& owner, const xcb_button_press_event_t* event, bool press)
{
    if (ButtonOf(event->detail) != B_PRIMARY_MOUSE_BUTTON)
        return;
    const Tab& tab = *owner.tab;
    const BPoint where =
        tab.frame.LeftTop() + BPoint(static_cast<float>(FloorDiv(event->event_x, fScale)),
                                     static_cast<float>(FloorDiv(event->event_y, fScale)));
    const BRect closeBox =
        Decorator::CloseBoxFrame(owner.frame, tab.title.c_str(), tab.look, tab.closable);
    if (press) {
        // To the front with the keyboard, as a press on a title bar does.
        owner.host->Raise();
        tab.host->Raise();
        owner.host->Focus();
        WithRecord(owner.window, [](WindowRecord& window) { Screen::Default().Register(&window); });
        fTitleDrag = TitleDrag{owner.window, closeBox.IsValid() && closeBox.Contains(where),
                               event->root_x, event->root_y, owner.frame.LeftTop()};
        return;
    }
    // A close box acts when the press and the release were both in it.
    if (fTitleDrag.closing && closeBox.IsValid() && closeBox.Contains(where))
        owner.window.SendMessage(B_QUIT_REQUESTED);
    fTitleDrag = TitleDrag{};
}

PLATFORM_HOT void NativePresenter::Send(Shown& shown, const PixelRect& area)
{
    if (area.IsEmpty())
        return;
    WithWindow(shown.window, [&](BWindow* window) {
        shown.host->Put(WindowAccess::BackBuffer(window), area, shown.scale);
    });
}

// Gives NULL for an id that is not in fShown, as with events still queued for a window already
// closed, so callers check. The pointer holds only until fShown changes.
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
        xcb_window_t about = XCB_NONE;
        if (fHost.ScreenChanged(event, &about) && (about == XCB_NONE || Find(about) == NULL)) {
            fRescreen = true;
            NoteFrameDue();
        }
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
    if (fClipboard != NULL && fClipboard->Handle(event))
        return;
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (Shown* owner = FindTabOwner(e->window)) {
            PutTab(*owner->tab);
        } else if (Shown* shown = Find(e->window)) {
            const int32 s = shown->scale;
            const PixelRect area{e->x / s, e->y / s, (e->x + e->width - 1) / s,
                                 (e->y + e->height - 1) / s};
            shown->exposed = shown->exposed.Union(area);
            NoteFrameDue();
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
        Shown* shown = e->event == e->window ? Find(e->window) : NULL;
        if (shown != NULL) {
            shown->framed = e->parent != fHost.Root();
            shown->measured = false;
            if (shown->window == fTray && shown->host->Docked()) {
                if (!shown->framed) {
                    // Its system tray went away: back where the placement keeps it.
                    shown->host->Undocked();
                    fTrayHeld = BRect();
                    fChanges.Invalidate();
                    NoteFrameDue();
                }
                shown->host->Map();
            }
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
    return BPoint(shown.frame.left + static_cast<float>(FloorDiv(x, shown.scale)),
                  shown.frame.top + static_cast<float>(FloorDiv(y, shown.scale)));
}

void NativePresenter::Button(const xcb_button_press_event_t* event, bool press)
{
    if (Shown* owner = FindTabOwner(event->event)) {
        TabButton(*owner, event, press);
        return;
    }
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
    const uint32 modifiers = ModifiersOf(event->state);
    if (press) {
        // Presses of one button close together in time and place make a double (triple) click.
        Press& last = fLastPress;
        const bool again = last.button == button && event->time - last.time <= kMultiClickTime &&
                           std::abs(event->root_x - last.x) <= kDragDistance &&
                           std::abs(event->root_y - last.y) <= kDragDistance;
        last =
            Press{button, event->time, event->root_x, event->root_y, again ? last.clicks + 1 : 1};
        fButtons |= button;
        if (shown->host->Role() != HostRole::kPopup) {
            // What the host shows on top is what the person clicked: so it is here too.
            WithRecord(shown->window,
                       [](WindowRecord& window) { Screen::Default().Register(&window); });
            if (shown->host->Role() == HostRole::kWindow)
                shown->host->Focus();
        }
        if (onTray && button == B_PRIMARY_MOUSE_BUTTON) {
            // Held back: a click or a drag, as the release or the next moves tell.
            fDrag = Drag{true,
                         false,
                         event->root_x,
                         event->root_y,
                         shown->frame.LeftTop(),
                         where - shown->frame.LeftTop()};
            return;
        }
        fButtons |= button;
    } else if (button == B_PRIMARY_MOUSE_BUTTON && fDrag.pressed) {
        const Drag drag = fDrag;
        fDrag = Drag{};
        if (drag.moving) {
            TrayMoved();
            return;
        }
        // A click: the press where it was, then the release.
        Display::Default().InjectMouse(shown->frame.LeftTop() + drag.local,
                                       fButtons | B_PRIMARY_MOUSE_BUTTON, 1, modifiers);
    } else {
        fButtons &= ~button;
    }
    Display::Default().InjectMouse(where, fButtons, std::max<int32>(fLastPress.clicks, 1),
                                   modifiers);
}

void NativePresenter::Motion(const xcb_motion_notify_event_t* event)
{
    if (fTitleDrag.window.IsValid() && !fTitleDrag.closing) {
        // The window follows the pointer; its title bar follows it at the next look.
        MoveWindow(
            fTitleDrag.window,
            fTitleDrag.start +
                BPoint(static_cast<float>(FloorDiv(event->root_x - fTitleDrag.rootX, fScale)),
                       static_cast<float>(FloorDiv(event->root_y - fTitleDrag.rootY, fScale))));
        return;
    }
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
    if (const char byte = present::KeyByteOf(keysym)) {
        const char bytes[2] = {byte, '\0'};
        Display::Default().InjectKey(bytes, event->detail, modifiers);
    } else if ((modifiers & (B_CONTROL_KEY | B_COMMAND_KEY)) != 0 && keysym >= 0x20 &&
               keysym < 0x7f) {
        // Control-A types no text: the letter goes with its modifiers (a shortcut), as the
        // command key's do.
        const char bytes[2] = {static_cast<char>(keysym), '\0'};
        Display::Default().InjectKey(bytes, event->detail, modifiers);
    } else if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
        Display::Default().InjectKey(text.c_str(), event->detail, modifiers);
    }
}

void NativePresenter::Message(const xcb_client_message_event_t* event)
{
    // A system tray started: a tray asked into one docks now.
    if (event->type == fHost.manager && event->data.data32[1] == fHost.systemTray) {
        DockTray();
        return;
    }
    Shown* shown = Find(event->window);
    // The host's close box asks the window to quit, as ours does.
    if (shown != NULL && event->type == fHost.protocols &&
        event->data.data32[0] == fHost.deleteWindow)
        shown->window.SendMessage(B_QUIT_REQUESTED);
}

void NativePresenter::Configured(const xcb_configure_notify_event_t* event)
{
    // Of the same change the root hears too (it watches for panels), only the window's own note.
    if (event->event != event->window)
        return;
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
        // Some window managers place the frame, not the content, where asked: the content is
        // then off by the frame's left and top, and is asked that much the other way. Others
        // put it where they choose (on the monitor under the pointer): it stays there.
        shown->measured = true;
        const int32 dx = x - host.X(), dy = y - host.Y();
        xcb_ewmh_get_extents_reply_t extents = {};
        const bool known =
            xcb_ewmh_get_frame_extents_reply(
                fHost.Ewmh(), xcb_ewmh_get_frame_extents(fHost.Ewmh(), event->window), &extents,
                NULL) != 0;
        if ((dx != 0 || dy != 0) &&
            (!known || (dx == int32(extents.left) && dy == int32(extents.top)))) {
            host.Offset(dx, dy);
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
    fTrayAt = fPlacement.Place(fMonitors, (frame.IntegerWidth() + 1) * fScale,
                               (frame.IntegerHeight() + 1) * fScale);
    fTrayPlaced = true;
    Reserve(fTrayAt);
    return BPoint(static_cast<float>(FloorDiv(fTrayAt.rect.x, fScale)),
                  static_cast<float>(FloorDiv(fTrayAt.rect.y, fScale)));
}

void NativePresenter::Rescreen()
{
    fRescreen = false;
    std::vector<xcb_window_t> ours;
    for (const Shown& shown : fShown)
        ours.push_back(shown.host->Id());
    std::vector<HostMonitor> monitors = fHost.Monitors(ours);
    const BRect screen = Screen::Default().Frame();
    const int32 width = std::max<int32>(1, fHost.Width() / fScale),
                height = std::max<int32>(1, fHost.Height() / fScale);
    if (screen.IntegerWidth() + 1 != width || screen.IntegerHeight() + 1 != height)
        Screen::Default().SetSize(width, height);
    const bool managed = fHost.HasWindowManager();
    if (managed != fManaged) {
        // A window manager came (it decorates our windows now) or went (we draw title bars).
        fManaged = managed;
        for (Shown& shown : fShown)
            shown.tab.reset();
        fChanges.Invalidate();
    }
    if (monitors == fMonitors)
        return;
    fMonitors = std::move(monitors);
    // The tray goes where the placement says on the monitors as they are now.
    fTrayHeld = BRect();
    fChanges.Invalidate();
}

void NativePresenter::PlaceTray()
{
    BMessenger tray;
    BRect frame;
    for (const BMessenger& messenger : Screen::Default().Messengers()) {
        WithWindow(messenger, [&](BWindow* window) {
            if (WindowAccess::State(window).role == WindowRole::kTray) {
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
    fTrayAt =
        fPlacement.Moved(fMonitors, HostRect{Whole(frame.left) * fScale, Whole(frame.top) * fScale,
                                             (frame.IntegerWidth() + 1) * fScale,
                                             (frame.IntegerHeight() + 1) * fScale});
    // Held where the placement keeps it from the next look on.
    fTrayHeld = BRect();
    Reserve(fTrayAt);
}

} // namespace platform
