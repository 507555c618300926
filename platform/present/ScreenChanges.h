// What changed on the virtual screen since the last look: the pixels the shown windows flushed,
// or the whole screen when a window appeared, went, moved, or changed its title or focus (its
// decorator then changes, which no window reports).
//
// The presenter is the one consumer of the windows' flushed areas (WindowAccess::TakeDirty).
// Call from one thread that holds no window lock.
#pragma once

#include <string>
#include <vector>

#include <Messenger.h>
#include <Rect.h>

#include "interface/Painter.h"

namespace platform {

class Screen;

class ScreenChanges {
public:
    explicit ScreenChanges(Screen& screen);

    // The changed area in screen coordinates, empty when nothing changed. The first call
    // reports the whole screen.
    PixelRect Take();
    // The next Take reports the whole screen (after a resize of what shows it, say).
    void Invalidate() { fAll = true; }

private:
    struct Seen {
        BMessenger window;
        BRect frame;
        std::string title;
        bool active = false;
    };

    Screen& fScreen;
    std::vector<Seen> fSeen;
    bool fAll = true;
};

} // namespace platform
