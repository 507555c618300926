/*
 * Turns what was asked for the tray's place into a rectangle on a given set of monitors. The
 * lasting state is an anchor (a monitor name, a corner and two margins), not a rectangle. Resolve
 * fills it once, from the request or the kept file; Moved replaces it through AnchorOf and writes
 * it with Keep; Place derives a fresh rectangle from it each time and never changes it once
 * resolved. Because of that, a monitor that vanishes or a work area that shrinks shifts the tray
 * only for as long as that lasts.
 */
#include "deskbar/TrayPlacement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "storage/BootVolume.h"

namespace platform {

// "CORNER MARGIN-X MARGIN-Y MONITOR" (the monitor's name is the rest of the line, and may be
// missing: the primary one), "panel", or, as earlier versions kept it, "X Y": the tray's
// left-top corner in host coordinates.
const char TrayPlacement::kPlaceFile[] = "/boot/home/config/settings/deskbar/tray_place";

namespace {

// A kept file is a line; anything longer is not ours.
constexpr size_t kPlaceFileLimit = 256;
// Margins and places beyond any screen are refused (host pixels).
constexpr int32 kFarthest = 1 << 20;
// With this bound the longest line Keep writes is 100 bytes (a 12-byte corner, two ten-digit
// margins, 64 bytes of name, three spaces and the newline), well within kPlaceFileLimit.
constexpr size_t kLongestName = 64;
// A tray this near an edge of the work area (host pixels) is at that edge.
constexpr int64 kAtEdge = 16;

// Both Keep and ReadKept use these names, so they are part of the file's format: after renaming
// one, files that hold the old word fall back to the default place.
const struct {
    const char* name;
    TrayCorner corner;
} kCorners[] = {{"top-left", TrayCorner::kTopLeft},
                {"top-right", TrayCorner::kTopRight},
                {"bottom-left", TrayCorner::kBottomLeft},
                {"bottom-right", TrayCorner::kBottomRight}};

bool IsRight(TrayCorner c)
{
    return c == TrayCorner::kTopRight || c == TrayCorner::kBottomRight;
}

bool IsBottom(TrayCorner c)
{
    return c == TrayCorner::kBottomLeft || c == TrayCorner::kBottomRight;
}

TrayCorner CornerOf(bool right, bool bottom)
{
    return bottom ? (right ? TrayCorner::kBottomRight : TrayCorner::kBottomLeft)
                  : (right ? TrayCorner::kTopRight : TrayCorner::kTopLeft);
}

int64 Overlap(const HostRect& a, const HostRect& b)
{
    const int64 w = std::min(a.Right(), b.Right()) - std::max(a.x, b.x);
    const int64 h = std::min(a.Bottom(), b.Bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// How far a point lies outside a rectangle, squared.
int64 Distance(const HostRect& r, int64 x, int64 y)
{
    // Right() is one past the last column, hence the + 1: with a frame of columns 0 to 1919, x =
    // 1920 is 1 away and x = 1919 is 0.
    const int64 dx = x < r.x ? r.x - x : x >= r.Right() ? x - r.Right() + 1 : 0;
    const int64 dy = y < r.y ? r.y - y : y >= r.Bottom() ? y - r.Bottom() + 1 : 0;
    return dx * dx + dy * dy;
}

int32 PrimaryOf(const std::vector<HostMonitor>& monitors)
{
    for (size_t i = 0; i < monitors.size(); i++) {
        if (monitors[i].primary)
            return static_cast<int32>(i);
    }
    return 0;
}

int32 Named(const std::vector<HostMonitor>& monitors, const std::string& name)
{
    if (name.empty())
        return PrimaryOf(monitors);
    for (size_t i = 0; i < monitors.size(); i++) {
        if (monitors[i].name == name)
            return static_cast<int32>(i);
    }
    // An unknown name is answered with the primary monitor but the anchor keeps the name, so the
    // tray goes back once that monitor is listed again.
    return PrimaryOf(monitors);
}

// The monitor a rectangle is mostly on; when on none, the one nearest its centre.
int32 Holding(const std::vector<HostMonitor>& monitors, const HostRect& rect)
{
    int32 best = -1;
    int64 most = 0;
    for (size_t i = 0; i < monitors.size(); i++) {
        const int64 area = Overlap(monitors[i].frame, rect);
        // Strictly greater, so on a tie the monitor listed first wins, and one that merely touches
        // the rectangle (area 0) is never chosen here.
        if (area > most)
            most = area, best = static_cast<int32>(i);
    }
    if (best >= 0)
        return best;
    const int64 cx = int64(rect.x) + rect.width / 2, cy = int64(rect.y) + rect.height / 2;
    int64 nearest = INT64_MAX;
    for (size_t i = 0; i < monitors.size(); i++) {
        const int64 d = Distance(monitors[i].frame, cx, cy);
        if (d < nearest)
            nearest = d, best = static_cast<int32>(i);
    }
    return best < 0 ? 0 : best;
}

// The work area where the host gave a sound one, else the monitor's frame.
HostRect Room(const HostMonitor& monitor)
{
    const HostRect& w = monitor.workArea;
    // The overlap equals the work area's own area only when it lies wholly inside the frame; one
    // that sticks out is not used.
    if (w.IsEmpty() || Overlap(w, monitor.frame) != int64(w.width) * w.height)
        return monitor.frame;
    return w;
}

// Inside [low, high) as far as it fits; its low end first when it does not.
int32 Within(int32 at, int32 size, int32 low, int32 high)
{
    // For a room from 0 to 1920, a tray 200 wide asked at 1900 goes to 1720. One 2000 wide would
    // get -80, and the outer max puts it at 0.
    return std::max(low, std::min(at, high - size));
}

bool ParseNumber(const std::string& word, int32* value)
{
    if (word.empty())
        return false;
    const size_t digits = word.size() - (word[0] == '-' ? 1 : 0);
    // Eight digits at most keep strtol from overflowing even where long has 32 bits; the narrower
    // range is checked after it.
    if (digits == 0 || digits > 8 ||
        !std::all_of(word.end() - static_cast<long>(digits), word.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long v = strtol(word.c_str(), NULL, 10);
    if (v < -kFarthest || v > kFarthest)
        return false;
    *value = static_cast<int32>(v);
    return true;
}

// Control characters are refused because a newline in a name would split the one-line file. The
// unsigned cast lets bytes from 0x80 up pass, so UTF-8 names are accepted, and so is an empty
// name.
bool SoundName(const std::string& name)
{
    if (name.size() > kLongestName)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

} // namespace

TrayPlacement::TrayPlacement(const TrayPlace& asked) : fAsked(asked) {}

TrayPosition TrayPlacement::Place(const std::vector<HostMonitor>& monitors, int32 width,
                                  int32 height)
{
    TrayPosition answer;
    answer.rect = HostRect{0, 0, width, height};
    if (monitors.empty())
        return answer;
    // Resolving waits for the first call that has monitors, since a point or an old "X Y" file
    // becomes an anchor only against a work area and a tray size.
    if (!fResolved)
        Resolve(monitors, width, height);
    answer.panel = fPanel;
    answer.monitor = Named(monitors, fAnchor.monitor);
    answer.corner = fAnchor.corner;
    const HostRect room = Room(monitors[static_cast<size_t>(answer.monitor)]);
    const bool right = IsRight(fAnchor.corner), bottom = IsBottom(fAnchor.corner);
    // With a room ending at 1920 and a margin of 10, a tray 200 wide starts at 1710 and one 300
    // wide at 1610: both end at 1910, so the right edge stays put.
    const int32 x = right ? room.Right() - fAnchor.marginX - width : room.x + fAnchor.marginX;
    const int32 y = bottom ? room.Bottom() - fAnchor.marginY - height : room.y + fAnchor.marginY;
    answer.rect.x = Within(x, width, room.x, room.Right());
    answer.rect.y = Within(y, height, room.y, room.Bottom());
    // Measured from the rectangle after Within, so it can differ from the anchor's margin. A tray
    // wider than the room overhangs the right edge, which would make this negative; it becomes 0.
    answer.marginX =
        std::max(0, right ? room.Right() - answer.rect.Right() : answer.rect.x - room.x);
    answer.marginY =
        std::max(0, bottom ? room.Bottom() - answer.rect.Bottom() : answer.rect.y - room.y);
    answer.bottomEdge = bottom;
    answer.reserve = answer.marginY + height;
    return answer;
}

TrayPosition TrayPlacement::Moved(const std::vector<HostMonitor>& monitors, const HostRect& rect)
{
    // Needed even though the anchor is replaced below: otherwise the Place call at the end would
    // resolve the original request over the new anchor.
    if (!fResolved)
        Resolve(monitors, rect.width, rect.height);
    if (!monitors.empty()) {
        fAnchor = AnchorOf(monitors, rect);
        fPanel = false;
        Keep();
    }
    return Place(monitors, rect.width, rect.height);
}

void TrayPlacement::Docked()
{
    // The anchor stays in memory, but the file then says only "panel", so the next start that
    // reads it has the default top-right corner as its fallback.
    fPanel = true;
    Keep();
}

void TrayPlacement::Resolve(const std::vector<HostMonitor>& monitors, int32 width, int32 height)
{
    fResolved = true;
    // The default anchor is the primary monitor's top-right corner with no margins. It is what
    // remains when ReadKept rejects the file, and why kTopRight has nothing to set.
    fAnchor = Anchor{};
    switch (fAsked.kind) {
    case TrayPlace::kRemembered:
        ReadKept(monitors, width, height);
        break;
    case TrayPlace::kPoint:
        fAnchor = AnchorOf(monitors, HostRect{fAsked.x, fAsked.y, width, height});
        break;
    case TrayPlace::kTopLeft:
        fAnchor.corner = TrayCorner::kTopLeft;
        break;
    case TrayPlace::kBottomLeft:
        fAnchor.corner = TrayCorner::kBottomLeft;
        break;
    case TrayPlace::kBottomRight:
        fAnchor.corner = TrayCorner::kBottomRight;
        break;
    case TrayPlace::kPanel:
        fPanel = true;
        break;
    case TrayPlace::kTopRight:
        break;
    }
}

// Accepts a line whole or not at all: each early return leaves the default anchor from Resolve
// untouched.
void TrayPlacement::ReadKept(const std::vector<HostMonitor>& monitors, int32 width, int32 height)
{
    BootFileContent content;
    if (ReadBootFile(kPlaceFile, kPlaceFileLimit, &content) != B_OK ||
        content.size > kPlaceFileLimit)
        return;
    std::string line = content.bytes.substr(0, content.bytes.find('\n'));
    std::istringstream words(line);
    std::string first, second, third;
    words >> first;
    if (first == "panel" && !(words >> second)) {
        fPanel = true;
        return;
    }
    int32 x = 0, y = 0;
    // The first word tells the formats apart, as no corner name parses as a number.
    if (ParseNumber(first, &x)) {
        // An earlier version's left-top corner.
        if (words >> second && ParseNumber(second, &y) && !(words >> third) && x >= 0 && y >= 0)
            fAnchor = AnchorOf(monitors, HostRect{x, y, width, height});
        return;
    }
    const auto corner = std::find_if(std::begin(kCorners), std::end(kCorners),
                                     [&](const auto& c) { return first == c.name; });
    if (corner == std::end(kCorners) || !(words >> second >> third) || !ParseNumber(second, &x) ||
        !ParseNumber(third, &y) || x < 0 || y < 0)
        return;
    std::string name;
    // Takes the rest of the line, so a name may contain spaces. With nothing left it stays empty,
    // which Named reads as the primary monitor.
    std::getline(words >> std::ws, name);
    if (!SoundName(name))
        return;
    fAnchor = Anchor{name, corner->corner, x, y};
}

TrayPlacement::Anchor TrayPlacement::AnchorOf(const std::vector<HostMonitor>& monitors,
                                              const HostRect& rect) const
{
    Anchor anchor;
    if (monitors.empty())
        return anchor;
    const HostMonitor& monitor = monitors[static_cast<size_t>(Holding(monitors, rect))];
    const HostRect room = Room(monitor);
    // At (or beyond) the right edge: that edge is the one that stays; at the bottom, the bottom.
    // Elsewhere its left-top corner stays where it was put.
    const bool right = int64(room.Right()) - rect.Right() <= kAtEdge;
    // A gap of 16 still counts as at the edge, and so does a negative one, beyond it. In a room
    // 1920 wide, a tray 200 wide at x = 1710 leaves 10 and is anchored right with margin 10; at x
    // = 1700 it leaves 20 and is anchored left with margin 1700.
    const bool bottom = int64(room.Bottom()) - rect.Bottom() <= kAtEdge;
    anchor.monitor = monitor.name;
    anchor.corner = CornerOf(right, bottom);
    anchor.marginX = std::max(0, right ? room.Right() - rect.Right() : rect.x - room.x);
    anchor.marginY = std::max(0, bottom ? room.Bottom() - rect.Bottom() : rect.y - room.y);
    return anchor;
}

void TrayPlacement::Keep() const
{
    std::string text;
    if (fPanel) {
        text = "panel\n";
    } else {
        const char* corner = "top-right";
        for (const auto& c : kCorners) {
            if (c.corner == fAnchor.corner)
                corner = c.name;
        }
        text = std::string(corner) + " " + std::to_string(fAnchor.marginX) + " " +
               std::to_string(fAnchor.marginY);
        // ReadKept rejects the whole line for an unsound name, so such a name is left out: the
        // corner and margins survive, and the next start uses the primary monitor.
        if (!fAnchor.monitor.empty() && SoundName(fAnchor.monitor))
            text += " " + fAnchor.monitor;
        text += "\n";
    }
    // A failed write is only reported; the place still holds in memory for this run.
    if (ReplaceBootFile(kPlaceFile, text.data(), text.size()) != B_OK)
        fprintf(stderr, "lumitick-desktop: cannot remember where the tray is\n");
}

} // namespace platform
