#include "graphics/Painter.h"

#include "graphics/PolygonSpanCache.h"
#include "support/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Float coordinates that come from sums and MapTo may miss a pixel centre by rounding noise;
// a centre this close to an edge counts as on it.
constexpr double kEpsilon = 1.0 / 1024;
// Coordinates are clamped to this range before they become integers, so no input overflows.
constexpr double kCoordinateLimit = 1 << 28;

double Clamp(double v)
{
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Whole numbers round v up and down. The library's ceil and floor are calls on the baseline
// instruction set; within the clamped range a truncation and one comparison give the same result.
int32 Ceil(double v)
{
    if (v != v)
        return INT32_MIN; // what the conversion of a NaN gives on this machine
    const int32 truncated = static_cast<int32>(v);
    return truncated + (static_cast<double>(truncated) < v ? 1 : 0);
}
int32 Floor(double v)
{
    if (v != v)
        return INT32_MIN;
    const int32 truncated = static_cast<int32>(v);
    return truncated - (static_cast<double>(truncated) > v ? 1 : 0);
}

// First and last whole pixel whose centre lies in [low, high].
int32 FirstCovered(double low)
{
    return Ceil(Clamp(low) - kEpsilon);
}
int32 LastCovered(double high)
{
    return Floor(Clamp(high) + kEpsilon);
}

int64 RoundToPixel(double v)
{
    return static_cast<int64>(std::floor(Clamp(v) + 0.5));
}

// A fixed-capacity buffer that spills to the heap only beyond N elements.
template <typename T, size_t N> class SmallBuffer {
public:
    explicit SmallBuffer(size_t capacity)
    {
        if (capacity > N) {
            fHeap.resize(capacity);
            fData = fHeap.data();
        }
    }
    SmallBuffer(const SmallBuffer&) = delete;
    SmallBuffer& operator=(const SmallBuffer&) = delete;

    T& operator[](size_t i) { return fData[i]; }
    T* begin() { return fData; }

private:
    T fInline[N];
    std::vector<T> fHeap;
    T* fData = fInline;
};

struct DevicePoint {
    double x;
    double y;
};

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
    // The eight rows as one word.
    static_assert(sizeof(pat.data) == 8);
    uint64 rows;
    std::memcpy(&rows, pat.data, 8);
    return rows == value * 0x0101010101010101ull;
}

} // namespace

PLATFORM_HOT PixelRect PixelRect::Union(const PixelRect& o) const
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

PLATFORM_HOT PixelRect CoveredPixels(BRect rect, BPoint origin)
{
    // NaN compares false everywhere: such a rectangle covers nothing.
    if (!(rect.left <= rect.right && rect.top <= rect.bottom))
        return PixelRect{};
    return PixelRect{
        FirstCovered(double(rect.left) + origin.x), FirstCovered(double(rect.top) + origin.y),
        LastCovered(double(rect.right) + origin.x), LastCovered(double(rect.bottom) + origin.y)};
}

PLATFORM_HOT Painter::Ink Painter::MakeInk(const pattern& pat) const
{
    Ink ink;
    ink.pat = &pat;
    if (!IsSolid(pat, 0xff))
        return ink;
    // The common case, one colour over the whole span: no pattern lookup per pixel.
    if (fMode != B_OP_ALPHA) {
        ink.kind = Ink::kCopy;
        ink.pixel =
            uint32(fHigh.blue) | uint32(fHigh.green) << 8 | uint32(fHigh.red) << 16 | 0xFF000000u;
        return ink;
    }
    const uint32 colour = uint32(fHigh.blue) | uint32(fHigh.green) << 8 | uint32(fHigh.red) << 16;
    ink.kind = Ink::kBlend;
    ink.keep = 255 - fHigh.alpha;
    ink.addend = pixel_lanes::Spread(colour) * fHigh.alpha + 0x007F007F007F007Full;
    return ink;
}

PLATFORM_HOT void Painter::FillSpan(int32 y, int32 x0, int32 x1, const Ink& ink)
{
    // Callers have clipped [x0, x1] and y already.
    uint8* row = fSurface.bits + static_cast<size_t>(y) * fSurface.bytesPerRow;
    if (ink.kind == Ink::kCopy) {
        uint8* p = row + x0 * 4;
        uint8* const end = row + (x1 + 1) * 4;
        // Four pixels a store where the span is long enough (a background), one at a time else.
        typedef uint32 FourPixels __attribute__((vector_size(16)));
        const FourPixels four = {ink.pixel, ink.pixel, ink.pixel, ink.pixel};
        for (; end - p >= 16; p += 16)
            std::memcpy(p, &four, 16);
        for (; p != end; p += 4)
            std::memcpy(p, &ink.pixel, 4);
        return;
    }
    if (ink.kind == Ink::kBlend) {
        // The colour's share of each channel is the same for every pixel: one product per lane.
        uint8* p = row + x0 * 4;
        uint8* const end = row + (x1 + 1) * 4;
#if defined(__SSE2__)
        // Four pixels at a time, each channel in a 16-bit lane of two registers.
        const uint16 b = static_cast<uint16>(ink.addend), g = static_cast<uint16>(ink.addend >> 32),
                     r = static_cast<uint16>(ink.addend >> 16);
        const __m128i addend =
            _mm_setr_epi16(short(b), short(g), short(r), 0, short(b), short(g), short(r), 0);
        const __m128i keep = _mm_set1_epi16(short(ink.keep));
        const __m128i one = _mm_set1_epi16(1);
        const __m128i zero = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        // sum / 255 in each lane as (sum + 1 + (sum >> 8)) >> 8, exact below 65535; the sums
        // stay below 65153.
        auto divide = [&](__m128i sum) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, one), _mm_srli_epi16(sum, 8)),
                                  8);
        };
        for (; end - p >= 16; p += 16) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i low = _mm_unpacklo_epi8(pixels, zero);
            const __m128i high = _mm_unpackhi_epi8(pixels, zero);
            const __m128i lowSum = _mm_add_epi16(_mm_mullo_epi16(low, keep), addend);
            const __m128i highSum = _mm_add_epi16(_mm_mullo_epi16(high, keep), addend);
            const __m128i blended = _mm_packus_epi16(divide(lowSum), divide(highSum));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(blended, opaque));
        }
#endif
        for (; p != end; p += 4) {
            uint32 pixel;
            std::memcpy(&pixel, p, 4);
            const uint64 sum = pixel_lanes::Spread(pixel) * ink.keep + ink.addend;
            pixel = pixel_lanes::Gather(pixel_lanes::DivideBy255(sum)) | 0xFF000000u;
            std::memcpy(p, &pixel, 4);
        }
        return;
    }
    const pattern& pat = *ink.pat;
    for (int32 x = x0; x <= x1; x++) {
        uint8* p = row + x * 4;
        const bool high = PatternBit(pat, x, y);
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

PLATFORM_HOT PixelRect Painter::FillRect(BRect rect, const pattern& pat)
{
    const PixelRect area = CoveredPixels(rect, fOrigin).Intersect(fClip);
    if (area.IsEmpty())
        return PixelRect{};
    const Ink ink = MakeInk(pat);
    for (int32 y = area.top; y <= area.bottom; y++)
        FillSpan(y, area.left, area.right, ink);
    return area;
}

PixelRect Painter::StrokeRect(BRect rect, const pattern& pat)
{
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
    const Ink ink = MakeInk(pat);
    PixelRect changed;
    for (const PixelRect& edge : edges) {
        const PixelRect area = edge.Intersect(fClip);
        if (area.IsEmpty())
            continue;
        for (int32 y = area.top; y <= area.bottom; y++)
            FillSpan(y, area.left, area.right, ink);
        changed = changed.Union(area);
    }
    return changed;
}

namespace {

// One polygon edge from a to b, with what every row asks of it worked out once. For a whole row
// number y and any double v, y < v exactly when y < ceil(v), and y > v exactly when y > floor(v),
// so the per-row comparisons with the edge's ends become comparisons of integers.
struct Edge {
    DevicePoint a;
    DevicePoint b;
    double dx;      // b.x - a.x
    double dy;      // b.y - a.y; 0 for a horizontal edge
    int32 firstRow; // the rows it touches, its ends widened by the epsilon
    int32 lastRow;
    int32 firstCrossing; // the rows it crosses, [low, high)
    int32 endCrossing;
};

// Sorts a handful of values in place; polygons hand over a few per row.
template <typename T, typename Less> void InsertionSort(T* first, size_t count, Less less)
{
    for (size_t i = 1; i < count; i++) {
        const T value = first[i];
        size_t j = i;
        for (; j > 0 && less(value, first[j - 1]); j--)
            first[j] = first[j - 1];
        first[j] = value;
    }
}

// The pixels of one row that a polygon covers, as the union of the pieces its edges contribute.
// Rows of up to 64 pixels keep the union as a bit mask, so pieces need no sorting or merging.
class RowCover {
public:
    RowCover(int32 left, int32 right, Interval* spill)
        : fLeft(left), fRight(right), fNarrow(int64(right) - left < 64), fSpill(spill)
    {
    }

    void Add(double from, double to) { AddRun(FirstCovered(from), LastCovered(to)); }

    // Add(x, x): with an epsilon below half a pixel, at most the one pixel whose centre is
    // within it, and ceil(v) <= n exactly when v <= n.
    void AddPoint(double x)
    {
        const double clamped = Clamp(x);
        const int32 last = Floor(clamped + kEpsilon);
        if (clamped - kEpsilon <= last)
            AddRun(last, last);
    }

    // Calls draw(first, last) once per maximal run, left to right, and empties the row.
    template <typename Draw> void Emit(Draw draw)
    {
        if (fNarrow) {
            uint64 mask = fMask;
            while (mask != 0) {
                const int start = std::countr_zero(mask);
                const int length = std::countr_one(mask >> start);
                draw(fLeft + start, fLeft + start + length - 1);
                if (start + length >= 64)
                    break;
                mask &= ~uint64(0) << (start + length);
            }
            fMask = 0;
            return;
        }
        InsertionSort(fSpill, fCount,
                      [](const Interval& l, const Interval& r) { return l.first < r.first; });
        size_t i = 0;
        while (i < fCount) {
            Interval span = fSpill[i++];
            while (i < fCount && fSpill[i].first <= span.last + 1)
                span.last = std::max(span.last, fSpill[i++].last);
            draw(span.first, span.last);
        }
        fCount = 0;
    }

private:
    void AddRun(int32 first, int32 last)
    {
        first = std::max(first, fLeft);
        last = std::min(last, fRight);
        if (first > last)
            return;
        if (fNarrow) {
            const uint32 width = static_cast<uint32>(last - first);
            const uint64 run = width == 63 ? ~uint64(0) : (uint64(2) << width) - 1;
            fMask |= run << (first - fLeft);
        } else {
            fSpill[fCount++] = Interval{first, last};
        }
    }

    int32 fLeft;
    int32 fRight;
    bool fNarrow;
    uint64 fMask = 0;
    Interval* fSpill;
    size_t fCount = 0;
};

} // namespace

PLATFORM_HOT PixelRect Painter::FillPolygon(const BPoint* points, int32 count, const pattern& pat)
{
    if (points == NULL || count <= 0 || fClip.IsEmpty())
        return PixelRect{};
    PolygonSpanCache::Key key;
    const bool cached =
        fSpanCache != NULL && PolygonSpanCache::MakeKey(points, count, fOrigin, fClip, &key);
    if (cached) {
        if (const PolygonSpanCache::Entry* entry = fSpanCache->Find(key)) {
            const Ink ink = MakeInk(pat);
            if (ink.kind != Ink::kCopy) {
                for (int32 i = 0; i < entry->spanCount; i++)
                    FillSpan(entry->spans[i].y, entry->spans[i].first, entry->spans[i].last, ink);
                return entry->bounds;
            }
            // A figure's segment in one colour: spans of a few pixels each, written here rather
            // than through a call per span.
            for (int32 i = 0; i < entry->spanCount; i++) {
                const PolygonSpanCache::Span& span = entry->spans[i];
                uint8* p = fSurface.bits + static_cast<size_t>(span.y) * fSurface.bytesPerRow +
                           static_cast<size_t>(span.first) * 4;
                for (int32 x = span.first; x <= span.last; x++, p += 4)
                    std::memcpy(p, &ink.pixel, 4);
            }
            return entry->bounds;
        }
    }
    const size_t n = static_cast<size_t>(count);

    SmallBuffer<Edge, kInlinePoints> edges(n);
    double top = kCoordinateLimit, bottom = -kCoordinateLimit;
    double left = kCoordinateLimit, right = -kCoordinateLimit;
    for (size_t i = 0; i < n; i++) {
        const double x = double(points[i].x) + fOrigin.x;
        const double y = double(points[i].y) + fOrigin.y;
        if (std::isnan(x) || std::isnan(y))
            return PixelRect{};
        const DevicePoint p{Clamp(x), Clamp(y)};
        edges[i].a = p;
        edges[i == 0 ? n - 1 : i - 1].b = p;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    const PixelRect bounds =
        PixelRect{FirstCovered(left), FirstCovered(top), LastCovered(right), LastCovered(bottom)}
            .Intersect(fClip);
    if (bounds.IsEmpty())
        return PixelRect{};
    for (size_t i = 0; i < n; i++) {
        Edge& e = edges[i];
        const double low = std::min(e.a.y, e.b.y), high = std::max(e.a.y, e.b.y);
        e.dx = e.b.x - e.a.x;
        e.dy = e.b.y - e.a.y;
        e.firstRow = Ceil(low - kEpsilon);
        e.lastRow = Floor(high + kEpsilon);
        e.firstCrossing = Ceil(low);
        e.endCrossing = Ceil(high);
    }

    // Per row: at most one crossing per edge, one outline piece per edge and one interior
    // interval per pair of crossings.
    SmallBuffer<double, kInlinePoints> crossings(n);
    SmallBuffer<Interval, kInlinePoints * 2> spill(2 * n);
    RowCover cover(bounds.left, bounds.right, spill.begin());
    const Ink ink = MakeInk(pat);
    PolygonSpanCache::Span spans[PolygonSpanCache::kMaxSpans];
    int32 spanCount = 0; // counts on past the array: then the fill is not kept

    for (int32 y = bounds.top; y <= bounds.bottom; y++) {
        size_t crossingCount = 0;
        for (size_t i = 0; i < n; i++) {
            const Edge& e = edges[i];
            if (e.dy == 0) {
                // A horizontal edge belongs to the outline but never crosses a row.
                if (std::fabs(y - e.a.y) <= kEpsilon)
                    cover.Add(std::min(e.a.x, e.b.x), std::max(e.a.x, e.b.x));
                continue;
            }
            if (y < e.firstRow || y > e.lastRow)
                continue;
            const double t = std::clamp((y - e.a.y) / e.dy, 0.0, 1.0);
            const double x = e.a.x + t * e.dx;
            cover.AddPoint(x);
            // Interior crossings count each edge on [low, high), so a vertex between two edges
            // is counted once and an even-odd pairing stays consistent.
            if (y >= e.firstCrossing && y < e.endCrossing)
                crossings[crossingCount++] = x;
        }
        InsertionSort(crossings.begin(), crossingCount, std::less<double>());
        for (size_t i = 0; i + 1 < crossingCount; i += 2)
            cover.Add(crossings[i], crossings[i + 1]);
        // Each pixel of the row is drawn exactly once.
        cover.Emit([&](int32 first, int32 last) {
            FillSpan(y, first, last, ink);
            if (spanCount < PolygonSpanCache::kMaxSpans)
                spans[spanCount] = PolygonSpanCache::Span{y, first, last};
            spanCount++;
        });
    }
    if (cached && spanCount <= PolygonSpanCache::kMaxSpans)
        fSpanCache->Store(key, bounds, spans, spanCount);
    return bounds;
}

struct Painter::Line {
    int64 x0, y0, x1, y1;
};

PLATFORM_HOT PixelRect Painter::DrawLine(const Line& line, bool includeLast, const Ink& ink)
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
    if (majorStep > 0) {
        firstStep = std::max(firstStep, clipLow - majorStart);
        lastStep = std::min(lastStep, clipHigh - majorStart);
    } else {
        firstStep = std::max(firstStep, majorStart - clipHigh);
        lastStep = std::min(lastStep, majorStart - clipLow);
    }
    PixelRect changed;
    for (int64 i = firstStep; i <= lastStep; i++) {
        const int64 offset = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
        const int64 x = xMajor ? line.x0 + sx * i : line.x0 + sx * offset;
        const int64 y = xMajor ? line.y0 + sy * offset : line.y0 + sy * i;
        if (x < fClip.left || x > fClip.right || y < fClip.top || y > fClip.bottom)
            continue;
        FillSpan(static_cast<int32>(y), static_cast<int32>(x), static_cast<int32>(x), ink);
        const int32 px = static_cast<int32>(x), py = static_cast<int32>(y);
        changed = changed.Union(PixelRect{px, py, px, py});
    }
    return changed;
}

PLATFORM_HOT PixelRect Painter::StrokeLine(BPoint from, BPoint to, const pattern& pat)
{
    const double coords[4] = {double(from.x) + fOrigin.x, double(from.y) + fOrigin.y,
                              double(to.x) + fOrigin.x, double(to.y) + fOrigin.y};
    for (double c : coords) {
        if (std::isnan(c))
            return PixelRect{};
    }
    const Line line{RoundToPixel(coords[0]), RoundToPixel(coords[1]), RoundToPixel(coords[2]),
                    RoundToPixel(coords[3])};
    return DrawLine(line, true, MakeInk(pat));
}

PixelRect Painter::StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& pat)
{
    if (points == NULL || count <= 0)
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
    const Ink ink = MakeInk(pat);
    PixelRect changed;
    const int32 edges = closed ? count : count - 1;
    for (int32 i = 0; i < edges; i++) {
        const auto [x0, y0] = device(points[i]);
        const auto [x1, y1] = device(points[(i + 1) % count]);
        if (x0 == x1 && y0 == y1)
            continue;
        changed = changed.Union(DrawLine(Line{x0, y0, x1, y1}, false, ink));
    }
    if (!closed) {
        const auto [x, y] = device(points[count - 1]);
        changed = changed.Union(DrawLine(Line{x, y, x, y}, true, ink));
    } else if (changed.IsEmpty()) {
        // Every point rounds to the same pixel: the outline is that one pixel.
        changed = StrokeLine(points[0], points[0], pat);
    }
    return changed;
}

namespace {

// One source pixel onto one destination pixel in a mode other than B_OP_COPY's row copy.
inline void PutPixel(const uint8* s, uint8* d, drawing_mode mode, uint32 transparent)
{
    uint32 from, to;
    std::memcpy(&from, s, 4);
    if (mode == B_OP_ALPHA) {
        // The blend leaves the destination's colour at alpha 0 and takes the source's at 255.
        const uint32 alpha = from >> 24;
        if (alpha == 0) {
            d[3] = 255;
            return;
        }
        if (alpha == 255) {
            to = from;
        } else {
            std::memcpy(&to, d, 4);
            to = BlendPixel(from, to, alpha);
        }
    } else {
        if (mode == B_OP_OVER && from == transparent)
            return;
        to = from;
    }
    to |= 0xFF000000u;
    std::memcpy(d, &to, 4);
}

// Blends `pixels` source pixels by their own alpha onto rows that do not overlap them. Pictures
// with a colour key are mostly fully opaque or fully transparent pixels: those need no products.
void BlendRow(const uint8* from, uint8* to, size_t pixels)
{
    for (size_t i = 0; i < pixels * 4; i += 4) {
        uint32 source, dest;
        std::memcpy(&source, from + i, 4);
        std::memcpy(&dest, to + i, 4);
        const uint32 alpha = source >> 24;
        if (alpha == 255)
            dest = source;
        else if (alpha != 0)
            dest = BlendPixel(source, dest, alpha);
        dest |= 0xFF000000u;
        std::memcpy(to + i, &dest, 4);
    }
}

// The first and last pixel of a row that a copy changed; none when first > last.
struct ChangedRun {
    int64 first = 0;
    int64 last = -1;

    // Pixels from..to changed, to the right of any before.
    void Add(int64 from, int64 to)
    {
        if (first > last)
            first = from;
        last = to;
    }
};

// Copies `pixels` pixels and makes them opaque, writing only those that differ: a frame copied
// again over itself (the clock's, most ticks) changes nothing and says so.
ChangedRun CopyOpaque(const uint8* from, uint8* to, size_t pixels)
{
    const size_t bytes = pixels * 4;
    ChangedRun changed;
    if (from < to + bytes && to < from + bytes) {
        // A bitmap drawn onto itself: the rows may overlap.
        std::memmove(to, from, bytes);
        for (size_t i = 3; i < bytes; i += 4)
            to[i] = 255;
        changed.Add(0, static_cast<int64>(pixels) - 1);
        return changed;
    }
    // Four pixels at a time. Which of them changed is worked out for the first and the last group
    // that did alone, from a bit per byte that differs.
    const size_t none = bytes;
    size_t firstGroup = none, lastGroup = none;
    uint32 firstDiffers = 0, lastDiffers = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 16 <= bytes; i += 16) {
        const __m128i group =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), opaque);
        const __m128i shown = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const uint32 differs =
            ~static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi32(group, shown))) & 0xFFFFu;
        if (differs == 0)
            continue;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), group);
#else
    typedef uint32 FourPixels __attribute__((vector_size(16)));
    const FourPixels opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    for (; i + 16 <= bytes; i += 16) {
        FourPixels group, shown;
        std::memcpy(&group, from + i, sizeof group);
        std::memcpy(&shown, to + i, sizeof group);
        group |= opaque;
        uint32 differs = 0;
        for (int lane = 0; lane < 4; lane++)
            differs |= group[lane] != shown[lane] ? 0xFu << (4 * lane) : 0u;
        if (differs == 0)
            continue;
        std::memcpy(to + i, &group, sizeof group);
#endif
        if (firstGroup == none) {
            firstGroup = i;
            firstDiffers = differs;
        }
        lastGroup = i;
        lastDiffers = differs;
    }
    if (firstGroup != none) {
        changed.Add(static_cast<int64>((firstGroup + __builtin_ctz(firstDiffers)) / 4),
                    static_cast<int64>((lastGroup + 31 - __builtin_clz(lastDiffers)) / 4));
    }
    for (; i < bytes; i += 4) {
        uint32 pixel, shown;
        std::memcpy(&pixel, from + i, 4);
        std::memcpy(&shown, to + i, 4);
        pixel |= 0xFF000000u;
        if (pixel == shown)
            continue;
        std::memcpy(to + i, &pixel, 4);
        changed.Add(static_cast<int64>(i / 4), static_cast<int64>(i / 4));
    }
    return changed;
}

} // namespace

PLATFORM_HOT PixelRect Painter::DrawBitmap(const Surface& source, BRect sourceRect, BRect destRect)
{
    if (source.bits == NULL || source.width <= 0 || source.height <= 0)
        return PixelRect{};
    const PixelRect src = CoveredPixels(sourceRect);
    const PixelRect dst = CoveredPixels(destRect, fOrigin);
    if (src.IsEmpty() || dst.IsEmpty())
        return PixelRect{};
    const int64 srcWidth = int64(src.right) - src.left + 1,
                srcHeight = int64(src.bottom) - src.top + 1;
    const int64 dstWidth = int64(dst.right) - dst.left + 1,
                dstHeight = int64(dst.bottom) - dst.top + 1;
    const PixelRect area = dst.Intersect(fClip);
    if (area.IsEmpty())
        return PixelRect{};

    const uint8 magic[4] = {B_TRANSPARENT_COLOR.blue, B_TRANSPARENT_COLOR.green,
                            B_TRANSPARENT_COLOR.red, B_TRANSPARENT_COLOR.alpha};
    uint32 transparent;
    std::memcpy(&transparent, magic, 4);

    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        // One to one: each row is a run of source pixels, cut to the source's own pixels. A copy
        // gives back only the pixels it changed.
        const bool copy = fMode == B_OP_COPY;
        PixelRect changed;
        for (int32 y = area.top; y <= area.bottom; y++) {
            const int64 sy = src.top + (int64(y) - dst.top);
            const int64 sx0 = src.left + (int64(area.left) - dst.left);
            const int64 sxFirst = std::max<int64>(sx0, 0);
            const int64 sxLast = std::min<int64>(sx0 + (area.right - area.left), source.width - 1);
            if (sy < 0 || sy >= source.height || sxFirst > sxLast)
                continue;
            const uint8* from =
                source.bits + static_cast<size_t>(sy) * source.bytesPerRow + sxFirst * 4;
            const int64 left = area.left + (sxFirst - sx0);
            uint8* to = fSurface.bits + static_cast<size_t>(y) * fSurface.bytesPerRow + left * 4;
            const size_t pixels = static_cast<size_t>(sxLast - sxFirst + 1);
            if (copy) {
                const ChangedRun run = CopyOpaque(from, to, pixels);
                if (run.first > run.last)
                    continue;
                const PixelRect row{static_cast<int32>(left + run.first), y,
                                    static_cast<int32>(left + run.last), y};
                if (changed.IsEmpty()) {
                    changed = row;
                } else {
                    changed.left = std::min(changed.left, row.left);
                    changed.right = std::max(changed.right, row.right);
                    changed.bottom = y;
                }
                continue;
            }
            if (fMode == B_OP_ALPHA && (from >= to + pixels * 4 || to >= from + pixels * 4)) {
                BlendRow(from, to, pixels);
                continue;
            }
            for (size_t i = 0; i < pixels; i++)
                PutPixel(from + i * 4, to + i * 4, fMode, transparent);
        }
        return copy ? changed : area;
    }

    for (int32 y = area.top; y <= area.bottom; y++) {
        // Nearest neighbour on pixel centres.
        const int64 sy = src.top + ((2 * (int64(y) - dst.top) + 1) * srcHeight) / (2 * dstHeight);
        if (sy < 0 || sy >= source.height)
            continue;
        const uint8* srcRow = source.bits + static_cast<size_t>(sy) * source.bytesPerRow;
        uint8* dstRow = fSurface.bits + static_cast<size_t>(y) * fSurface.bytesPerRow;
        for (int32 x = area.left; x <= area.right; x++) {
            const int64 sx =
                src.left + ((2 * (int64(x) - dst.left) + 1) * srcWidth) / (2 * dstWidth);
            if (sx < 0 || sx >= source.width)
                continue;
            PutPixel(srcRow + sx * 4, dstRow + x * 4, fMode, transparent);
        }
    }
    return area;
}

PixelRect Painter::BlendCoverage(const uint8* coverage, int32 pitch, int32 width, int32 height,
                                 int32 x, int32 y)
{
    if (coverage == NULL || width <= 0 || height <= 0)
        return PixelRect{};
    const int32 left = x + static_cast<int32>(std::lround(fOrigin.x));
    const int32 top = y + static_cast<int32>(std::lround(fOrigin.y));
    const PixelRect area =
        PixelRect{left, top, left + width - 1, top + height - 1}.Intersect(fClip);
    if (area.IsEmpty())
        return PixelRect{};
    for (int32 py = area.top; py <= area.bottom; py++) {
        const uint8* mask = coverage + static_cast<size_t>(py - top) * pitch;
        uint8* row = fSurface.bits + static_cast<size_t>(py) * fSurface.bytesPerRow;
        for (int32 px = area.left; px <= area.right; px++) {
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
