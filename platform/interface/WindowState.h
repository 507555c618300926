// What a window keeps for its views, around the record it keeps for the display server (frame,
// title, look, pixels, changed area). Every field is guarded by the window's looper lock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <Bitmap.h>
#include <String.h>
#include <Window.h>

#include "graphics/Painter.h"
#include "server/WindowRecord.h"

namespace platform {

struct WindowState : WindowRecord {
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
    bool running = false;
    // Invalidate gathers here until the one pending update message draws it.
    bool updatePending = false;
    PixelRect invalid;
    // Set while the update pass runs: drawing is clipped to it.
    bool inUpdate = false;
    PixelRect updateClip;
    // Pixels drawn since the last flush (flushed ones wait in the record's `dirty`).
    PixelRect drawn;
    // What the last flush showed, when it was small: a flush that repeats it changes nothing.
    PixelRect flushedArea;
    std::vector<uint32> flushedPixels;
};

struct WindowAccess {
    static WindowState& State(BWindow* window) { return *window->fState; }
    static const WindowState& State(const BWindow* window) { return *window->fState; }
    // What the display server knows of the window.
    static WindowRecord& Record(BWindow* window) { return *window->fState; }
    // Flushed changes since the last call, in window coordinates; empty when none. Locked.
    static PixelRect TakeDirty(BWindow* window) { return State(window).TakeDirty(); }
    static Surface BackBuffer(BWindow* window) { return State(window).surface; }
    // What the window is to the desktop; call before its first Show.
    static void SetRole(BWindow* window, WindowRole role) { State(window).role = role; }
};

// How the server frames a window of the type.
FrameLook FrameLookOf(window_type type);

// Runs `action` with the messenger's window locked; false when the window is gone. Safe
// against a window that quits the moment it is unlocked.
bool WithWindow(const BMessenger& window, const std::function<void(BWindow*)>& action);

} // namespace platform
