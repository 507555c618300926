/*
 * Works out which part of the composite must be redrawn by comparing the windows registered now
 * with the list kept from the previous look. Take copies each window's state and collects its
 * flushed pixels, moves those into screen coordinates, and adds what LayoutDamage finds for
 * windows that came, went, moved or were restacked. The new list then replaces the old one as the
 * base for the next look.
 */
#include "present/ScreenChanges.h"

#include <algorithm>

#include "server/Decorator.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "server/WindowRecord.h"
#include "support/HotPath.h"

namespace platform {

namespace {

PixelRect Pixels(BRect r)
{
    return PixelRect{static_cast<int32>(r.left), static_cast<int32>(r.top),
                     static_cast<int32>(r.right), static_cast<int32>(r.bottom)};
}

// Everything the window covers on the composite, its decorator included.
PixelRect Covered(const ShownWindow& w)
{
    return Pixels(Decorator::OuterFrame(w.frame, w.title.c_str(), w.look));
}

// Edges are inclusive: a frame from 0 to 99 has an IntegerWidth of 99, which is its last column.
PixelRect Whole(BRect frame)
{
    return PixelRect{0, 0, frame.IntegerWidth(), frame.IntegerHeight()};
}

// Flushed pixels are left out on purpose: Take adds them itself, and counting them here would
// damage the whole window for a small flush.
bool SameOnScreen(const ShownWindow& a, const ShownWindow& b)
{
    return a.frame == b.frame && a.title == b.title && a.look == b.look &&
           a.closable == b.closable && a.avoidsFocus == b.avoidsFocus && a.active == b.active;
}

} // namespace

ScreenChanges::ScreenChanges(Screen& screen) : fScreen(screen) {}

PLATFORM_HOT PixelRect ScreenChanges::LayoutDamage(const std::vector<ShownWindow>& now) const
{
    // A window that came, went, moved, changed its decorator or its place among the others
    // changes what it covered and what it covers now.
    const auto find = [](const std::vector<ShownWindow>& list, const BMessenger& window) {
        return std::find_if(list.begin(), list.end(),
                            [&](const ShownWindow& w) { return w.window == window; });
    };
    // Only windows in both lists are ranked, so closing A in A, B, C damages A alone, while A, C,
    // B damages B and C, whose ranks differ.
    std::vector<BMessenger> stayedBefore, stayedNow;
    for (const ShownWindow& w : fSeen) {
        if (find(now, w.window) != now.end())
            stayedBefore.push_back(w.window);
    }
    PixelRect damage;
    for (const ShownWindow& w : now) {
        const auto before = find(fSeen, w.window);
        if (before == fSeen.end()) {
            damage = damage.Union(Covered(w));
            continue;
        }
        const size_t place = stayedNow.size();
        stayedNow.push_back(w.window);
        if (!SameOnScreen(*before, w) || stayedBefore[place] != w.window)
            damage = damage.Union(Covered(*before)).Union(Covered(w));
    }
    for (const ShownWindow& w : fSeen) {
        if (find(now, w.window) == now.end())
            damage = damage.Union(Covered(w));
    }
    return damage;
}

PLATFORM_HOT ScreenUpdate ScreenChanges::Take()
{
    const PixelRect screen = Whole(fScreen.Frame());
    ScreenUpdate update;
    for (const BMessenger& messenger : fScreen.Messengers()) {
        WithRecord(messenger, [&](WindowRecord& window) {
            // Skipped before TakeDirty, so an unregistered window's flushed area is not consumed;
            // LayoutDamage then counts the window as gone.
            if (!fScreen.IsRegistered(&window))
                return;
            ShownWindow shown;
            shown.window = messenger;
            shown.frame = window.frame;
            shown.title = window.title.String();
            shown.look = window.look;
            shown.closable = window.closable;
            shown.avoidsFocus = window.avoidsFocus;
            shown.active = window.active;
            shown.role = window.role;
            shown.dirty = window.TakeDirty();
            update.windows.push_back(std::move(shown));
        });
    }
    for (ShownWindow& w : update.windows) {
        const auto before = std::find_if(
            fSeen.begin(), fSeen.end(), [&](const ShownWindow& s) { return s.window == w.window; });
        // Only the size matters here: a window that merely moved keeps its small flushed area, and
        // LayoutDamage covers its old and new places.
        const bool fresh = fAll || before == fSeen.end() ||
                           before->frame.Width() != w.frame.Width() ||
                           before->frame.Height() != w.frame.Height();
        if (fresh)
            w.dirty = Whole(w.frame);
        if (w.dirty.IsEmpty())
            continue;
        // Columns 5 to 9 of a window whose left is 200 become 205 to 209.
        const int32 dx = static_cast<int32>(w.frame.left), dy = static_cast<int32>(w.frame.top);
        update.area = update.area.Union(PixelRect{w.dirty.left + dx, w.dirty.top + dy,
                                                  w.dirty.right + dx, w.dirty.bottom + dy});
    }
    // Must run before fSeen is replaced below, since LayoutDamage compares against it.
    update.area = fAll ? screen : update.area.Union(LayoutDamage(update.windows));
    update.area = update.area.Intersect(screen);
    fAll = false;
    fSeen = update.windows;
    return update;
}

} // namespace platform
