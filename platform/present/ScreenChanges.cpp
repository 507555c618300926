#include "present/ScreenChanges.h"

#include <Window.h>

#include "interface/WindowState.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {

ScreenChanges::ScreenChanges(Screen& screen) : fScreen(screen) {}

PixelRect ScreenChanges::Take()
{
    const BRect bounds = fScreen.Frame();
    const PixelRect whole{0, 0, static_cast<int32>(bounds.right),
                          static_cast<int32>(bounds.bottom)};
    std::vector<Seen> seen;
    PixelRect changed;
    for (const BMessenger& messenger : fScreen.Messengers()) {
        WithWindow(messenger, [&](BWindow* window) {
            if (!fScreen.IsRegistered(window))
                return;
            const BRect frame = window->Frame();
            seen.push_back(Seen{messenger, frame, window->Title(), window->IsActive()});
            PixelRect dirty = WindowAccess::TakeDirty(window);
            if (dirty.IsEmpty())
                return;
            const int32 dx = static_cast<int32>(frame.left);
            const int32 dy = static_cast<int32>(frame.top);
            dirty = PixelRect{dirty.left + dx, dirty.top + dy, dirty.right + dx, dirty.bottom + dy};
            changed = changed.Union(dirty);
        });
    }
    bool same = seen.size() == fSeen.size();
    for (size_t i = 0; same && i < seen.size(); i++) {
        same = seen[i].window == fSeen[i].window && seen[i].frame == fSeen[i].frame &&
               seen[i].title == fSeen[i].title && seen[i].active == fSeen[i].active;
    }
    fSeen = std::move(seen);
    if (!same || fAll) {
        fAll = false;
        return whole;
    }
    return changed.Intersect(whole);
}

} // namespace platform
