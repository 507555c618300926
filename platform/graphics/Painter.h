// The software rasteriser behind every view: fills, lines and bitmap copies on 32-bit pixels.
//
// Conventions the clock relies on, pixel for pixel:
// - integer coordinates lie on pixel centres; a pixel is covered when its centre is;
// - a rectangle includes both edges: FillRect(0, 0, 70, 15) covers 71 by 16 pixels;
// - a filled polygon covers the pixels whose centre lies inside it or on its outline (vertices and
//   horizontal edges included), each exactly once, so an alpha fill blends no pixel twice;
// - a one-pixel line includes both end points (Bresenham on the rounded end points);
// - B_OP_COPY replaces, B_OP_ALPHA blends (src * a + dst * (255 - a) + 127) / 255 with a taken from
//   the drawing colour (fills, lines) or from each source pixel (bitmaps), B_OP_OVER draws only the
//   pattern's set bits (for bitmaps: skips B_TRANSPARENT_COLOR pixels); other modes act as copy;
// - every write leaves the destination opaque (alpha 255).
// Polygons of up to kInlinePoints points are filled without touching the heap.
#pragma once

#include <bit>

#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

namespace platform {

class PolygonSpanCache;

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// A borrowed view onto 32-bit pixels, bytes B, G, R, A; rows may be padded.
struct Surface {
    uint8* bits = NULL;
    int32 bytesPerRow = 0;
    int32 width = 0;
    int32 height = 0;
};

// Whole pixels, both edges included; empty when right < left or bottom < top.
struct PixelRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = -1;
    int32 bottom = -1;

    bool IsEmpty() const { return right < left || bottom < top; }
    PixelRect Intersect(const PixelRect& o) const
    {
        return PixelRect{left > o.left ? left : o.left, top > o.top ? top : o.top,
                         right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
    }
    // The smallest rectangle holding both; an empty side is ignored.
    PixelRect Union(const PixelRect& other) const;
    BRect ToRect() const;
    bool operator==(const PixelRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The pixels whose centres lie in `rect`, after adding `origin`.
PixelRect CoveredPixels(BRect rect, BPoint origin = BPoint(0, 0));

class Painter {
public:
    static constexpr int32 kInlinePoints = 32;

    explicit Painter(const Surface& surface) : fSurface(surface)
    {
        if (surface.bits == NULL || surface.width <= 0 || surface.height <= 0 ||
            surface.bytesPerRow < surface.width * 4) {
            fSurface = Surface{};
        }
        fClip = PixelRect{0, 0, fSurface.width - 1, fSurface.height - 1};
    }

    // Drawing is limited to `clip`, itself limited to the surface.
    void SetClip(const PixelRect& clip)
    {
        fClip = clip.Intersect(PixelRect{0, 0, fSurface.width - 1, fSurface.height - 1});
    }
    const PixelRect& Clip() const { return fClip; }
    // Added to every coordinate passed in (a view's offset in its surface).
    void SetOrigin(BPoint origin) { fOrigin = origin; }

    void SetHighColor(rgb_color color) { fHigh = color; }
    void SetLowColor(rgb_color color) { fLow = color; }
    void SetDrawingMode(drawing_mode mode) { fMode = mode; }
    // Polygon fills look their spans up here and keep them here; none by default.
    void SetSpanCache(PolygonSpanCache* cache) { fSpanCache = cache; }

    // Each returns the pixels it may have changed (already clipped; empty when none).
    PixelRect FillRect(BRect rect, const pattern& pat = B_SOLID_HIGH);
    PixelRect StrokeRect(BRect rect, const pattern& pat = B_SOLID_HIGH);
    PixelRect FillPolygon(const BPoint* points, int32 count, const pattern& pat = B_SOLID_HIGH);
    // The outline through the points; `closed` adds the edge from the last point to the first.
    PixelRect StrokePolygon(const BPoint* points, int32 count, bool closed,
                            const pattern& pat = B_SOLID_HIGH);
    PixelRect StrokeLine(BPoint from, BPoint to, const pattern& pat = B_SOLID_HIGH);
    // Copies `sourceRect` of `source` onto `destRect`: 1:1 when both cover as many pixels,
    // nearest neighbour otherwise. Source pixels outside `source` are not drawn.
    PixelRect DrawBitmap(const Surface& source, BRect sourceRect, BRect destRect);
    // Blends the high colour over the destination by an 8-bit coverage mask (anti-aliased text)
    // whose left-top lands on (x, y), before the origin is added. Mode and pattern play no part.
    PixelRect BlendCoverage(const uint8* coverage, int32 pitch, int32 width, int32 height, int32 x,
                            int32 y);

private:
    struct Line;

    // How spans put the pattern down in the current mode and colours, worked out once per call.
    struct Ink {
        enum Kind { kCopy, kBlend, kPattern } kind = kPattern;
        uint32 pixel = 0;  // kCopy: the pixel written
        uint64 addend = 0; // kBlend: colour * alpha + 127 per channel lane
        uint32 keep = 0;   // kBlend: 255 - alpha
        const pattern* pat = NULL;
    };

    Ink MakeInk(const pattern& pat) const;
    void FillSpan(int32 y, int32 x0, int32 x1, const Ink& ink);
    PixelRect DrawLine(const Line& line, bool includeLast, const Ink& ink);

    Surface fSurface;
    PixelRect fClip;
    BPoint fOrigin;
    rgb_color fHigh = {0, 0, 0, 255};
    rgb_color fLow = {255, 255, 255, 255};
    drawing_mode fMode = B_OP_COPY;
    PolygonSpanCache* fSpanCache = NULL;
};

// One channel of the alpha blend: (src * a + dst * (255 - a) + 127) / 255.
inline uint8 BlendChannel(uint8 src, uint8 dst, uint8 alpha)
{
    return static_cast<uint8>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

// The same blend on whole pixels (B, G, R, A bytes read as a little-endian uint32), the four
// channels at once in 16-bit lanes of a 64-bit word: no product or sum leaves its lane, since
// 255 * 255 + 127 < 65535. The result is opaque.
namespace pixel_lanes {

inline constexpr uint64 kMask = 0x00FF00FF00FF00FFull;

// B, R, G, A from the low lane up.
inline uint64 Spread(uint32 pixel)
{
    return (pixel | (static_cast<uint64>(pixel) << 24)) & kMask;
}
inline uint32 Gather(uint64 lanes)
{
    return static_cast<uint32>(lanes | (lanes >> 24));
}
// x / 255 in every lane, exact for every lane value below 65535.
inline uint64 DivideBy255(uint64 x)
{
    return ((x + 0x0001000100010001ull + ((x >> 8) & kMask)) >> 8) & kMask;
}

} // namespace pixel_lanes

// `src` over `dst` with `alpha`, as BlendChannel on each colour channel.
inline uint32 BlendPixel(uint32 src, uint32 dst, uint32 alpha)
{
    using namespace pixel_lanes;
    const uint64 sum = Spread(src) * alpha + Spread(dst) * (255 - alpha) + 0x007F007F007F007Full;
    return Gather(DivideBy255(sum)) | 0xFF000000u;
}

} // namespace platform
