// The rasteriser's fast paths against plain references, byte for byte: polygon fills (also when
// replayed from a span cache) against a direct per-row, per-edge walk in doubles, blended spans and
// bitmaps and the whole-pixel blend against the channel formula.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Canvas.h"
#include "graphics/Painter.h"
#include "graphics/PolygonSpanCache.h"

namespace platform::test {
namespace {

constexpr double kEpsilon = 1.0 / 1024;
constexpr double kLimit = 1 << 28;

int32 First(double low)
{
    return static_cast<int32>(std::ceil(std::clamp(low, -kLimit, kLimit) - kEpsilon));
}
int32 Last(double high)
{
    return static_cast<int32>(std::floor(std::clamp(high, -kLimit, kLimit) + kEpsilon));
}

struct Reference {
    PixelRect bounds;
    std::set<std::pair<int32, int32>> pixels; // (x, y)
};

// The closed polygon as the drawing rules state it: per row, the pixel centres on an edge or on
// a horizontal edge, and those between pairs of sorted crossings counted on [low, high).
Reference ReferenceFill(const std::vector<BPoint>& points, BPoint origin, const PixelRect& clip)
{
    Reference result;
    const size_t n = points.size();
    if (n == 0 || clip.IsEmpty())
        return result;
    std::vector<std::pair<double, double>> pts;
    double top = kLimit, bottom = -kLimit, left = kLimit, right = -kLimit;
    for (const BPoint& p : points) {
        const double x = std::clamp(double(p.x) + origin.x, -kLimit, kLimit);
        const double y = std::clamp(double(p.y) + origin.y, -kLimit, kLimit);
        pts.emplace_back(x, y);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
    }
    result.bounds = PixelRect{First(left), First(top), Last(right), Last(bottom)}.Intersect(clip);
    const PixelRect b = result.bounds;
    if (b.IsEmpty()) {
        result.bounds = PixelRect{}; // nothing drawn is said the one way
        return result;
    }
    for (int32 y = b.top; y <= b.bottom; y++) {
        auto cover = [&](double from, double to) {
            for (int32 x = std::max(First(from), b.left); x <= std::min(Last(to), b.right); x++)
                result.pixels.insert({x, y});
        };
        std::vector<double> crossings;
        for (size_t i = 0; i < n; i++) {
            const auto [ax, ay] = pts[i];
            const auto [bx, by] = pts[(i + 1) % n];
            if (ay == by) {
                if (std::fabs(y - ay) <= kEpsilon)
                    cover(std::min(ax, bx), std::max(ax, bx));
                continue;
            }
            const double low = std::min(ay, by), high = std::max(ay, by);
            if (y < low - kEpsilon || y > high + kEpsilon)
                continue;
            const double t = std::clamp((y - ay) / (by - ay), 0.0, 1.0);
            const double x = ax + t * (bx - ax);
            cover(x, x);
            if (y >= low && y < high)
                crossings.push_back(x);
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            cover(crossings[i], crossings[i + 1]);
    }
    return result;
}

constexpr int32 kWidth = 160;
constexpr int32 kHeight = 40;
constexpr rgb_color kInk = {250, 30, 140, 128};

// A background where no two neighbours match, so a pixel blended twice or missed shows.
Canvas Noise(uint32 seed)
{
    Canvas canvas(kWidth, kHeight);
    uint32 state = seed | 1; // xorshift: cheap enough for thousands of canvases
    for (int32 y = 0; y < kHeight; y++) {
        for (int32 x = 0; x < kWidth; x++) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const uint32 v = state;
            canvas.Set(x, y, rgb_color{uint8(v), uint8(v >> 8), uint8(v >> 16), 255});
        }
    }
    return canvas;
}

struct Family {
    const char* name;
    int minPoints;
    int maxPoints;
    double span;   // coordinates fall in [-4, span - 4]
    double step;   // on this grid ...
    double jitter; // ... then moved by up to this much either way
    BPoint origin;
    PixelRect clip;
};

const PixelRect kWhole{0, 0, kWidth - 1, kHeight - 1};

const Family kFamilies[] = {
    {"quads on pixel centres", 4, 4, 24, 1, 0, {0, 0}, kWhole},
    {"figure-sized hexagons", 6, 6, 14, 1, 0, {3, 2}, kWhole},
    {"half and quarter steps", 3, 6, 28, 0.25, 0, {0, 0}, kWhole},
    {"near pixel centres", 3, 6, 20, 1, 1.5 / 1024, {0, 0}, kWhole},
    {"self-crossing outlines", 5, 12, 36, 0.125, 0, {0, 0}, kWhole},
    {"wider than 64 pixels", 3, 8, 150, 0.5, 0, {0, 0}, kWhole},
    {"degenerate: points and lines", 1, 3, 12, 1, 0, {0, 0}, kWhole},
    {"fractional origin and a clip", 3, 7, 44, 0.25, 0, {0.5, -0.25}, {5, 3, 30, 20}},
    {"beyond the surface", 3, 6, 400, 0.5, 0, {-100, -60}, kWhole},
};

// Fills the outline with `ink` over noise, through `cache` when there is one, and compares every
// pixel and the returned bounds with the reference.
void ExpectReferenceFill(const std::vector<BPoint>& points, BPoint origin, const PixelRect& clip,
                         rgb_color ink, PolygonSpanCache* cache, uint32 seed,
                         const std::string& what, drawing_mode mode = B_OP_ALPHA)
{
    Canvas expected = Noise(seed);
    Canvas actual = Noise(seed);
    const Reference reference = ReferenceFill(points, origin, clip);
    for (const auto& [x, y] : reference.pixels) {
        const rgb_color d = expected.At(x, y);
        if (mode == B_OP_COPY) {
            expected.Set(x, y, rgb_color{ink.red, ink.green, ink.blue, 255});
            continue;
        }
        expected.Set(x, y,
                     rgb_color{BlendChannel(ink.red, d.red, ink.alpha),
                               BlendChannel(ink.green, d.green, ink.alpha),
                               BlendChannel(ink.blue, d.blue, ink.alpha), 255});
    }
    Painter painter(actual.surface());
    painter.SetClip(clip);
    painter.SetOrigin(origin);
    painter.SetDrawingMode(mode);
    painter.SetHighColor(ink);
    painter.SetSpanCache(cache);
    const PixelRect bounds = painter.FillPolygon(points.data(), static_cast<int32>(points.size()));

    if (bounds == reference.bounds &&
        std::memcmp(actual.surface().bits, expected.surface().bits, kWidth * kHeight * 4) == 0)
        return;
    std::string outline;
    for (const BPoint& p : points)
        outline += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    ASSERT_TRUE(bounds == reference.bounds) << what << ":" << outline;
    for (int32 y = 0; y < kHeight; y++) {
        for (int32 x = 0; x < kWidth; x++) {
            const rgb_color a = actual.At(x, y), e = expected.At(x, y);
            ASSERT_TRUE(a.red == e.red && a.green == e.green && a.blue == e.blue &&
                        a.alpha == e.alpha)
                << what << ": pixel " << x << ", " << y << ":" << outline;
        }
    }
}

TEST(RasterReference, FastFillMatchesTheReferenceByteForByte)
{
    // One cache across every shape, as a thread keeps one: each shape is filled without it, then
    // through it (kept), again (replayed, in another colour, blended and opaque), and moved or
    // clipped differently, which must not replay the kept spans.
    PolygonSpanCache cache;
    const rgb_color otherInk = {3, 222, 64, 77};
    std::mt19937 random(20091205);
    for (const Family& family : kFamilies) {
        // A coordinate on the family's grid within [-4, span - 4], jittered.
        auto coordinate = [&](double span) {
            const uint32 steps = uint32(span / family.step);
            const double jitter = family.jitter * (double(random() % 2001) / 1000.0 - 1.0);
            return float(-4 + family.step * double(random() % (steps + 1)) + jitter);
        };
        const double height = std::min(family.span, double(kHeight + 8));
        for (int shape = 0; shape < 150; shape++) {
            const int count =
                family.minPoints + int(random() % uint32(family.maxPoints - family.minPoints + 1));
            std::vector<BPoint> points;
            while (int(points.size()) < count) {
                points.emplace_back(coordinate(family.span), coordinate(height));
                // Now and then a horizontal edge, sometimes of no length.
                if (random() % 4 == 0 && int(points.size()) < count)
                    points.emplace_back(random() % 3 == 0 ? points.back().x
                                                          : coordinate(family.span),
                                        points.back().y);
            }
            const uint32 seed = random();
            const std::string name = family.name;
            const BPoint moved(family.origin.x + 1, family.origin.y);
            const PixelRect narrower{family.clip.left + 1, family.clip.top, family.clip.right,
                                     family.clip.bottom};
            ExpectReferenceFill(points, family.origin, family.clip, kInk, nullptr, seed, name);
            ExpectReferenceFill(points, family.origin, family.clip, kInk, &cache, seed,
                                name + ", kept");
            ExpectReferenceFill(points, family.origin, family.clip, otherInk, &cache, seed,
                                name + ", replayed");
            ExpectReferenceFill(points, family.origin, family.clip, otherInk, &cache, seed,
                                name + ", replayed opaque", B_OP_COPY);
            ExpectReferenceFill(points, moved, family.clip, kInk, &cache, seed, name + ", moved");
            ExpectReferenceFill(points, family.origin, narrower, kInk, &cache, seed,
                                name + ", clipped");
        }
    }
}

TEST(RasterReference, BlendedSpansMatchTheChannelFormulaAtEveryLengthAndAlpha)
{
    // Spans of every length up to 19 pixels from every start column modulo 4, so that the groups
    // of pixels a span is cut into and its remainder all show.
    for (const uint8 alpha : {0, 1, 2, 127, 128, 129, 200, 254, 255}) {
        const rgb_color colour = {201, 7, 99, alpha};
        for (int32 length = 1; length <= 19; length++) {
            for (int32 start = 0; start < 4; start++) {
                const uint32 seed = uint32(alpha * 1000 + length * 10 + start);
                Canvas expected = Noise(seed);
                Canvas actual = Noise(seed);
                const int32 row = 3 + start;
                for (int32 x = start; x < start + length; x++) {
                    const rgb_color d = expected.At(x, row);
                    expected.Set(x, row,
                                 rgb_color{BlendChannel(colour.red, d.red, alpha),
                                           BlendChannel(colour.green, d.green, alpha),
                                           BlendChannel(colour.blue, d.blue, alpha), 255});
                }
                Painter painter(actual.surface());
                painter.SetDrawingMode(B_OP_ALPHA);
                painter.SetHighColor(colour);
                painter.FillRect(BRect(start, row, start + length - 1, row));
                for (int32 x = 0; x < kWidth; x++) {
                    const rgb_color a = actual.At(x, row), e = expected.At(x, row);
                    ASSERT_TRUE(a.red == e.red && a.green == e.green && a.blue == e.blue &&
                                a.alpha == e.alpha)
                        << "alpha " << int(alpha) << ", length " << length << ", start " << start
                        << ", pixel " << x;
                }
            }
        }
    }
}

TEST(RasterReference, OneToOneBitmapsMatchThePerPixelRulesInEveryMode)
{
    // A source of every alpha, the key colour now and then, drawn 1:1 over noise.
    Canvas source(37, 5);
    std::mt19937 random(77);
    for (int32 y = 0; y < 5; y++) {
        for (int32 x = 0; x < 37; x++) {
            const uint32 v = random();
            const uint8 alpha = x % 7 == 0 ? 0 : x % 7 == 1 ? 255 : uint8(v >> 24);
            source.Set(x, y,
                       x % 11 == 5 ? B_TRANSPARENT_COLOR
                                   : rgb_color{uint8(v), uint8(v >> 8), uint8(v >> 16), alpha});
        }
    }
    for (const drawing_mode mode : {B_OP_COPY, B_OP_ALPHA, B_OP_OVER, B_OP_ADD}) {
        Canvas expected = Noise(5);
        Canvas actual = Noise(5);
        for (int32 y = 0; y < 5; y++) {
            for (int32 x = 0; x < 37; x++) {
                const rgb_color s = source.At(x, y);
                const rgb_color d = expected.At(x + 3, y + 2);
                rgb_color result = {s.red, s.green, s.blue, 255};
                if (mode == B_OP_ALPHA)
                    result = rgb_color{BlendChannel(s.red, d.red, s.alpha),
                                       BlendChannel(s.green, d.green, s.alpha),
                                       BlendChannel(s.blue, d.blue, s.alpha), 255};
                else if (mode == B_OP_OVER && s == B_TRANSPARENT_COLOR)
                    result = d;
                expected.Set(x + 3, y + 2, result);
            }
        }
        Painter painter(actual.surface());
        painter.SetDrawingMode(mode);
        painter.DrawBitmap(source.surface(), BRect(0, 0, 36, 4), BRect(3, 2, 39, 6));
        for (int32 y = 0; y < kHeight; y++) {
            for (int32 x = 0; x < kWidth; x++) {
                const rgb_color a = actual.At(x, y), e = expected.At(x, y);
                ASSERT_TRUE(a.red == e.red && a.green == e.green && a.blue == e.blue &&
                            a.alpha == e.alpha)
                    << "mode " << int(mode) << ", pixel " << x << ", " << y;
            }
        }
    }
}

TEST(RasterReference, WholePixelBlendMatchesTheChannelFormulaEverywhere)
{
    // Every source value and alpha against every destination value; each channel of the pixel
    // carries a different pair, so a lane that leaks into its neighbour shows.
    for (uint32 alpha = 0; alpha < 256; alpha++) {
        for (uint32 src = 0; src < 256; src++) {
            for (uint32 dst = 0; dst < 256; dst++) {
                const uint32 s = src | (255 - src) << 8 | (src ^ 0x5a) << 16 | alpha << 24;
                const uint32 d = (255 - dst) | (dst ^ 0xa5) << 8 | dst << 16 | 7u << 24;
                const uint32 want =
                    BlendChannel(uint8(src), uint8(255 - dst), uint8(alpha)) |
                    uint32(BlendChannel(uint8(255 - src), uint8(dst ^ 0xa5), uint8(alpha))) << 8 |
                    uint32(BlendChannel(uint8(src ^ 0x5a), uint8(dst), uint8(alpha))) << 16 |
                    0xFF000000u;
                const uint32 got = BlendPixel(s, d, alpha);
                if (got != want)
                    FAIL() << "src " << src << " dst " << dst << " alpha " << alpha << ": want "
                           << std::hex << want << ", got " << got;
            }
        }
    }
}

} // namespace
} // namespace platform::test
