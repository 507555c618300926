// The interface kit's and the screen's way into a view's place in its tree and its pixels.
#pragma once

#include <functional>

#include <View.h>

#include "graphics/Painter.h"

namespace platform {

struct ViewAccess {
    // The pixels the view draws into (its window's back buffer or its bitmap); empty when none.
    static Surface TargetSurface(const BView* view);
    // The view's left-top in those pixels.
    static BPoint Offset(const BView* view);
    // The pixels of the view that its ancestors leave visible; empty when hidden.
    static PixelRect VisibleArea(const BView* view);
    // The deepest visible descendant under `where` (in `view`'s coordinates), or NULL.
    static BView* HitTest(BView* view, BPoint where);
    // The view's visible area in its window's back buffer (or its bitmap) as a PNG at a host
    // path. B_BAD_VALUE for no view or a view that draws nowhere.
    static status_t Snapshot(BView* view, const char* hostPath);
    // One update of `view` and its descendants within `area` (target pixels): view colour,
    // Draw, children, DrawAfterChildren.
    static void DrawTree(BView* view, const PixelRect& area);
    // `view` and then its descendants, depth first.
    static void ForEach(BView* view, const std::function<void(BView*)>& action);

    // False for views that refuse the focus now (a disabled control).
    static bool CanTakeFocus(BView* view);

    // Called wherever a view's place in its target can change (frames, hiding, trees, targets
    // made anew): the places views remember for drawing are worked out again.
    static void PlacesChanged();
    static uint64 PlaceGeneration();

    // Implemented by the window: mark pixels for the next update; hand drawn pixels to the
    // screen.
    static void InvalidateWindow(BWindow* window, const PixelRect& area);
    static void FlushWindow(BWindow* window);
};

} // namespace platform
