// What a window keeps for its views and for the screen; shared by the interface kit and the
// screen through WindowAccess. Every field is guarded by the window's looper lock.
#pragma once

#include <memory>
#include <vector>

#include <Bitmap.h>
#include <String.h>
#include <Window.h>

#include "interface/Painter.h"
#include "server/WindowRole.h"

namespace platform {

struct WindowState {
    BRect frame;
    BString title;
    window_type type = B_TITLED_WINDOW;
    uint32 flags = 0;
    uint32 workspaces = B_CURRENT_WORKSPACE;
    std::unique_ptr<BBitmap> backBuffer;
    BView* root = NULL;
    BView* focus = NULL;
    BView* mouseView = NULL; // the view the pointer was last over, for MouseMoved transits
    BView* pressView = NULL; // the view that took the press: it gets the moves and the release
    BPoint mouseWhere;       // of the last mouse message, window coordinates
    uint32 mouseButtons = 0;
    bool hidden = true;
    bool running = false;
    bool active = false;
    // Said by whoever made the window, before it is first shown. A press outside every menu
    // closes it (kCloseMenuMessage).
    WindowRole role = WindowRole::kWindow;
    // Invalidate gathers here until the one pending update message draws it.
    bool updatePending = false;
    PixelRect invalid;
    // Set while the update pass runs: drawing is clipped to it.
    bool inUpdate = false;
    PixelRect updateClip;
    // Pixels drawn since the last flush, and flushed pixels the screen has not taken yet.
    PixelRect drawn;
    PixelRect dirty;
    // What the last flush showed, when it was small: a flush that repeats it changes nothing.
    PixelRect flushedArea;
    std::vector<uint32> flushedPixels;
};

struct WindowAccess {
    static WindowState& State(BWindow* window) { return *window->fState; }
    static const WindowState& State(const BWindow* window) { return *window->fState; }
    // Flushed changes since the last call, in window coordinates; empty when none. Locked.
    static PixelRect TakeDirty(BWindow* window);
    static Surface BackBuffer(BWindow* window);
    // What the window is to the desktop; call before its first Show.
    static void SetRole(BWindow* window, WindowRole role) { State(window).role = role; }
};

} // namespace platform
