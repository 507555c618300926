// The native presenter: each of our windows as a window of the X host (X11, or Xwayland), at
// an integer scale; our screen coordinates are the host screen's (over the scale).
//
// Supports:
//   [x] the tray as a dock window where the tray placement says (TrayPlacement.h:
//       --tray-at, or where the person last dragged it), held there as its width changes; no
//       dock while the tray holds no item
//   [x] every other window top-level with the host's decorations, title and close box, at its
//       frame, moved fully onto the host screen when it would not fit; the host moving it
//       moves it here too
//   [x] no window manager: a title bar of the platform's own decorator above each window (its
//       close box asks the window to quit, a drag on it moves the window), gone when a window
//       manager starts and back when it ends
//   [x] --tray-at panel: the tray docked into a running system tray by XEmbed (at the size the
//       tray gives it), placed as usual while none runs, docked again when one starts
//   [x] menus as override-redirect popups at the pointer, the pointer and keyboard grabbed
//   [x] mouse: the three buttons, moves, drags between our windows (colours drop)
//   [x] keys: typed text as the host's keymap says (xkbcommon), arrows, Enter, Tab, Escape,
//       Backspace, Delete, Home, End; the keyboard focus follows the host's
//   [x] the scale from --scale, else Xft.dpi (192 and more gives 2)
//   [x] only a window's flushed area sent; nothing drawn or sent while nothing changes
//   [x] no display: a message naming DISPLAY; the server going away: the run stops with a
//       message, and the desktop saves as it quits
//   [x] the wheel (buttons 4 to 7), to the window under the pointer
//   [x] double and triple clicks counted; Control and Alt with a letter send the letter
//   [x] be_clipboard as the X CLIPBOARD selection, the fields' primary clipboard as PRIMARY
//   [ ] no resizing by the host (our windows keep their size)
//
// Sleeps in poll() on the X connection, the stop request and the screen's change note.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Messenger.h>
#include <Point.h>
#include <Rect.h>
#include <Window.h>

#include "deskbar/TrayPlacement.h"
#include "present/Presenter.h"
#include "present/PresenterLoop.h"
#include "present/ScreenChanges.h"
#include "present/TitleBar.h"
#include "present/native/HostClipboard.h"
#include "present/native/HostWindow.h"
#include "present/native/XHost.h"

namespace platform {

class NativePresenter : public Presenter, private present::PresenterLoop {
public:
    explicit NativePresenter(const PresenterOptions& options);
    ~NativePresenter() override;

    status_t InitCheck() const override { return fHost.InitCheck(); }
    const char* Error() const override { return fHost.Error().c_str(); }
    StopReason Run() override;

private:
    // The title bar drawn above a window where no window manager decorates it.
    struct Tab : present::TitleBar {
        std::unique_ptr<native::HostWindow> host;
    };
    struct Shown {
        BMessenger window;
        std::unique_ptr<native::HostWindow> host;
        BRect frame;
        std::string title;
        PixelRect exposed; // window coordinates: to send again
        // Reparented into a window manager's frame, and whether where it put the content was
        // looked at since.
        bool framed = false;
        bool measured = false;
        // Each of its pixels as scale x scale host pixels: the presenter's scale, or less for a
        // window that would not fit on its monitor's work area at that.
        int32 scale = 1;
        std::unique_ptr<Tab> tab;
    };
    // A drag by a title bar of ours, or a press in its close box waiting for the release.
    struct TitleDrag {
        BMessenger window;
        bool closing = false;
        int32 rootX = 0, rootY = 0;
        BPoint start;
    };
    struct Drag {
        // The primary button went down on the tray: held back until it is a click (released
        // where it was pressed) or a drag (moved away first), which the tray never sees.
        bool pressed = false;
        bool moving = false;
        int32 rootX = 0, rootY = 0;
        BPoint trayStart;
        BPoint local; // where on the tray it was pressed
    };

    void ShowFrame() override;
    bool Pump() override;
    int InputFd() const override { return fHost.Fd(); }
    bool Lost() override;
    void Show(ShownWindow& window);
    // A window shown before: its host window follows what changed (frame, title, pixels).
    void Follow(ShownWindow& window, Shown& shown);
    void Fit(ShownWindow& window, int32 scale);
    int32 PlaceWindow(ShownWindow& window);
    const HostMonitor* TrayMonitor() const;
    void Send(Shown& shown, const PixelRect& area);
    Shown* Find(xcb_window_t id);
    Shown* FindTabOwner(xcb_window_t id);
    void UpdateTab(const ShownWindow& window, Shown& shown);
    void PutTab(Tab& tab);
    void TabButton(Shown& owner, const xcb_button_press_event_t* event, bool press);

    void Handle(const xcb_generic_event_t* event);
    void Button(const xcb_button_press_event_t* event, bool press);
    void Motion(const xcb_motion_notify_event_t* event);
    void Key(const xcb_key_press_event_t* event);
    void Message(const xcb_client_message_event_t* event);
    void Configured(const xcb_configure_notify_event_t* event);
    BPoint ScreenPoint(const Shown& shown, int32 x, int32 y) const;
    bool DragTray(const Shown& shown, const xcb_motion_notify_event_t* event);

    void PlaceTray();
    BPoint TrayPlaceFor(BRect frame);
    void MoveWindow(const BMessenger& window, BPoint to);
    void TrayMoved();

    void HoldTray(ShownWindow& window);
    void Reserve(const TrayPosition& at);
    void DockTray();
    bool TrayDocked() const;
    // The tray holds no item (it then has no host window), and whether it has one now.
    static bool TrayEmpty(const BMessenger& tray);
    bool TrayShown() const;
    void Rescreen();
    void ShowActivated();

    PresenterOptions fOptions;
    native::XHost fHost;
    int32 fScale = 1;
    ScreenChanges fChanges;
    std::vector<Shown> fShown;
    BMessenger fTray;
    // Where the tray goes: the tray's placement policy, asked with the host's monitors.
    TrayPlacement fPlacement;
    std::vector<HostMonitor> fMonitors;
    // The tray's frame when it was last held in its place (our coordinates), and that place.
    BRect fTrayHeld;
    TrayPosition fTrayAt;
    bool fTrayPlaced = false;
    std::vector<uint32> fStrut; // the tray's _NET_WM_STRUT_PARTIAL as last set; empty: none
    // The monitors or the panels on them may have changed.
    bool fRescreen = false;
    // Windows placed near the tray when they first showed (a window shown again stays put).
    std::vector<BMessenger> fPlaced;
    uint32 fActivations = 0;
    // A window manager runs (it decorates our windows); else we draw their title bars.
    bool fManaged = false;
    TitleDrag fTitleDrag;
    uint32 fButtons = 0;
    Drag fDrag;
    std::unique_ptr<native::HostClipboard> fClipboard; // while it runs
    // The last press, for counting a double or triple click: its button, time and place.
    struct Press {
        uint32 button = 0;
        xcb_timestamp_t time = 0;
        int32 x = 0, y = 0;
        int32 clicks = 0;
    } fLastPress;
};

} // namespace platform
