// Where the Deskbar's tray goes on the host's screen: one policy that every presenter asks, so
// that the X host, a layer-shell compositor and any later host place it by the same rules.
//
// How a presenter uses it (all sizes and places in host pixels, host coordinates):
//   1. It makes one TrayPlacement with what the person asked (--tray-at; kRemembered reads the
//      place kept in the boot volume).
//   2. Whenever the host's monitors or their work areas change, and whenever the tray's size
//      changes, it calls Place(monitors, width, height) and shows the tray at the answer: an X
//      presenter moves its window to `rect`; a layer-shell presenter anchors its surface to
//      `corner` of output `monitor` with `marginX`/`marginY` and reserves `reserve` along
//      `edge`. A host that knows no work areas gives each monitor's whole frame as its work area.
//   3. When the tray was moved on the host (the person dragged it), it calls Moved(monitors,
//      rect) with where it is now: the place is kept for the next start and the answer is the
//      place to hold from then on.
//   4. With `panel` in the answer the person asked for the host's system tray: a presenter that
//      can dock the tray there does so and calls Docked(); one that cannot uses `rect`.
// The tray is held inside its monitor's work area, anchored to a corner of it: a tray at (within
// a few pixels of) its right or bottom edge keeps that edge as it grows and shrinks, one elsewhere
// keeps its left-top corner. When its
// monitor is gone it goes to the primary one, at the same corner, and back when it returns.
// One thread asks (the presenter's).
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace platform {

// What the person asked for the tray's place (the desktop's --tray-at).
struct TrayPlace {
    enum Kind { kRemembered, kPoint, kTopLeft, kTopRight, kBottomLeft, kBottomRight, kPanel };
    // kRemembered: where the person last left it (kept in the boot volume), else top right.
    Kind kind = kRemembered;
    int32 x = 0, y = 0; // kPoint: its left-top corner, in host pixels
};

// A rectangle of host pixels: its left-top corner and its size.
struct HostRect {
    int32 x = 0, y = 0, width = 0, height = 0;

    int32 Right() const { return x + width; } // one past its last column
    int32 Bottom() const { return y + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const HostRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const HostRect& o) const { return !(*this == o); }
};

// One monitor of the host as the host describes it.
struct HostMonitor {
    std::string name;  // the host's name for it ("DP-1"); kept with the tray's place
    HostRect frame;    // the whole monitor
    HostRect workArea; // what panels and docks leave of it (the frame when the host knows none)
    bool primary = false;

    bool operator==(const HostMonitor& o) const
    {
        return name == o.name && frame == o.frame && workArea == o.workArea && primary == o.primary;
    }
};

enum class TrayCorner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct TrayPosition {
    int32 monitor = -1; // index into the monitors given; -1 when there were none
    HostRect rect;      // where the tray goes
    TrayCorner corner = TrayCorner::kTopRight;
    // From the work area's edges at that corner to the tray's nearest edges (>= 0).
    int32 marginX = 0, marginY = 0;
    // The edge of the screen the tray sits along (the corner's top or bottom) and the room it
    // takes there from the work area's edge: its margin and its height.
    bool bottomEdge = false;
    int32 reserve = 0;
    // The person asked for the host's system tray (--tray-at panel, or docked there last time).
    bool panel = false;

    bool Right() const
    {
        return corner == TrayCorner::kTopRight || corner == TrayCorner::kBottomRight;
    }
};

class TrayPlacement {
public:
    // The boot path of the kept place.
    static const char kPlaceFile[];

    explicit TrayPlacement(const TrayPlace& asked);

    // Where a tray of that size goes among those monitors.
    TrayPosition Place(const std::vector<HostMonitor>& monitors, int32 width, int32 height);
    // The host moved the tray to `rect`: that is its place now, kept in the boot volume. The
    // answer is where it stays (inside the work area of the monitor it is mostly on).
    TrayPosition Moved(const std::vector<HostMonitor>& monitors, const HostRect& rect);
    // The presenter docked the tray in the host's system tray: kept for the next start.
    void Docked();

private:
    struct Anchor {
        std::string monitor; // empty: the primary monitor
        TrayCorner corner = TrayCorner::kTopRight;
        int32 marginX = 0, marginY = 0;
    };

    void Resolve(const std::vector<HostMonitor>& monitors, int32 width, int32 height);
    void ReadKept(const std::vector<HostMonitor>& monitors, int32 width, int32 height);
    Anchor AnchorOf(const std::vector<HostMonitor>& monitors, const HostRect& rect) const;
    void Keep() const;

    TrayPlace fAsked;
    bool fResolved = false;
    bool fPanel = false;
    Anchor fAnchor;
};

} // namespace platform
