/*
 * Draws shapes, lines and bitmaps with a Painter onto small canvases and checks the resulting
 * pixels, and for some calls the rectangle reported as changed. Many tests draw white at alpha 128
 * over black: a pixel touched once reads 128 and one touched twice reads 192, so double drawing
 * becomes visible. Others turn the canvas into text and compare it with a picture. The global new
 * and delete are replaced for the whole program, with a counter that one test switches on around a
 * single fill.
 */
#include "graphics/Painter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Canvas.h"

// Counts heap allocations while a test asks for it, to pin the allocation-free fill path.
// GCC, inlining these replacements, takes their malloc/free pairs for mismatched new/delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Atomic because operator new can be called from any thread in the program, not just the one
// running the test.
std::atomic<bool> gCountAllocations{false};
std::atomic<int> gAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (gCountAllocations)
        gAllocations++;
    // malloc(0) may return null, which would look like a failure here, while new must give a
    // usable pointer even for size 0. Asking for one byte avoids that.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // Callers of this form of new do not test for null, so failure has to be thrown.
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form needs replacing along with the plain one, so that memory from malloc above goes
// back through free whichever form the compiler calls.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace platform::test {
namespace {

// One outline and the character that stands for its pixels in the expected picture.
struct Shape {
    char symbol;
    std::vector<BPoint> points;
};

// The segment and colon-dot outlines of one 8 by 15 figure cell.
const std::vector<Shape> kCellShapes = {
    {'T', {{1, 0}, {6, 0}, {5, 1}, {2, 1}}},
    {'M', {{1, 7}, {3, 6}, {4, 6}, {6, 7}, {4, 8}, {3, 8}}},
    {'B', {{1, 14}, {2, 13}, {5, 13}, {6, 14}}},
    {'l', {{0, 1}, {1, 2}, {1, 5}, {0, 6}}},
    {'L', {{0, 8}, {1, 9}, {1, 12}, {0, 13}}},
    {'r', {{7, 1}, {7, 6}, {6, 5}, {6, 2}}},
    {'R', {{7, 8}, {7, 13}, {6, 12}, {6, 9}}},
    {'o', {{3, 3}, {3, 4}, {4, 4}, {4, 3}}},
    {'o', {{3, 10}, {3, 11}, {4, 11}, {4, 10}}},
};

TEST(Painter, SegmentShapesFillTheFigureCellPicture)
{
    // Each shape is filled alone; a pixel claimed by two shapes would show as '*'.
    std::string cell(8 * 15, '.');
    // A fresh canvas for each shape shows exactly which pixels that shape claims. On a shared
    // canvas, an overlap of white on white could not be seen.
    for (const Shape& shape : kCellShapes) {
        Canvas canvas(8, 15);
        Painter painter(canvas.surface());
        painter.SetHighColor(kWhite);
        painter.FillPolygon(shape.points.data(), static_cast<int32>(shape.points.size()));
        for (int32 y = 0; y < 15; y++) {
            for (int32 x = 0; x < 8; x++) {
                if (canvas.At(x, y) != kWhite)
                    continue;
                // The cell is a flat string of 15 rows of 8, so pixel (3, 6) is at index 6 * 8 + 3
                // = 51. A pixel that already has an owner turns into '*', which the expected
                // picture does not contain.
                char& c = cell[y * 8 + x];
                c = c == '.' ? shape.symbol : '*';
            }
        }
    }
    std::string text;
    for (int32 y = 0; y < 15; y++)
        text += cell.substr(y * 8, 8) + "\n";

    EXPECT_EQ(text, Picture({".TTTTTT.", //
                             "l.TTTT.r", //
                             "ll....rr", //
                             "ll.oo.rr", //
                             "ll.oo.rr", //
                             "ll....rr", //
                             "l..MM..r", //
                             ".MMMMMM.", //
                             "L..MM..R", //
                             "LL....RR", //
                             "LL.oo.RR", //
                             "LL.oo.RR", //
                             "LL....RR", //
                             "L.BBBB.R", //
                             ".BBBBBB."}));
}

TEST(Painter, FillRectCoversThePixelsWhoseCentresItContains)
{
    struct Case {
        BRect rect;
        PixelRect covered; // empty when nothing is drawn
    };
    // Pixel centres lie on whole coordinates and both edges count. From 0.5 to 2.5 the centres are
    // 1 and 2, and from 0.2 to 0.8 there are none, so nothing is drawn. Rectangles past the canvas
    // are cut to it, and inverted or NaN ones draw nothing.
    const Case cases[] = {
        {BRect(0, 0, 70, 15), {0, 0, 70, 15}},
        {BRect(2, 3, 2, 3), {2, 3, 2, 3}},
        {BRect(0.5f, 0.5f, 2.5f, 3.4f), {1, 1, 2, 3}},
        {BRect(-5, -5, 1, 1), {0, 0, 1, 1}},
        {BRect(3, 0, 2, 5), {}},
        {BRect(0.2f, 0, 0.8f, 5), {}},
        {BRect(NAN, 0, 5, 5), {}},
    };
    for (const Case& c : cases) {
        Canvas canvas(80, 20);
        Painter painter(canvas.surface());
        painter.SetHighColor(kWhite);
        const PixelRect changed = painter.FillRect(c.rect);
        // Both edges of a PixelRect are included, hence the + 1: {1, 1, 2, 3} covers 2 * 3 = 6
        // pixels.
        const int32 expected = c.covered.IsEmpty() ? 0
                                                   : (c.covered.right - c.covered.left + 1) *
                                                         (c.covered.bottom - c.covered.top + 1);
        EXPECT_EQ(canvas.Count([](rgb_color p) { return p == kWhite; }), expected)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
        EXPECT_EQ(changed.IsEmpty(), c.covered.IsEmpty());
        if (!c.covered.IsEmpty()) {
            EXPECT_EQ(changed, c.covered);
            // With the count right, white at two opposite corners shows that the pixels lie in the
            // expected place and not merely that there are enough of them.
            EXPECT_EQ(canvas.At(c.covered.left, c.covered.top), kWhite);
            EXPECT_EQ(canvas.At(c.covered.right, c.covered.bottom), kWhite);
        }
    }
}

TEST(Painter, StrokeRectDrawsTheOutlineOnce)
{
    Canvas canvas(6, 5);
    Painter painter(canvas.surface());
    painter.SetDrawingMode(B_OP_ALPHA);
    painter.SetHighColor(rgb_color{255, 255, 255, 128});
    painter.StrokeRect(BRect(1, 1, 4, 3));
    // A corner drawn by two sides would blend twice, reach 192 and appear as '?'.
    EXPECT_EQ(canvas.Text([](rgb_color p) { return p.red == 0     ? '.'
                                                   : p.red == 128 ? '#'
                                                                  : '?'; }),
              Picture({"......", ".####.", ".#..#.", ".####.", "......"}));
}

TEST(Painter, LinesIncludeBothEndsAndDrawEachPixelOnce)
{
    struct Case {
        BPoint from, to;
        int32 pixels;
    };
    // A line has one pixel for each step along its longer axis, plus one, after its ends are
    // rounded. From (0.6, 0.4) to (4.4, 0.6) the ends become (1, 0) and (4, 1), which gives 4
    // pixels. Horizontal and corner-to-corner lines are listed in both directions.
    const Case cases[] = {
        {{1, 1}, {8, 1}, 8},  {{8, 1}, {1, 1}, 8},  {{2, 0}, {2, 9}, 10},
        {{0, 0}, {9, 9}, 10}, {{9, 0}, {0, 9}, 10}, {{1, 2}, {8, 5}, 8},
        {{3, 9}, {5, 0}, 10}, {{4, 4}, {4, 4}, 1},  {{0.6f, 0.4f}, {4.4f, 0.6f}, 4},
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 10);
        Painter painter(canvas.surface());
        painter.SetDrawingMode(B_OP_ALPHA);
        painter.SetHighColor(rgb_color{255, 255, 255, 128});
        painter.StrokeLine(c.from, c.to);
        // Rounds an end point to the pixel expected to hold it, so that fractional ends can be
        // looked up too.
        const auto at = [&](BPoint p) {
            return canvas.At(static_cast<int32>(std::lround(p.x)),
                             static_cast<int32>(std::lround(p.y)));
        };
        EXPECT_EQ(at(c.from).red, 128) << c.from.x << "," << c.from.y;
        EXPECT_EQ(at(c.to).red, 128) << c.to.x << "," << c.to.y;
        EXPECT_EQ(canvas.Count([](rgb_color p) { return p.red == 128; }), c.pixels);
        EXPECT_EQ(canvas.Count([](rgb_color p) { return p.red != 128 && p.red != 0; }), 0);
    }
}

TEST(Painter, ShallowLineFollowsBresenham)
{
    Canvas canvas(7, 3);
    Painter painter(canvas.surface());
    painter.SetHighColor(kWhite);
    // The line rises one row for three columns, so each column takes the nearest row to x / 3:
    // columns 0 and 1 take row 0, columns 2 to 4 row 1, and columns 5 and 6 row 2.
    painter.StrokeLine(BPoint(0, 0), BPoint(6, 2));
    EXPECT_EQ(canvas.Text([](rgb_color p) { return p == kWhite ? '#' : '.'; }),
              Picture({"##.....", "..###..", ".....##"}));
}

TEST(Painter, AlphaFillBlendsTowardsTheColour)
{
    // Background at alpha 128, laid again and again over the same pixel, as the fade does.
    struct Case {
        uint8 colour;
        std::vector<uint8> steps;
    };
    // Each fill closes 128/255 of the remaining distance, rounded to the nearest value: from 128
    // towards 255 that is 128 + 127 * 128 / 255 = 191.7, so 192. Both sequences must reach their
    // end value and stay there, not stop one short.
    const Case cases[] = {
        {255, {128, 192, 224, 240, 248, 252, 254, 255, 255}},
        {0, {127, 63, 31, 15, 7, 3, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        Canvas canvas(1, 1, c.colour == 255 ? kBlack : kWhite);
        Painter painter(canvas.surface());
        painter.SetDrawingMode(B_OP_ALPHA);
        painter.SetHighColor(rgb_color{c.colour, c.colour, c.colour, 128});
        // The canvas is not reset between steps; each fill blends onto the result of the one
        // before.
        for (uint8 expected : c.steps) {
            painter.FillRect(BRect(0, 0, 0, 0));
            const rgb_color p = canvas.At(0, 0);
            EXPECT_EQ(p, (rgb_color{expected, expected, expected, 255}));
        }
    }
}

TEST(Painter, AlphaExtremesAndCopyLeaveTheDestinationOpaque)
{
    struct Case {
        drawing_mode mode;
        rgb_color colour;
        rgb_color expected;
    };
    // The canvas starts with alpha 0 and each row expects 255, even the one whose source alpha of
    // 0 leaves the colour as it was. Copy and over ignore the source alpha and store the colour in
    // full.
    const Case cases[] = {
        {B_OP_ALPHA, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {B_OP_ALPHA, {200, 100, 50, 0}, {10, 20, 30, 255}},
        {B_OP_COPY, {200, 100, 50, 0}, {200, 100, 50, 255}},
        {B_OP_OVER, {200, 100, 50, 7}, {200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        Canvas canvas(2, 2, rgb_color{10, 20, 30, 0});
        Painter painter(canvas.surface());
        painter.SetDrawingMode(c.mode);
        painter.SetHighColor(c.colour);
        painter.FillRect(BRect(0, 0, 1, 1));
        EXPECT_EQ(canvas.At(1, 1), c.expected) << c.mode;
    }
}

TEST(Painter, AlphaPolygonFillBlendsEveryPixelOnce)
{
    // Shapes whose spans meet at vertices, on horizontal edges or cross themselves.
    const std::vector<std::vector<BPoint>> polygons = {
        {{1, 7}, {3, 6}, {4, 6}, {6, 7}, {4, 8}, {3, 8}},
        {{0, 0}, {9, 0}, {9, 9}, {5, 3}, {0, 9}},
        {{0, 0}, {9, 9}, {9, 0}, {0, 9}},
        {{2, 2}, {7, 2}, {7, 2}, {2, 7}},
        {{4, 4}},
        {{0, 5}, {9, 5}},
    };
    for (const auto& polygon : polygons) {
        Canvas canvas(10, 10);
        Painter painter(canvas.surface());
        painter.SetDrawingMode(B_OP_ALPHA);
        painter.SetHighColor(rgb_color{255, 255, 255, 128});
        painter.FillPolygon(polygon.data(), static_cast<int32>(polygon.size()));
        // Without this, a fill that drew nothing would pass the check for doubled pixels below.
        EXPECT_GT(canvas.Count([](rgb_color p) { return p.red == 128; }), 0);
        EXPECT_EQ(canvas.Count([](rgb_color p) { return p.red != 128 && p.red != 0; }), 0)
            << polygon.size() << " points";
        // Every vertex is part of the fill.
        for (const BPoint& p : polygon)
            EXPECT_EQ(canvas.At(int32(p.x), int32(p.y)).red, 128);
    }
}

TEST(Painter, SmallPolygonsFillWithoutHeapAllocation)
{
    // The outline has exactly kInlinePoints corners on a circle of radius 15 around (20, 20),
    // which fits the 40 by 40 canvas. It is built before counting starts, because growing the
    // vector allocates.
    std::vector<BPoint> circle;
    for (int i = 0; i < Painter::kInlinePoints; i++) {
        const double a = i * 2 * M_PI / Painter::kInlinePoints;
        circle.emplace_back(float(20 + 15 * std::cos(a)), float(20 + 15 * std::sin(a)));
    }
    Canvas canvas(40, 40);
    Painter painter(canvas.surface());
    painter.SetDrawingMode(B_OP_ALPHA);
    painter.SetHighColor(rgb_color{255, 255, 255, 128});
    gAllocations = 0;
    gCountAllocations = true;
    painter.FillPolygon(circle.data(), static_cast<int32>(circle.size()));
    // Counting stops before the first expectation, so that only the fill is measured and nothing
    // the test framework allocates is included.
    gCountAllocations = false;
    EXPECT_EQ(gAllocations.load(), 0);
    // Shows that the fill really took place, as a call that returned early would also allocate
    // nothing.
    EXPECT_EQ(canvas.At(20, 20).red, 128);
}

TEST(Painter, NothingIsDrawnOutsideTheClip)
{
    const PixelRect clip{2, 3, 6, 5};
    const std::vector<BPoint> triangle = {{-10, -10}, {30, 0}, {0, 30}};
    // Each call reaches beyond the clip except the last, whose outline runs along the clip's own
    // edge pixels and checks that these still count as inside. The line from -1e9 to 1e9 must
    // still land on row 4 although its ends are far outside the canvas.
    const std::function<void(Painter&)> draws[] = {
        [](Painter& p) { p.FillRect(BRect(-100, -100, 100, 100)); },
        [&](Painter& p) { p.FillPolygon(triangle.data(), 3); },
        [](Painter& p) { p.StrokeLine(BPoint(-1e9f, 4), BPoint(1e9f, 4)); },
        [](Painter& p) { p.StrokeLine(BPoint(0, 0), BPoint(9, 9)); },
        [](Painter& p) { p.StrokeRect(BRect(2, 3, 6, 5)); },
    };
    for (const auto& draw : draws) {
        Canvas canvas(10, 10);
        Painter painter(canvas.surface());
        painter.SetClip(clip);
        painter.SetHighColor(kWhite);
        draw(painter);
        int32 inside = 0;
        for (int32 y = 0; y < 10; y++) {
            for (int32 x = 0; x < 10; x++) {
                const bool in =
                    x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                if (canvas.At(x, y) == kWhite) {
                    EXPECT_TRUE(in) << x << "," << y;
                    inside++;
                }
            }
        }
        // A painter that drew nothing would satisfy the check inside the loop, so some white must
        // also be found.
        EXPECT_GT(inside, 0);
    }
}

TEST(Painter, OriginShiftsEveryCoordinate)
{
    Canvas canvas(10, 10);
    Painter painter(canvas.surface());
    painter.SetOrigin(BPoint(5, 3));
    painter.SetHighColor(kWhite);
    painter.FillRect(BRect(0, 0, 1, 0));
    // The rectangle (0, 0, 1, 0) moves by (5, 3) to the pixels (5, 3) and (6, 3); a count of 2
    // rules out a second copy at the unshifted place.
    EXPECT_EQ(canvas.Count([](rgb_color p) { return p == kWhite; }), 2);
    EXPECT_EQ(canvas.At(5, 3), kWhite);
    EXPECT_EQ(canvas.At(6, 3), kWhite);
}

TEST(Painter, PatternsChooseHighOrLowPerPixel)
{
    const rgb_color high = {250, 0, 0, 255}, low = {0, 0, 250, 255};
    struct Case {
        pattern pat;
        drawing_mode mode;
        const char* row0;
        const char* row1;
    };
    // Copy writes the low colour where the pattern selects it, while over leaves those pixels
    // untouched, so the same mixed pattern gives "HLHL" in one mode and "H.H." in the other. The
    // second row is offset by one pixel.
    const Case cases[] = {
        {B_SOLID_HIGH, B_OP_COPY, "HHHH", "HHHH"},
        {B_SOLID_LOW, B_OP_COPY, "LLLL", "LLLL"},
        {B_MIXED_COLORS, B_OP_COPY, "HLHL", "LHLH"},
        {B_MIXED_COLORS, B_OP_OVER, "H.H.", ".H.H"},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 2);
        Painter painter(canvas.surface());
        painter.SetHighColor(high);
        painter.SetLowColor(low);
        painter.SetDrawingMode(c.mode);
        painter.FillRect(BRect(0, 0, 3, 1), c.pat);
        EXPECT_EQ(canvas.Text([&](rgb_color p) { return p == high  ? 'H'
                                                        : p == low ? 'L'
                                                                   : '.'; }),
                  Picture({c.row0, c.row1}));
    }
}

// Holds a source with four distinct pixels, so that a picture shows which of them landed where.
// Draw paints onto a new black canvas each time, which keeps the calls within one test
// independent.
class PainterBitmap : public ::testing::Test {
protected:
    // A 2 by 2 source: red, green / blue, white-at-alpha-0.
    PainterBitmap() : source(2, 2)
    {
        source.Set(0, 0, {255, 0, 0, 255});
        source.Set(1, 0, {0, 255, 0, 255});
        source.Set(0, 1, {0, 0, 255, 255});
        source.Set(1, 1, {255, 255, 255, 0});
    }
    // The default clip is the whole 6 by 4 canvas, with both edges included. The result has a
    // letter for each source colour, '.' for untouched black and '?' for a colour that should not
    // occur.
    std::string Draw(drawing_mode mode, BRect src, BRect dst, PixelRect clip = {0, 0, 5, 3})
    {
        Canvas canvas(6, 4, {0, 0, 0, 255});
        Painter painter(canvas.surface());
        painter.SetClip(clip);
        painter.SetDrawingMode(mode);
        painter.DrawBitmap(source.surface(), src, dst);
        return canvas.Text([](rgb_color p) {
            if (p == rgb_color{255, 0, 0, 255})
                return 'r';
            if (p == rgb_color{0, 255, 0, 255})
                return 'g';
            if (p == rgb_color{0, 0, 255, 255})
                return 'b';
            // The white source pixel has alpha 0, so 'w' appears only if the copy stored it as
            // opaque.
            if (p == rgb_color{255, 255, 255, 255})
                return 'w';
            return p == rgb_color{0, 0, 0, 255} ? '.' : '?';
        });
    }
    Canvas source;
};

TEST_F(PainterBitmap, CopiesOneToOneAtTheDestination)
{
    EXPECT_EQ(Draw(B_OP_COPY, BRect(0, 0, 1, 1), BRect(3, 1, 4, 2)),
              Picture({"......", "...rg.", "...bw.", "......"}));
}

TEST_F(PainterBitmap, AlphaModeUsesEachSourcePixelsAlpha)
{
    // The white pixel has alpha 0 and leaves the black below it, so its place shows '.' where a
    // copy would show 'w'.
    EXPECT_EQ(Draw(B_OP_ALPHA, BRect(0, 0, 1, 1), BRect(0, 0, 1, 1)),
              Picture({"rg....", "b.....", "......", "......"}));
}

TEST_F(PainterBitmap, ScalesByNearestNeighbour)
{
    // Two source pixels spread over four in each direction, so each one fills a 2 by 2 block
    // without blended colours between them.
    EXPECT_EQ(Draw(B_OP_COPY, BRect(0, 0, 1, 1), BRect(0, 0, 3, 3)),
              Picture({"rrgg..", "rrgg..", "bbww..", "bbww.."}));
}

TEST_F(PainterBitmap, ClipsToTheClipAndTheSource)
{
    // The clip keeps only row 0 from column 1 on. Green must stay in column 1: clipping cuts the
    // picture and does not shift which source pixel is read.
    EXPECT_EQ(Draw(B_OP_COPY, BRect(0, 0, 1, 1), BRect(0, 0, 1, 1), PixelRect{1, 0, 5, 0}),
              Picture({".g....", "......", "......", "......"}));
    // A source rectangle reaching past the bitmap draws only what the bitmap holds.
    EXPECT_EQ(Draw(B_OP_COPY, BRect(1, 0, 3, 0), BRect(0, 0, 2, 0)),
              Picture({"g.....", "......", "......", "......"}));
}

// A copy onto pixels that already show the picture writes nothing and gives nothing back; one
// onto a few other pixels gives the rectangle of those alone (rows of 11 pixels: two groups of
// four and a tail of three).
TEST(PainterCopy, GivesThePixelsItChangedAlone)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32, int32>> spoiled; // in the source's coordinates
        PixelRect changed;                            // on the canvas
    };
    // The picture sits at (2, 1) on the canvas, so the spoiled source pixel (5, 1) is reported as
    // (7, 2). Several spoiled pixels give one rectangle around them: (1, 0) and (8, 2) become (3,
    // 1) to (10, 3).
    const Case cases[] = {
        {"nothing differs", {}, PixelRect{}},
        {"one pixel in a group of four", {{5, 1}}, PixelRect{7, 2, 7, 2}},
        {"one pixel in the tail", {{9, 0}}, PixelRect{11, 1, 11, 1}},
        {"pixels on two rows", {{1, 0}, {8, 2}}, PixelRect{3, 1, 10, 3}},
        {"a group's first and last", {{4, 2}, {7, 2}}, PixelRect{6, 3, 9, 3}},
    };
    Canvas source(11, 3);
    for (int32 y = 0; y < 3; y++) {
        for (int32 x = 0; x < 11; x++) {
            // Alpha is made opaque by a copy, so a see-through source pixel matches an opaque one.
            source.Set(x, y,
                       {static_cast<uint8>(20 * x), static_cast<uint8>(70 * y), 90,
                        static_cast<uint8>(x % 3 == 0 ? 0 : 255)});
        }
    }
    // The colour a copy is expected to leave on the canvas: the source pixel with its alpha raised
    // to 255.
    const auto opaque = [&](int32 x, int32 y) {
        rgb_color c = source.At(x, y);
        c.alpha = 255;
        return c;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(16, 5, {1, 2, 3, 255});
        for (int32 y = 0; y < 3; y++)
            for (int32 x = 0; x < 11; x++)
                canvas.Set(x + 2, y + 1, opaque(x, y));
        // This must follow the loop that lays the finished picture, or that loop would cover the
        // spoiled pixels. Their blue of 7 differs from the source's constant 90, so each of them
        // really needs rewriting.
        for (const auto& [x, y] : c.spoiled)
            canvas.Set(x + 2, y + 1, {7, 7, 7, 255});
        Painter painter(canvas.surface());
        painter.SetDrawingMode(B_OP_COPY);
        EXPECT_EQ(painter.DrawBitmap(source.surface(), BRect(0, 0, 10, 2), BRect(2, 1, 12, 3)),
                  c.changed);
        // The small rectangle alone could come from a copy that skipped too much, so the whole
        // picture is compared afterwards, spoiled pixels included.
        for (int32 y = 0; y < 3; y++)
            for (int32 x = 0; x < 11; x++)
                EXPECT_EQ(canvas.At(x + 2, y + 1), opaque(x, y)) << x << "," << y;
    }
}

} // namespace
} // namespace platform::test
