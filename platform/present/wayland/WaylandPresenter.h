// The Wayland presenter: each of our windows as a surface of a Wayland compositor that offers
// the layer shell (sway and the other wlroots compositors, KDE's kwin), at the output's integer
// scale. Our screen spans the compositor's outputs as it lays them out (logical pixels).
//
// Supports:
//   [x] the tray as a layer surface on the top layer, anchored to a corner of an
//       output (top right unless --tray-at says otherwise), exactly its size and resized with
//       it at once, no keyboard focus but while a menu of it is open, no exclusive zone; when
//       its output goes it moves to another one; no surface while the tray holds no item
//   [x] every other window an xdg_toplevel with its title and fixed size, decorated by the
//       compositor where it offers server-side decorations; its close asks the window to quit
//   [x] menus as xdg_popups on the surface last pressed (the tray's through the layer shell),
//       grabbed, kept on the output by the positioner; a click outside or Escape closes them
//   [x] pointer (three buttons, moves, the wheel) and keys through xkbcommon with the
//       compositor's keymap; the keyboard focus as the compositor says
//   [x] the scale from --scale, else the tray's output's (wl_output.scale)
//   [x] a surface committed only when its pixels changed: the changed rectangle alone
//       (damage_buffer), into one of two reused buffers, never before the frame callback
//   [x] no compositor, or one without the layer shell: a message saying so; the compositor
//       going away: the run stops with a message, and the desktop saves as it quits
//   [x] where the compositor offers no server-side decorations (no decoration manager, or it
//       answers client-side): a title bar of the platform's own decorator above each window, a
//       subsurface of it (its close box asks the window to quit, a drag on it has the
//       compositor move the window), gone when the compositor decorates the window again
//   [x] a held key repeats at the compositor's rate after its delay (wl_keyboard.repeat_info),
//       as repeated key-downs, until it is released or the keyboard goes to someone else
//   [ ] the tray dragged by the person
//
// Sleeps in poll() on the Wayland connection, the stop request and the screen's change note.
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
#include "present/wayland/HostSurface.h"
#include "present/wayland/WaylandHost.h"

namespace platform {

class WaylandPresenter : public Presenter,
                         private present::PresenterLoop,
                         private wayland::InputHandler {
public:
    explicit WaylandPresenter(const PresenterOptions& options);
    ~WaylandPresenter() override;

    status_t InitCheck() const override { return fHost.InitCheck(); }
    const char* Error() const override { return fHost.Error().c_str(); }
    StopReason Run() override;

private:
    // The title bar we draw above a window the compositor does not decorate.
    struct Tab : present::TitleBar {
        std::unique_ptr<wayland::HostSurface> surface;
    };
    struct Shown {
        BMessenger window;
        std::unique_ptr<wayland::HostSurface> surface;
        BRect frame;
        std::string title;
        bool isMenu = false;
        bool isTray = false;
        std::unique_ptr<Tab> tab; // before the window's surface goes, its title bar does
    };

    // The loop.
    void ShowFrame() override;
    bool Pump() override;
    int InputFd() const override { return fHost.Fd(); }
    void Input() override;
    bool Lost() override;
    bigtime_t NextFrame(bigtime_t paced, bigtime_t now) override;

    void Show(ShownWindow& window);
    void Hide();
    // A window shown before: its surface follows what changed (frame, pixels).
    void Follow(ShownWindow& window, Shown& shown);
    void Answer(Shown& shown);
    void ShowTray(Shown& shown, const ShownWindow& window);
    wayland::TrayAnchor PlaceTray(int32 width, int32 height, BPoint* corner);
    // The tray holds no item: it then has no surface.
    static bool TrayEmpty(const BMessenger& tray);
    void UpdateTab(const ShownWindow& window, Shown& shown);
    void TabButton(Shown& owner, uint32 serial, bool pressed);
    Shown* Find(wl_surface* surface);
    Shown* FindTabOwner(wl_surface* surface);
    Shown* Find(const BMessenger& window);
    void FitScreen();
    void MoveWindow(const BMessenger& window, BPoint to);
    BPoint ScreenPoint(double x, double y) const;

    // The seat and the outputs.
    void PointerEnter(wl_surface* surface, uint32 serial, double x, double y) override;
    void PointerLeave(wl_surface* surface) override;
    void PointerMotion(double x, double y) override;
    void PointerButton(uint32 serial, uint32 button, bool pressed) override;
    void PointerWheel(float deltaX, float deltaY) override;
    void KeyboardEnter(wl_surface* surface) override;
    void Key(uint32 key, const std::string& text, uint32 keysym, uint32 modifiers) override;
    void OutputsChanged() override
    {
        fOutputsChanged = true;
        NoteFrameDue();
    }

    PresenterOptions fOptions;
    wayland::WaylandHost fHost;
    int32 fScale = 1;
    ScreenChanges fChanges;
    std::vector<Shown> fShown;
    TrayPlacement fPlacement;
    bool fOutputsChanged = false;
    // The pointer: the window under it, where on it, the buttons held, the last press.
    BMessenger fPointerWindow;
    BPoint fPointerAt;
    double fPointerX = 0, fPointerY = 0;
    uint32 fButtons = 0;
    uint32 fPressSerial = 0;
    BMessenger fPressed;
    // The pointer on a title bar of ours: whose, where on it (logical pixels of the tab), and
    // a press in its close box waiting for the release.
    BMessenger fPointerTab;
    double fTabX = 0, fTabY = 0;
    bool fClosing = false;
};

} // namespace platform
