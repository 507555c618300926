#include "present/wayland/WaylandPresenter.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "interface/WindowState.h"
#include "present/EmptyTray.h"
#include "present/KeyBytes.h"
#include "present/wayland/LayerShell.h"
#include "server/Decorator.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform {

using wayland::HostSurface;
using wayland::Output;
using wayland::SurfaceRole;
using wayland::TrayAnchor;

namespace {

bool IsTray(const ShownWindow& w)
{
    return w.role == WindowRole::kTray;
}

uint32 ButtonOf(uint32 code)
{
    switch (code) {
    case BTN_LEFT:
        return B_PRIMARY_MOUSE_BUTTON;
    case BTN_RIGHT:
        return B_SECONDARY_MOUSE_BUTTON;
    case BTN_MIDDLE:
        return B_TERTIARY_MOUSE_BUTTON;
    default:
        return 0;
    }
}

int32 Whole(float v)
{
    return static_cast<int32>(std::floor(v));
}

int32 WidthOf(const BRect& f)
{
    return f.IntegerWidth() + 1;
}

int32 HeightOf(const BRect& f)
{
    return f.IntegerHeight() + 1;
}

// The layer shell's anchor for a place the tray placement chose: the output, the corner's
// edges and the margins from them.
TrayAnchor AnchorOf(const TrayPosition& at, const std::vector<const Output*>& outputs)
{
    TrayAnchor anchor;
    if (at.monitor < 0 || static_cast<size_t>(at.monitor) >= outputs.size())
        return anchor;
    const Output& output = *outputs[static_cast<size_t>(at.monitor)];
    anchor.output = output.output;
    const bool right = at.Right();
    const bool bottom =
        at.corner == TrayCorner::kBottomLeft || at.corner == TrayCorner::kBottomRight;
    anchor.edges =
        (right ? ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT : ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT) |
        (bottom ? ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM : ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
    // From the output's edges: the compositor keeps other layers' exclusive zones itself.
    const int32 x = right ? output.x + output.width - at.rect.Right() : at.rect.x - output.x;
    const int32 y = bottom ? output.y + output.height - at.rect.Bottom() : at.rect.y - output.y;
    (right ? anchor.right : anchor.left) = std::max(0, x);
    (bottom ? anchor.bottom : anchor.top) = std::max(0, y);
    return anchor;
}

} // namespace

WaylandPresenter::WaylandPresenter(const PresenterOptions& options)
    : fOptions(options), fHost(*this), fChanges(Screen::Default()), fPlacement(options.trayAt)
{
    if (fHost.InitCheck() != B_OK)
        return;
    const std::vector<const Output*> outputs = fHost.Outputs();
    fScale = options.scale > 0 ? std::min<int32>(options.scale, 4) : outputs.front()->scale;
    fScale = std::clamp<int32>(fScale, 1, 4);
    FitScreen();
}

WaylandPresenter::~WaylandPresenter()
{
    Hide();
}

// Every surface, topmost first: a popup goes before the surface it stands on.
void WaylandPresenter::Hide()
{
    while (!fShown.empty())
        fShown.pop_back();
}

StopReason WaylandPresenter::Run()
{
    if (fHost.InitCheck() != B_OK)
        return StopReason::kClosed;
    fChanges.Invalidate();
    const StopReason reason = RunLoop(fOptions.duration);
    Hide();
    if (!fHost.Lost())
        wl_display_flush(fHost.Display());
    return reason;
}

bool WaylandPresenter::Lost()
{
    if (!fHost.Lost())
        return false;
    fprintf(stderr, "lumitick-desktop: the Wayland compositor went away; saving and quitting\n");
    return true;
}

void WaylandPresenter::Input()
{
    // A broken connection is told by Lost().
    fHost.Read();
}

PLATFORM_HOT bool WaylandPresenter::Pump()
{
    if (fHost.Lost())
        return false;
    fHost.Repeat(present::RealTime());
    return fHost.Dispatch();
}

// Awake for a held key's next repeat too.
bigtime_t WaylandPresenter::NextFrame(bigtime_t paced, bigtime_t)
{
    return std::min(paced, fHost.RepeatDue());
}

// Our screen spans the outputs as the compositor lays them out.
void WaylandPresenter::FitScreen()
{
    int32 width = 1, height = 1;
    for (const Output* output : fHost.Outputs()) {
        width = std::max(width, output->x + output->width);
        height = std::max(height, output->y + output->height);
    }
    Screen::Default().SetSize(width, height);
}

// Showing a frame: our windows onto surfaces.

PLATFORM_HOT void WaylandPresenter::ShowFrame()
{
    if (fOutputsChanged) {
        fOutputsChanged = false;
        FitScreen();
        // The tray whose output went is placed anew on one that is left.
        for (Shown& shown : fShown) {
            if (shown.isTray && fHost.FindOutput(shown.surface->Anchor().output) == NULL)
                shown.surface->closed = true;
        }
    }
    ScreenUpdate update = fChanges.Take();
    // An empty tray has no layer surface: it is made anew, placed, when an item comes. Not
    // while a menu shown on it stays open: a popup goes before the surface it stands on.
    const bool menuOpen =
        std::any_of(update.windows.begin(), update.windows.end(), [&](const ShownWindow& w) {
            const Shown* shown = Find(w.window);
            return shown != NULL && shown->isMenu;
        });
    update.windows.erase(std::remove_if(update.windows.begin(), update.windows.end(),
                                        [&](const ShownWindow& w) {
                                            return !menuOpen && IsTray(w) && TrayEmpty(w.window);
                                        }),
                         update.windows.end());
    // The windows gone, topmost first: a popup goes before the surface it stands on.
    for (size_t i = fShown.size(); i-- > 0;) {
        const BMessenger& window = fShown[i].window;
        if (std::none_of(update.windows.begin(), update.windows.end(),
                         [&](const ShownWindow& w) { return w.window == window; }))
            fShown.erase(fShown.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (ShownWindow& window : update.windows) {
        Shown* shown = Find(window.window);
        if (shown == NULL)
            Show(window);
        else
            Follow(window, *shown);
        if ((shown = Find(window.window)) != NULL)
            UpdateTab(window, *shown);
    }
    bool menus = false;
    for (Shown& shown : fShown) {
        Answer(shown);
        menus = menus || shown.isMenu;
    }
    // Title bars first: the compositor measures a window, title bar and all, when the window
    // commits.
    for (Shown& shown : fShown) {
        if (shown.tab == nullptr || !shown.tab->surface->Wants())
            continue;
        Tab& tab = *shown.tab;
        const int32 width = WidthOf(tab.frame), height = HeightOf(tab.frame);
        tab.surface->Present(platform::Surface{reinterpret_cast<uint8*>(tab.pixels.data()),
                                               width * 4, width, height});
    }
    for (Shown& shown : fShown) {
        // The tray takes the keyboard while a menu of ours is open, so that Escape reaches it.
        if (shown.isTray)
            shown.surface->TakeKeyboard(menus);
        if (!shown.surface->Wants())
            continue;
        WithWindow(shown.window, [&](BWindow* window) {
            shown.surface->Present(WindowAccess::BackBuffer(window));
        });
    }
    wl_display_flush(fHost.Display());
}

void WaylandPresenter::Show(ShownWindow& window)
{
    Shown shown;
    shown.window = window.window;
    shown.frame = window.frame;
    shown.title = window.title;
    shown.isMenu = window.role == WindowRole::kMenu;
    shown.isTray = IsTray(window);
    const auto ready = [this] {
        NoteFrameDue();
    };
    const BRect f = window.frame;
    if (shown.isTray) {
        ShowTray(shown, window);
    } else if (shown.isMenu) {
        // On the window last pressed (the tray when none is shown any more).
        Shown* parent = Find(fPressed);
        if (parent == NULL || parent->isMenu) {
            Shown* tray = NULL;
            for (Shown& s : fShown)
                tray = s.isTray ? &s : tray;
            parent = parent != NULL ? parent : tray;
        }
        if (parent == NULL)
            return; // nothing to hold it: it shows at the next look
        // The keyboard first, for Escape: the grab keeps it where it is.
        for (Shown& s : fShown) {
            if (s.isTray)
                s.surface->TakeKeyboard(true);
        }
        shown.surface = std::make_unique<HostSurface>(fHost, SurfaceRole::kPopup, WidthOf(f),
                                                      HeightOf(f), fScale, ready);
        shown.surface->MakePopup(*parent->surface, Whole(f.left - parent->frame.left),
                                 Whole(f.top - parent->frame.top), fPressSerial);
        shown.frame.OffsetTo(parent->frame.left + shown.surface->popupX,
                             parent->frame.top + shown.surface->popupY);
    } else {
        shown.surface = std::make_unique<HostSurface>(fHost, SurfaceRole::kWindow, WidthOf(f),
                                                      HeightOf(f), fScale, ready);
        shown.surface->MakeWindow(window.title);
    }
    fShown.push_back(std::move(shown));
}

// Where the tray placement puts a tray of that size among the outputs: the anchor, and its
// left-top corner on our screen.
TrayAnchor WaylandPresenter::PlaceTray(int32 width, int32 height, BPoint* corner)
{
    const std::vector<const Output*> outputs = fHost.Outputs();
    std::vector<HostMonitor> monitors;
    for (const Output* output : outputs) {
        HostMonitor monitor;
        monitor.name = output->label;
        monitor.frame = HostRect{output->x, output->y, output->width, output->height};
        // The compositor keeps the tray clear of other layers' exclusive zones itself.
        monitor.workArea = monitor.frame;
        monitor.primary = monitors.empty();
        monitors.push_back(monitor);
    }
    const TrayPosition at = fPlacement.Place(monitors, width, height);
    *corner = BPoint(static_cast<float>(at.rect.x), static_cast<float>(at.rect.y));
    return AnchorOf(at, outputs);
}

void WaylandPresenter::ShowTray(Shown& shown, const ShownWindow& window)
{
    const BRect f = window.frame;
    BPoint corner;
    const TrayAnchor anchor = PlaceTray(WidthOf(f), HeightOf(f), &corner);
    shown.surface = std::make_unique<HostSurface>(fHost, SurfaceRole::kTray, WidthOf(f),
                                                  HeightOf(f), fScale, [this] { NoteFrameDue(); });
    shown.surface->MakeTray(anchor, false);
    if (corner != f.LeftTop()) {
        MoveWindow(window.window, corner);
        shown.frame.OffsetTo(corner);
    }
}

PLATFORM_HOT void WaylandPresenter::Follow(ShownWindow& window, Shown& shown)
{
    const BRect f = window.frame;
    HostSurface& surface = *shown.surface;
    if (WidthOf(f) != surface.Width() || HeightOf(f) != surface.Height()) {
        surface.Resize(WidthOf(f), HeightOf(f));
    } else if (shown.isTray && f != shown.frame) {
        // The tray stays where the compositor shows it: our screen follows.
        MoveWindow(window.window, shown.frame.LeftTop());
        window.frame.OffsetTo(shown.frame.LeftTop());
    }
    if (shown.isTray &&
        (WidthOf(f) != WidthOf(shown.frame) || HeightOf(f) != HeightOf(shown.frame))) {
        // Resized: its anchored corner stays, the rest follows.
        BPoint corner;
        surface.Place(PlaceTray(WidthOf(f), HeightOf(f), &corner));
        if (corner != f.LeftTop()) {
            MoveWindow(window.window, corner);
            window.frame.OffsetTo(corner);
        }
    }
    shown.frame = window.frame;
    if (window.title != shown.title) {
        surface.SetTitle(window.title);
        shown.title = window.title;
    }
    surface.Damage(window.dirty);
}

// What the compositor said of a surface.
void WaylandPresenter::Answer(Shown& shown)
{
    HostSurface& surface = *shown.surface;
    if (surface.closeAsked) {
        surface.closeAsked = false;
        shown.window.SendMessage(B_QUIT_REQUESTED);
    }
    if (surface.placed && shown.isMenu) {
        surface.placed = false;
        // The positioner moved it to stay on the output: our screen follows.
        Shown* parent = NULL;
        for (Shown& s : fShown)
            parent = !s.isMenu ? (s.window == fPressed ? &s : parent) : parent;
        if (parent != NULL) {
            const BPoint to(parent->frame.left + static_cast<float>(surface.popupX),
                            parent->frame.top + static_cast<float>(surface.popupY));
            if (to != shown.frame.LeftTop()) {
                MoveWindow(shown.window, to);
                shown.frame.OffsetTo(to);
            }
        }
    }
    if (surface.closed && shown.isMenu) {
        // A click outside ended the grab: the menu closes as a press outside it closes it.
        surface.closed = false;
        shown.window.SendMessage(kCloseMenuMessage);
    } else if (surface.closed && shown.isTray) {
        // Its output went: onto another one.
        ShownWindow window;
        window.window = shown.window;
        window.frame = shown.frame;
        ShowTray(shown, window);
    }
}

bool WaylandPresenter::TrayEmpty(const BMessenger& tray)
{
    bool empty = false;
    WithWindow(tray, [&](BWindow* window) { empty = present::IsEmptyTray(window); });
    return empty;
}

// Our own title bar above a window the compositor leaves undecorated; none where it decorates
// it, or before it said which.
PLATFORM_HOT void WaylandPresenter::UpdateTab(const ShownWindow& window, Shown& shown)
{
    HostSurface& surface = *shown.surface;
    if (surface.Role() != SurfaceRole::kWindow || !surface.DecorationKnown())
        return;
    if (surface.serverSide || !Decorator::HasTab(window.look) || fHost.Subcompositor() == NULL) {
        if (shown.tab != nullptr) {
            shown.tab.reset();
            // The window is its content again, from its next commit (now).
            surface.SetGeometry(0, 0, surface.Width(), surface.Height());
            surface.Damage(PixelRect{0, 0, 0, 0});
        }
        return;
    }
    // The tab, and the row of the window's border below it so that nothing shows between.
    const BRect tabFrame = Decorator::TabFrame(window.frame, window.title.c_str(), window.look);
    const BRect frame(tabFrame.left, tabFrame.top, tabFrame.right, window.frame.top - 1);
    if (shown.tab == nullptr)
        shown.tab = std::make_unique<Tab>();
    Tab& tab = *shown.tab;
    if (tab.surface != nullptr && tab.Shows(frame, window))
        return;
    const int32 width = WidthOf(frame), height = HeightOf(frame);
    if (tab.surface == nullptr) {
        tab.surface = std::make_unique<HostSurface>(fHost, SurfaceRole::kTab, width, height, fScale,
                                                    [this] { NoteFrameDue(); });
        tab.surface->MakeTab(*shown.surface, Whole(frame.left - window.frame.left),
                             Whole(frame.top - window.frame.top));
    } else {
        tab.surface->Resize(width, height);
    }
    tab.Draw(frame, window);
    tab.surface->Damage(PixelRect{0, 0, width - 1, height - 1});
    // The window the compositor places is its content and the title bar above it, from the
    // window's next commit (now).
    const BRect both = frame | window.frame;
    surface.SetGeometry(Whole(both.left - window.frame.left), Whole(both.top - window.frame.top),
                        WidthOf(both), HeightOf(both));
    surface.Damage(PixelRect{0, 0, 0, 0});
}

// A press on a title bar of ours: in its close box, the window is asked to quit when the release
// comes there too; elsewhere the compositor moves the window with the pointer.
void WaylandPresenter::TabButton(Shown& owner, uint32 serial, bool pressed)
{
    const Tab& tab = *owner.tab;
    const BPoint where = tab.frame.LeftTop() + BPoint(static_cast<float>(std::floor(fTabX)),
                                                      static_cast<float>(std::floor(fTabY)));
    const BRect closeBox =
        Decorator::CloseBoxFrame(owner.frame, tab.title.c_str(), tab.look, tab.closable);
    const bool inCloseBox = closeBox.IsValid() && closeBox.Contains(where);
    if (!pressed) {
        if (fClosing && inCloseBox)
            owner.window.SendMessage(B_QUIT_REQUESTED);
        fClosing = false;
        return;
    }
    // To the front, as the compositor shows it now.
    WithRecord(owner.window, [](WindowRecord& window) { Screen::Default().Register(&window); });
    fClosing = inCloseBox;
    if (!inCloseBox)
        owner.surface->StartMove(serial);
}

WaylandPresenter::Shown* WaylandPresenter::FindTabOwner(wl_surface* surface)
{
    for (Shown& s : fShown) {
        if (s.tab != nullptr && s.tab->surface != nullptr && s.tab->surface->Surface() == surface)
            return &s;
    }
    return NULL;
}

WaylandPresenter::Shown* WaylandPresenter::Find(wl_surface* surface)
{
    for (Shown& s : fShown) {
        if (s.surface != NULL && s.surface->Surface() == surface)
            return &s;
    }
    return NULL;
}

WaylandPresenter::Shown* WaylandPresenter::Find(const BMessenger& window)
{
    for (Shown& s : fShown) {
        if (s.window == window)
            return &s;
    }
    return NULL;
}

void WaylandPresenter::MoveWindow(const BMessenger& window, BPoint to)
{
    WithWindow(window, [&](BWindow* w) { w->MoveTo(to); });
}

// Input: the seat's events onto our display.

BPoint WaylandPresenter::ScreenPoint(double x, double y) const
{
    return fPointerAt +
           BPoint(static_cast<float>(std::floor(x)), static_cast<float>(std::floor(y)));
}

void WaylandPresenter::PointerEnter(wl_surface* surface, uint32, double x, double y)
{
    if (const Shown* owner = FindTabOwner(surface)) {
        fPointerTab = owner->window;
        fTabX = x, fTabY = y;
        fClosing = false;
        return;
    }
    Shown* shown = Find(surface);
    if (shown == NULL)
        return;
    fPointerWindow = shown->window;
    fPointerAt = shown->frame.LeftTop();
    PointerMotion(x, y);
}

void WaylandPresenter::PointerLeave(wl_surface* surface)
{
    if (const Shown* owner = FindTabOwner(surface)) {
        if (owner->window == fPointerTab)
            fPointerTab = BMessenger(), fClosing = false;
        return;
    }
    Shown* shown = Find(surface);
    if (shown != NULL && shown->window == fPointerWindow)
        fPointerWindow = BMessenger();
}

void WaylandPresenter::PointerMotion(double x, double y)
{
    if (fPointerTab.IsValid()) {
        fTabX = x, fTabY = y;
        return;
    }
    fPointerX = x, fPointerY = y;
    Shown* shown = Find(fPointerWindow);
    if (shown == NULL)
        return;
    fPointerAt = shown->frame.LeftTop();
    Display::Default().InjectMouse(ScreenPoint(x, y), fButtons, 1, fHost.Modifiers());
}

void WaylandPresenter::PointerButton(uint32 serial, uint32 code, bool pressed)
{
    const uint32 button = ButtonOf(code);
    if (fPointerTab.IsValid()) {
        // Our title bar takes the primary button alone; the window never sees it.
        Shown* owner = Find(fPointerTab);
        if (owner != NULL && owner->tab != nullptr && button == B_PRIMARY_MOUSE_BUTTON)
            TabButton(*owner, serial, pressed);
        return;
    }
    Shown* shown = Find(fPointerWindow);
    if (button == 0 || shown == NULL)
        return;
    fPointerAt = shown->frame.LeftTop();
    if (pressed) {
        fButtons |= button;
        fPressSerial = serial;
        if (!shown->isMenu) {
            fPressed = shown->window;
            // What the compositor shows on top is what the person clicked: so it is here too.
            WithRecord(shown->window,
                       [](WindowRecord& window) { Screen::Default().Register(&window); });
        }
    } else {
        fButtons &= ~button;
    }
    Display::Default().InjectMouse(ScreenPoint(fPointerX, fPointerY), fButtons, 1,
                                   fHost.Modifiers());
}

void WaylandPresenter::PointerWheel(float deltaX, float deltaY)
{
    if (Find(fPointerWindow) == NULL)
        return;
    Display::Default().InjectWheel(ScreenPoint(fPointerX, fPointerY), deltaX, deltaY);
}

void WaylandPresenter::KeyboardEnter(wl_surface* surface)
{
    Shown* shown = Find(surface);
    if (shown != NULL && !shown->isMenu && !shown->isTray)
        Display::Default().FollowHostFocus(shown->window);
}

void WaylandPresenter::Key(uint32 key, const std::string& text, uint32 keysym, uint32 modifiers)
{
    if (const char byte = present::KeyByteOf(keysym)) {
        const char bytes[2] = {byte, '\0'};
        Display::Default().InjectKey(bytes, static_cast<int32>(key), modifiers);
    } else if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
        Display::Default().InjectKey(text.c_str(), static_cast<int32>(key), modifiers);
    }
}

} // namespace platform
