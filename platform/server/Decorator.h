// The frame the display server draws around a window: a title tab with the title and a close
// box above the content, and a thin border around it. Windows without borders get none.
//
// Everything here is in screen coordinates; `frame` is the window's content frame.
#pragma once

#include <Rect.h>

#include "graphics/Painter.h"
#include "server/WindowRecord.h"

namespace platform {

struct Decorator {
    static constexpr float kTabHeight = 20;
    static constexpr float kBorder = 1;
    static constexpr float kCloseBoxSize = 12;

    // Whether windows of the look get a border, and a tab.
    static bool HasBorder(FrameLook look);
    static bool HasTab(FrameLook look);
    static bool HasCloseBox(FrameLook look, bool closable);

    // The tab (empty when none), the close box in it (empty when none) and everything drawn.
    static BRect TabFrame(BRect frame, const char* title, FrameLook look);
    static BRect CloseBoxFrame(BRect frame, const char* title, FrameLook look, bool closable);
    static BRect OuterFrame(BRect frame, const char* title, FrameLook look);

    // Draws border and tab onto the painter (screen coordinates, origin 0, 0).
    static void Draw(Painter& painter, BRect frame, const char* title, FrameLook look,
                     bool closable, bool active);
};

} // namespace platform
