// The frame the display server draws around a window: a title tab with the title and a close
// box above the content, and a thin border around it. Windows without borders get none.
//
// Everything here is in screen coordinates; `frame` is the window's content frame.
#pragma once

#include <Rect.h>
#include <Window.h>

#include "interface/Painter.h"

namespace platform {

struct Decorator {
    static constexpr float kTabHeight = 20;
    static constexpr float kBorder = 1;
    static constexpr float kCloseBoxSize = 12;

    // Whether windows of the type get a border, and a tab.
    static bool HasBorder(window_type type);
    static bool HasTab(window_type type);
    static bool HasCloseBox(window_type type, uint32 flags);

    // The tab (empty when none), the close box in it (empty when none) and everything drawn.
    static BRect TabFrame(BRect frame, const char* title, window_type type);
    static BRect CloseBoxFrame(BRect frame, const char* title, window_type type, uint32 flags);
    static BRect OuterFrame(BRect frame, const char* title, window_type type);

    // Draws border and tab onto the painter (screen coordinates, origin 0, 0).
    static void Draw(Painter& painter, BRect frame, const char* title, window_type type,
                     uint32 flags, bool active);
};

} // namespace platform
