// The screen as every presenter sees it: the shown windows, bottom first, each with what it
// flushed since the last look, and the area of the composite that changed. A presenter of the
// whole screen (window, terminal) composes and sends that area alone; the native presenter
// sends each window's own flushed pixels to the host window that shows it.
//
// The presenter is the one consumer of the windows' flushed areas (WindowRecord::TakeDirty).
// Call from one thread that holds no window lock.
#pragma once

#include <string>
#include <vector>

#include <Messenger.h>
#include <Rect.h>

#include "graphics/Painter.h"
#include "server/WindowRecord.h"

namespace platform {

class Screen;

// One shown window, as it was at the look.
struct ShownWindow {
    BMessenger window;
    BRect frame; // its content, in screen coordinates
    std::string title;
    FrameLook look = FrameLook::kTab;
    bool closable = true;
    bool avoidsFocus = false;
    bool active = false;
    WindowRole role = WindowRole::kWindow;
    // Pixels it flushed since the last look, in window coordinates (all of it when it is new
    // or resized, or after Invalidate).
    PixelRect dirty;
};

struct ScreenUpdate {
    std::vector<ShownWindow> windows; // bottom first
    // What changed on the composite, in screen coordinates; empty when nothing did.
    PixelRect area;
};

class ScreenChanges {
public:
    explicit ScreenChanges(Screen& screen);

    // What changed since the last look. The first look reports everything: every window whole,
    // the whole screen.
    ScreenUpdate Take();
    // The next Take reports everything again (after a resize of what shows the screen, say).
    void Invalidate() { fAll = true; }

private:
    PixelRect LayoutDamage(const std::vector<ShownWindow>& now) const;

    Screen& fScreen;
    std::vector<ShownWindow> fSeen;
    bool fAll = true;
};

} // namespace platform
