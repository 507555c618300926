/*
 * Rasterises rectangles, polygons, lines, bitmaps and coverage masks into a surface with four
 * bytes per pixel, stored as blue, green, red and alpha. The drawing methods add fOrigin to their
 * coordinates, reduce the shape to whole pixels, cut it to fClip and then write through FillSpan
 * or a loop of their own. fClip is kept inside the surface, which is what lets those loops compute
 * addresses without further checks. The returned rectangle bounds what may have changed and is
 * empty when nothing was drawn. Under B_OP_ALPHA a pixel written twice is blended twice, so the
 * fills and rectangle outlines are arranged to visit a pixel once.
 */
#include "interface/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Float coordinates that come from sums and MapTo may miss a pixel centre by rounding noise;
// a centre this close to an edge counts as on it.
constexpr double kEpsilon = 1.0 / 1024;
// Coordinates are clamped to this range before they become integers, so no input overflows.
constexpr double kCoordinateLimit = 1 << 28;

// NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so
// callers have to reject NaN before they round.
double Clamp(double v)
{
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// First and last whole pixel whose centre lies in [low, high].
int32 FirstCovered(double low)
{
    // Pixel centres sit on whole coordinates: 2.3 gives 3, while 2.0005 is within the tolerance
    // and still gives 2.
    return static_cast<int32>(std::ceil(Clamp(low) - kEpsilon));
}
int32 LastCovered(double high)
{
    // The mirror of FirstCovered: 5.7 gives 5 and 4.9995 gives 5. A range holding no centre, such
    // as 2.3 to 2.6, yields first 3 and last 2, which callers read as empty.
    return static_cast<int32>(std::floor(Clamp(high) + kEpsilon));
}

// Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2, so a shape keeps its form
// when it is shifted by whole pixels across zero. The 64-bit result leaves room for the products
// in DrawLine.
int64 RoundToPixel(double v)
{
    return static_cast<int64>(std::floor(Clamp(v) + 0.5));
}

// A fixed-capacity buffer that spills to the heap only beyond N elements.
template <typename T, size_t N> class SmallBuffer {
public:
    explicit SmallBuffer(size_t capacity)
    {
        // Up to N elements stay in fInline, where fData already points; beyond that fData moves to
        // the heap block. The capacity is fixed here, and operator[] does not check it.
        if (capacity > N) {
            fHeap.resize(capacity);
            fData = fHeap.data();
        }
    }
    // fData may point into the object itself, so a memberwise copy would go on using the storage
    // of its source.
    SmallBuffer(const SmallBuffer&) = delete;
    SmallBuffer& operator=(const SmallBuffer&) = delete;

    T& operator[](size_t i) { return fData[i]; }
    T* begin() { return fData; }

private:
    T fInline[N];
    std::vector<T> fHeap;
    T* fData = fInline;
};

// A polygon vertex in surface coordinates, with the origin added and the range already clamped.
struct DevicePoint {
    double x;
    double y;
};

// A run of pixel columns in one row, both ends included.
struct Interval {
    int32 first;
    int32 last;
};

bool PatternBit(const pattern& pat, int32 x, int32 y)
{
    // The pattern repeats every 8 pixels of the surface; bit 7 of a row byte is its left column.
    return (pat.data[y & 7] >> (7 - (x & 7))) & 1;
}

bool IsSolid(const pattern& pat, uint8 value)
{
    for (uint8 row : pat.data) {
        if (row != value)
            return false;
    }
    return true;
}

} // namespace

// Rectangles that do not meet give inverted edges, not a fixed empty value: columns 0 to 3 with 5
// to 9 become left 5, right 3. Test the result with IsEmpty() before using it.
PixelRect PixelRect::Intersect(const PixelRect& o) const
{
    return PixelRect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                     std::min(bottom, o.bottom)};
}

// Empty operands are passed over because their edges would otherwise stretch the result. This lets
// the drawing loops start from a default PixelRect and add areas to it.
PixelRect PixelRect::Union(const PixelRect& o) const
{
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    return PixelRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                     std::max(bottom, o.bottom)};
}

BRect PixelRect::ToRect() const
{
    return BRect(left, top, right, bottom);
}

PixelRect CoveredPixels(BRect rect, BPoint origin)
{
    // NaN compares false everywhere: such a rectangle covers nothing.
    if (!(rect.left <= rect.right && rect.top <= rect.bottom))
        return PixelRect{};
    return PixelRect{
        FirstCovered(double(rect.left) + origin.x), FirstCovered(double(rect.top) + origin.y),
        LastCovered(double(rect.right) + origin.x), LastCovered(double(rect.bottom) + origin.y)};
}

Painter::Painter(const Surface& surface) : fSurface(surface)
{
    // A surface without pixels, or with rows too short for four bytes per pixel, is replaced by a
    // default one, so the clip below is not built from the rejected size.
    if (surface.bits == nullptr || surface.width <= 0 || surface.height <= 0 ||
        surface.bytesPerRow < surface.width * 4) {
        fSurface = Surface{};
    }
    SetClip(PixelRect{0, 0, fSurface.width - 1, fSurface.height - 1});
}

// Replaces the earlier clip instead of narrowing it. The cut to the surface must stay, since the
// drawing loops rely on fClip alone to keep their writes inside the pixel memory.
void Painter::SetClip(const PixelRect& clip)
{
    fClip = clip.Intersect(PixelRect{0, 0, fSurface.width - 1, fSurface.height - 1});
}

void Painter::FillSpan(int32 y, int32 x0, int32 x1, const pattern& pat)
{
    // Callers have clipped [x0, x1] and y already.
    uint8* row = fSurface.bits + static_cast<size_t>(y) * fSurface.bytesPerRow;
    if (IsSolid(pat, 0xff)) {
        // The common case, one colour over the whole span: no pattern lookup per pixel.
        if (fMode != B_OP_ALPHA) {
            // Bytes in memory order; outside B_OP_ALPHA the colour's own alpha is ignored and the
            // pixel becomes opaque.
            const uint8 pixel[4] = {fHigh.blue, fHigh.green, fHigh.red, 255};
            for (int32 x = x0; x <= x1; x++)
                std::memcpy(row + x * 4, pixel, 4);
            return;
        }
        // The source's share and the rounding term are the same for the whole span, so they are
        // computed once. For 200 at alpha 128 over 100: (25600 + 127 + 100 * 127) / 255 = 150.
        const uint32 a = fHigh.alpha, keep = 255 - a;
        const uint32 blue = fHigh.blue * a + 127, green = fHigh.green * a + 127,
                     red = fHigh.red * a + 127;
        for (uint8 *p = row + x0 * 4, *end = row + (x1 + 1) * 4; p != end; p += 4) {
            p[0] = static_cast<uint8>((blue + p[0] * keep) / 255);
            p[1] = static_cast<uint8>((green + p[1] * keep) / 255);
            p[2] = static_cast<uint8>((red + p[2] * keep) / 255);
            p[3] = 255;
        }
        return;
    }
    for (int32 x = x0; x <= x1; x++) {
        uint8* p = row + x * 4;
        const bool high = PatternBit(pat, x, y);
        // Zero bits of the pattern leave the surface alone under B_OP_OVER; in the other modes
        // they paint fLow.
        if (!high && fMode == B_OP_OVER)
            continue;
        const rgb_color& c = high ? fHigh : fLow;
        if (fMode == B_OP_ALPHA) {
            p[0] = BlendChannel(c.blue, p[0], c.alpha);
            p[1] = BlendChannel(c.green, p[1], c.alpha);
            p[2] = BlendChannel(c.red, p[2], c.alpha);
        } else {
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
        p[3] = 255;
    }
}

// Takes surface coordinates, without adding fOrigin, and tests the clip itself because FillSpan
// does not.
void Painter::Plot(int32 x, int32 y, const pattern& pat)
{
    if (x >= fClip.left && x <= fClip.right && y >= fClip.top && y <= fClip.bottom)
        FillSpan(y, x, x, pat);
}

PixelRect Painter::FillRect(BRect rect, const pattern& pat)
{
    const PixelRect area = CoveredPixels(rect, fOrigin).Intersect(fClip);
    if (area.IsEmpty())
        return PixelRect{};
    for (int32 y = area.top; y <= area.bottom; y++)
        FillSpan(y, area.left, area.right, pat);
    return area;
}

PixelRect Painter::StrokeRect(BRect rect, const pattern& pat)
{
    // The edges are worked out before clipping, so a rectangle that runs past the clip does not
    // get a false border along the clip's edge.
    const PixelRect r = CoveredPixels(rect, fOrigin);
    if (r.IsEmpty())
        return PixelRect{};
    // Four edges that share no pixel: full top and bottom rows, then the columns between them.
    const PixelRect edges[4] = {
        {r.left, r.top, r.right, r.top},
        {r.left, r.bottom, r.right, r.bottom > r.top ? r.bottom : r.top - 1},
        {r.left, r.top + 1, r.left, r.bottom - 1},
        {r.right, r.top + 1, r.right > r.left ? r.right : r.left - 1, r.bottom - 1},
    };
    PixelRect changed;
    for (const PixelRect& edge : edges) {
        const PixelRect area = edge.Intersect(fClip);
        if (area.IsEmpty())
            continue;
        for (int32 y = area.top; y <= area.bottom; y++)
            FillSpan(y, area.left, area.right, pat);
        changed = changed.Union(area);
    }
    return changed;
}

// Fills by scanline with the even-odd rule and adds the outline, so thin parts that enclose no
// pixel centre can still leave marks. One NaN coordinate drops the whole polygon.
PixelRect Painter::FillPolygon(const BPoint* points, int32 count, const pattern& pat)
{
    if (points == nullptr || count <= 0 || fClip.IsEmpty())
        return PixelRect{};
    const size_t n = static_cast<size_t>(count);

    SmallBuffer<DevicePoint, kInlinePoints> pts(n);
    // The extremes start inverted, so the first vertex replaces all four.
    double top = kCoordinateLimit, bottom = -kCoordinateLimit;
    double left = kCoordinateLimit, right = -kCoordinateLimit;
    for (size_t i = 0; i < n; i++) {
        const double x = double(points[i].x) + fOrigin.x;
        const double y = double(points[i].y) + fOrigin.y;
        if (std::isnan(x) || std::isnan(y))
            return PixelRect{};
        pts[i] = DevicePoint{Clamp(x), Clamp(y)};
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
        left = std::min(left, pts[i].x);
        right = std::max(right, pts[i].x);
    }
    const PixelRect bounds =
        PixelRect{FirstCovered(left), FirstCovered(top), LastCovered(right), LastCovered(bottom)}
            .Intersect(fClip);
    if (bounds.IsEmpty())
        return PixelRect{};

    // Per row: at most one crossing per edge, one outline piece per edge and one interior
    // interval per pair of crossings.
    SmallBuffer<double, kInlinePoints> crossings(n);
    // The n outline pieces and at most n / 2 interior pairs fit in 2 * n; a triangle needs at most
    // 3 + 1 of its 6 places. The buffer has no bounds check, so another kind of piece would need a
    // larger capacity.
    SmallBuffer<Interval, kInlinePoints * 2> intervals(2 * n);

    for (int32 y = bounds.top; y <= bounds.bottom; y++) {
        size_t crossingCount = 0, intervalCount = 0;
        // Trims a piece to the visible columns and drops it if no pixel centre is left. A sloping
        // edge that meets the row at x = 4.5 therefore adds nothing by itself, while one at 4.0
        // adds pixel 4.
        auto addInterval = [&](double from, double to) {
            const int32 first = std::max(FirstCovered(from), bounds.left);
            const int32 last = std::min(LastCovered(to), bounds.right);
            if (first <= last)
                intervals[intervalCount++] = Interval{first, last};
        };
        // The modulo joins the last vertex to the first. A single point becomes a horizontal edge
        // of zero length and can still paint its pixel.
        for (size_t i = 0; i < n; i++) {
            const DevicePoint& a = pts[i];
            const DevicePoint& b = pts[(i + 1) % n];
            if (a.y == b.y) {
                // A horizontal edge belongs to the outline but never crosses a row.
                if (std::fabs(y - a.y) <= kEpsilon)
                    addInterval(std::min(a.x, b.x), std::max(a.x, b.x));
                continue;
            }
            const double low = std::min(a.y, b.y), high = std::max(a.y, b.y);
            if (y < low - kEpsilon || y > high + kEpsilon)
                continue;
            // The row may lie up to kEpsilon beyond the edge's end, so t is clamped to keep x on
            // the edge. From (0, 0) to (10, 4), row 1 gives t = 0.25 and x = 2.5.
            const double t = std::clamp((y - a.y) / (b.y - a.y), 0.0, 1.0);
            const double x = a.x + t * (b.x - a.x);
            addInterval(x, x);
            // Interior crossings count each edge on [low, high), so a vertex between two edges
            // is counted once and an even-odd pairing stays consistent.
            if (y >= low && y < high)
                crossings[crossingCount++] = x;
        }
        // Sorted crossings pair up from left to right: 2, 5, 8 and 12 fill 2 to 5 and 8 to 12,
        // leaving the gap unfilled.
        std::sort(crossings.begin(), crossings.begin() + crossingCount);
        for (size_t i = 0; i + 1 < crossingCount; i += 2)
            addInterval(crossings[i], crossings[i + 1]);

        // Merge the pieces so that every pixel of the row is drawn exactly once.
        std::sort(intervals.begin(), intervals.begin() + intervalCount,
                  [](const Interval& l, const Interval& r) { return l.first < r.first; });
        size_t i = 0;
        while (i < intervalCount) {
            Interval span = intervals[i++];
            // The + 1 also joins runs that merely touch, so 2 to 4 and 5 to 9 become one span from
            // 2 to 9.
            while (i < intervalCount && intervals[i].first <= span.last + 1)
                span.last = std::max(span.last, intervals[i++].last);
            FillSpan(y, span.first, span.last, pat);
        }
    }
    // This is the clipped bounding box, which for a slanted shape includes pixels that were not
    // painted.
    return bounds;
}

// End points as whole surface pixels, in 64 bits so that the step arithmetic does not overflow.
struct Painter::Line {
    int64 x0, y0, x1, y1;
};

PixelRect Painter::DrawLine(const Line& line, bool includeLast, const pattern& pat)
{
    // Closed-form Bresenham: the pixel at step i of the major axis is computed directly, so only
    // the steps inside the clip are visited, however long the line.
    const int64 dx = std::llabs(line.x1 - line.x0), dy = std::llabs(line.y1 - line.y0);
    const int64 sx = line.x1 >= line.x0 ? 1 : -1, sy = line.y1 >= line.y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64 major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int64 majorStart = xMajor ? line.x0 : line.y0;
    const int64 majorStep = xMajor ? sx : sy;
    const int64 clipLow = xMajor ? fClip.left : fClip.top;
    const int64 clipHigh = xMajor ? fClip.right : fClip.bottom;

    int64 lastStep = includeLast ? major : major - 1;
    int64 firstStep = 0;
    // Solves for the steps whose major coordinate lies in the clip. Starting at -1000 and going up
    // with a clip of 0 to 99, steps 1000 to 1099 remain; going down from 500, it is steps 401 to
    // 500.
    if (majorStep > 0) {
        firstStep = std::max(firstStep, clipLow - majorStart);
        lastStep = std::min(lastStep, clipHigh - majorStart);
    } else {
        firstStep = std::max(firstStep, majorStart - clipHigh);
        lastStep = std::min(lastStep, majorStart - clipLow);
    }
    PixelRect changed;
    for (int64 i = firstStep; i <= lastStep; i++) {
        // Rounds i * minor / major to the nearest pixel in integers. With major 10 and minor 3,
        // step 5 gives (30 + 10) / 20 = 2. A line of zero length has major 0 and must not reach
        // the division.
        const int64 offset = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
        const int64 x = xMajor ? line.x0 + sx * i : line.x0 + sx * offset;
        const int64 y = xMajor ? line.y0 + sy * offset : line.y0 + sy * i;
        // The step range bounds only the major axis, so the minor coordinate still needs this
        // test.
        if (x < fClip.left || x > fClip.right || y < fClip.top || y > fClip.bottom)
            continue;
        FillSpan(static_cast<int32>(y), static_cast<int32>(x), static_cast<int32>(x), pat);
        const int32 px = static_cast<int32>(x), py = static_cast<int32>(y);
        changed = changed.Union(PixelRect{px, py, px, py});
    }
    return changed;
}

// Draws both end pixels, so equal points give one pixel.
PixelRect Painter::StrokeLine(BPoint from, BPoint to, const pattern& pat)
{
    const double coords[4] = {double(from.x) + fOrigin.x, double(from.y) + fOrigin.y,
                              double(to.x) + fOrigin.x, double(to.y) + fOrigin.y};
    for (double c : coords) {
        if (std::isnan(c))
            return PixelRect{};
    }
    const Line line{RoundToPixel(coords[0]), RoundToPixel(coords[1]), RoundToPixel(coords[2]),
                    RoundToPixel(coords[3])};
    return DrawLine(line, true, pat);
}

PixelRect Painter::StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& pat)
{
    if (points == nullptr || count <= 0)
        return PixelRect{};
    auto device = [&](const BPoint& p) {
        return std::pair<int64, int64>{RoundToPixel(double(p.x) + fOrigin.x),
                                       RoundToPixel(double(p.y) + fOrigin.y)};
    };
    for (int32 i = 0; i < count; i++) {
        if (std::isnan(points[i].x) || std::isnan(points[i].y))
            return PixelRect{};
    }
    if (count == 1)
        return StrokeLine(points[0], points[0], pat);
    // Each edge leaves out its end pixel, which the next edge starts with, so no vertex is drawn
    // twice; an open outline draws its very last point at the end.
    PixelRect changed;
    const int32 edges = closed ? count : count - 1;
    for (int32 i = 0; i < edges; i++) {
        const auto [x0, y0] = device(points[i]);
        const auto [x1, y1] = device(points[(i + 1) % count]);
        // Such an edge has no pixel besides the end it would leave out, so the next edge draws the
        // vertex.
        if (x0 == x1 && y0 == y1)
            continue;
        changed = changed.Union(DrawLine(Line{x0, y0, x1, y1}, false, pat));
    }
    // A closed outline lying wholly outside the clip also reaches the last branch; StrokeLine then
    // clips its point away again.
    if (!closed) {
        const auto [x, y] = device(points[count - 1]);
        changed = changed.Union(DrawLine(Line{x, y, x, y}, true, pat));
    } else if (changed.IsEmpty()) {
        // Every point rounds to the same pixel: the outline is that one pixel.
        changed = StrokeLine(points[0], points[0], pat);
    }
    return changed;
}

PixelRect Painter::DrawBitmap(const Surface& source, BRect sourceRect, BRect destRect)
{
    if (source.bits == nullptr || source.width <= 0 || source.height <= 0)
        return PixelRect{};
    // The source rectangle is in bitmap pixels and takes no origin; only the destination is moved
    // by fOrigin.
    const PixelRect src = CoveredPixels(sourceRect);
    const PixelRect dst = CoveredPixels(destRect, fOrigin);
    if (src.IsEmpty() || dst.IsEmpty())
        return PixelRect{};
    // The scale comes from the full rectangles, before clipping, so a partly hidden bitmap keeps
    // its proportions.
    const int64 srcWidth = int64(src.right) - src.left + 1,
                srcHeight = int64(src.bottom) - src.top + 1;
    const int64 dstWidth = int64(dst.right) - dst.left + 1,
                dstHeight = int64(dst.bottom) - dst.top + 1;
    const PixelRect area = dst.Intersect(fClip);
    if (area.IsEmpty())
        return PixelRect{};

    if (fMode == B_OP_COPY && srcWidth == dstWidth && srcHeight == dstHeight) {
        // One to one: whole rows at a time, made opaque.
        for (int32 y = area.top; y <= area.bottom; y++) {
            const int64 sy = src.top + (int64(y) - dst.top);
            const int64 sx0 = src.left + (int64(area.left) - dst.left);
            // Columns outside the bitmap are skipped and their targets left as they are. If sx0 is
            // -3, copying starts at source column 0, three pixels to the right of area.left.
            const int64 sxFirst = std::max<int64>(sx0, 0);
            const int64 sxLast = std::min<int64>(sx0 + (area.right - area.left), source.width - 1);
            if (sy < 0 || sy >= source.height || sxFirst > sxLast)
                continue;
            const uint8* from = source.bits + static_cast<size_t>(sy) * source.bytesPerRow +
                                sxFirst * 4;
            uint8* to = fSurface.bits + static_cast<size_t>(y) * fSurface.bytesPerRow +
                        (area.left + (sxFirst - sx0)) * 4;
            const size_t bytes = static_cast<size_t>(sxLast - sxFirst + 1) * 4;
            // memmove allows the source and target ranges of a row to overlap.
            std::memmove(to, from, bytes);
            for (size_t i = 3; i < bytes; i += 4)
                to[i] = 255;
        }
        return area;
    }

    // The transparent colour in the byte order of a pixel, so that one comparison covers all four
    // channels, alpha included.
    const uint8 magic[4] = {B_TRANSPARENT_COLOR.blue, B_TRANSPARENT_COLOR.green,
                            B_TRANSPARENT_COLOR.red, B_TRANSPARENT_COLOR.alpha};
    for (int32 y = area.top; y <= area.bottom; y++) {
        // Nearest neighbour on pixel centres; with equal sizes this is the identity.
        const int64 sy = src.top + ((2 * (int64(y) - dst.top) + 1) * srcHeight) / (2 * dstHeight);
        if (sy < 0 || sy >= source.height)
            continue;
        const uint8* srcRow = source.bits + static_cast<size_t>(sy) * source.bytesPerRow;
        uint8* dstRow = fSurface.bits + static_cast<size_t>(y) * fSurface.bytesPerRow;
        for (int32 x = area.left; x <= area.right; x++) {
            // Scaling 2 source columns to 4 gives (2 * x + 1) * 2 / 8, so targets 0 to 3 read
            // columns 0, 0, 1 and 1.
            const int64 sx =
                src.left + ((2 * (int64(x) - dst.left) + 1) * srcWidth) / (2 * dstWidth);
            if (sx < 0 || sx >= source.width)
                continue;
            const uint8* s = srcRow + sx * 4;
            uint8* d = dstRow + x * 4;
            // Blending uses each source pixel's own alpha; fHigh plays no part in it.
            if (fMode == B_OP_ALPHA) {
                d[0] = BlendChannel(s[0], d[0], s[3]);
                d[1] = BlendChannel(s[1], d[1], s[3]);
                d[2] = BlendChannel(s[2], d[2], s[3]);
            } else {
                if (fMode == B_OP_OVER && std::memcmp(s, magic, 4) == 0)
                    continue;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            d[3] = 255;
        }
    }
    return area;
}

// Paints fHigh through a mask of one byte per pixel, blending whatever fMode is. The mask's top
// left corner goes to (x, y) relative to the origin, and pitch is the distance between its rows in
// bytes.
PixelRect Painter::BlendCoverage(const uint8* coverage, int32 pitch, int32 width, int32 height,
                                 int32 x, int32 y)
{
    if (coverage == nullptr || width <= 0 || height <= 0)
        return PixelRect{};
    const int32 left = x + static_cast<int32>(std::lround(fOrigin.x));
    const int32 top = y + static_cast<int32>(std::lround(fOrigin.y));
    const PixelRect area =
        PixelRect{left, top, left + width - 1, top + height - 1}.Intersect(fClip);
    if (area.IsEmpty())
        return PixelRect{};
    for (int32 py = area.top; py <= area.bottom; py++) {
        // Mask positions count from the unclipped left and top, so a partly clipped mask stays
        // aligned with its pixels.
        const uint8* mask = coverage + static_cast<size_t>(py - top) * pitch;
        uint8* row = fSurface.bits + static_cast<size_t>(py) * fSurface.bytesPerRow;
        for (int32 px = area.left; px <= area.right; px++) {
            // Scales coverage by the colour's alpha: 128 with alpha 128 gives (16384 + 127) / 255
            // = 64.
            const uint8 a = static_cast<uint8>((mask[px - left] * fHigh.alpha + 127) / 255);
            if (a == 0)
                continue;
            uint8* p = row + px * 4;
            p[0] = BlendChannel(fHigh.blue, p[0], a);
            p[1] = BlendChannel(fHigh.green, p[1], a);
            p[2] = BlendChannel(fHigh.red, p[2], a);
            p[3] = 255;
        }
    }
    return area;
}

} // namespace platform
