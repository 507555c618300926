// What the display server knows of a window: a plain record that the window makes, keeps up to
// date and hands to the server, which frames, composites and routes input by it alone. The
// server never sees the window object behind it.
//
// Every field is written by the window with its looper locked and read with the same lock held:
// through WithRecord, which finds a window's record by its messenger and locks it.
#pragma once

#include <functional>

#include <Messenger.h>
#include <Rect.h>
#include <String.h>

#include "graphics/Painter.h"
#include "server/WindowRole.h"

namespace platform {

// How the server frames a window: not at all, with a thin border, or with a border and a title
// tab above the content.
enum class FrameLook {
    kNone,
    kBorder,
    kTab,
};

struct WindowRecord {
    BMessenger owner; // the window itself; set before the record is attached
    BRect frame;      // the content, screen coordinates
    BString title;
    FrameLook look = FrameLook::kTab;
    bool closable = true;     // its tab has a close box
    bool avoidsFront = false; // a press does not bring it to the front
    bool avoidsFocus = false; // a press does not make it the active window
    bool hidden = true;
    bool active = false;
    // Said by whoever made the window, before it is first shown. A press outside every menu
    // closes it (kCloseMenuMessage).
    WindowRole role = WindowRole::kWindow;
    Surface surface; // the content's pixels, the frame's size
    // Flushed pixels the screen has not taken yet, window coordinates.
    PixelRect dirty;
    // Where a drop at a point of the content (window coordinates) goes: the view there, or the
    // window. Called with the window locked.
    std::function<BMessenger(BPoint)> dropTarget;

    // The flushed changes since the last call; empty when none.
    PixelRect TakeDirty()
    {
        const PixelRect taken = dirty;
        dirty = PixelRect{};
        return taken;
    }
};

// The server's table of window records, by their window's looper. A window attaches its record
// when it is made and detaches it, locked, before it goes.
void AttachRecord(WindowRecord* record);
void DetachRecord(WindowRecord* record);

// Runs `action` with the messenger's window locked and its record; false when the window is
// gone. Safe against a window that quits the moment it is unlocked. A looper that is no window
// is locked, but `action` does not run.
bool WithRecord(const BMessenger& window, const std::function<void(WindowRecord&)>& action);

} // namespace platform
