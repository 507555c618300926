// A title bar of our own, as last drawn: for a host that leaves a window undecorated (no window
// manager on X, client-side decorations on Wayland) the presenter draws the platform's decorator
// into these pixels and shows them in a host surface of its own beside the window.
#pragma once

#include <string>
#include <vector>

#include <Rect.h>

#include "present/ScreenChanges.h"
#include "server/Decorator.h"

namespace platform::present {

struct TitleBar {
    BRect frame;  // what it covers, our coordinates
    BRect window; // the window's frame it was drawn for
    std::string title;
    bool active = false;
    FrameLook look = FrameLook::kTab;
    bool closable = true;
    std::vector<uint32> pixels; // its look, B_RGB32

    // Whether it shows the window as it is now, at that frame.
    bool Shows(const BRect& at, const ShownWindow& w) const
    {
        return at == frame && w.frame == window && w.title == title && w.active == active &&
               w.look == look && w.closable == closable;
    }

    // Draws it for the window at that frame, as if the frame's corner were the screen's.
    void Draw(const BRect& at, const ShownWindow& w)
    {
        frame = at, window = w.frame, title = w.title;
        active = w.active, look = w.look, closable = w.closable;
        const int32 width = at.IntegerWidth() + 1, height = at.IntegerHeight() + 1;
        pixels.assign(static_cast<size_t>(width * height), 0);
        Painter painter(Surface{reinterpret_cast<uint8*>(pixels.data()), width * 4, width, height});
        Decorator::Draw(painter, w.frame.OffsetByCopy(-at.left, -at.top), w.title.c_str(), w.look,
                        w.closable, w.active);
    }
};

} // namespace platform::present
