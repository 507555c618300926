/*
 * Checks polygon geometry, rectangle sizes and the colour functions against values worked out by
 * hand or by a plain reference. The polygon tests build a BPolygon, map or assign it, then compare
 * both its points and its frame, since the frame has to follow each change to the points. The
 * widest of them runs listed and pseudo-random cases through BPolygon::MapTo and through
 * PlainMapTo and compares the results by their bits. The remaining tests are tables of inputs with
 * their expected results.
 */
#include <InterfaceDefs.h>
#include <Polygon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<BPoint> PointsOf(const BPolygon& polygon)
{
    const BPoint* p = polygon.Points();
    // A null pointer from Points() becomes an empty vector, so that case never reaches the pointer
    // arithmetic.
    return p == nullptr ? std::vector<BPoint>{} : std::vector<BPoint>(p, p + polygon.CountPoints());
}

const BPoint kTop[] = {{1, 0}, {6, 0}, {5, 1}, {2, 1}};

TEST(BPolygon, FrameIsTheSmallestRectangleHoldingEveryPoint)
{
    const BPolygon top(kTop, 4);
    EXPECT_EQ(top.CountPoints(), 4);
    EXPECT_EQ(top.Frame(), BRect(1, 0, 6, 1));
    // A polygon without usable points has an invalid frame, and a null array counts as no points
    // even when the count given is 3.
    EXPECT_FALSE(BPolygon().Frame().IsValid());
    EXPECT_FALSE(BPolygon(nullptr, 3).Frame().IsValid());
    EXPECT_EQ(BPolygon(kTop, -1).CountPoints(), 0);

    BPolygon grown(kTop, 2);
    // The first two points span (1, 0) to (6, 0). Adding (-3, 9) moves the left edge to -3 and the
    // bottom to 9, while the top and right edges stay.
    const BPoint more[] = {{-3, 9}};
    grown.AddPoints(more, 1);
    EXPECT_EQ(grown.Frame(), BRect(-3, 0, 6, 9));
    EXPECT_EQ(PointsOf(grown), (std::vector<BPoint>{{1, 0}, {6, 0}, {-3, 9}}));
}

TEST(BPolygon, ShiftingByTheFigurePitchIsAnExactTranslation)
{
    BPolygon top(kTop, 4);
    // Each step maps from the frame the last one left, so a rounding error or a stale frame would
    // carry forward. Three steps of 9 add 27 exactly: x = 1 becomes 28 and x = 6 becomes 33.
    for (int step = 0; step < 3; step++) {
        const BRect source = top.Frame();
        BRect target = source;
        target.OffsetBy(9, 0);
        top.MapTo(source, target);
    }
    EXPECT_EQ(PointsOf(top), (std::vector<BPoint>{{28, 0}, {33, 0}, {32, 1}, {29, 1}}));
    EXPECT_EQ(top.Frame(), BRect(28, 0, 33, 1));
}

TEST(BPolygon, MapToScalesAndCollapsesZeroWidthSources)
{
    const BPoint dots[] = {{3, 3}, {3, 4}, {4, 4}, {4, 3}};
    BPolygon dot(dots, 4);
    // Both rectangles are 7 by 14, so the scale is 1 and the dot only moves right by 18: x from 3
    // to 4 becomes 21 to 22.
    dot.MapTo(BRect(0, 0, 7, 14), BRect(18, 0, 25, 14));
    EXPECT_EQ(dot.Frame(), BRect(21, 3, 22, 4));

    BPolygon scaled(dots, 4);
    scaled.MapTo(BRect(3, 3, 4, 4), BRect(0, 0, 10, 20));
    EXPECT_EQ(scaled.Frame(), BRect(0, 0, 10, 20));

    // Both points share x = 5, so the source width is 0 and there is no scale to compute. Each x
    // becomes the destination's left edge, 7, while y still maps from 1 to 3 onto 10 to 12.
    const BPoint column[] = {{5, 1}, {5, 3}};
    BPolygon line(column, 2);
    line.MapTo(line.Frame(), BRect(7, 10, 9, 12));
    EXPECT_EQ(PointsOf(line), (std::vector<BPoint>{{7, 10}, {7, 12}}));
}

// MapTo's documented formula, one single-precision operation at a time, and the frame grown
// point by point with std::min and std::max.
std::pair<std::vector<BPoint>, BRect> PlainMapTo(std::vector<BPoint> points, BRect source,
                                                 BRect destination)
{
    const float sw = source.Width(), sh = source.Height();
    const float dw = destination.Width(), dh = destination.Height();
    BRect frame;
    for (size_t i = 0; i < points.size(); i++) {
        BPoint& p = points[i];
        // The product is taken before the quotient, and the order matters: dw / sw computed first
        // could round differently and fail the comparison by bits. The test for zero keeps a flat
        // source from dividing by zero.
        p.x = sw == 0 ? destination.left : destination.left + (p.x - source.left) * dw / sw;
        p.y = sh == 0 ? destination.top : destination.top + (p.y - source.top) * dh / sh;
        // The first point sets the frame by itself, as growing the default rectangle would mix its
        // edges into the result.
        if (i == 0) {
            frame = BRect(p, p);
            continue;
        }
        // The argument order is part of the expected result. When the comparison is false,
        // std::min and std::max return their first argument, so a later NaN leaves the edge alone,
        // a NaN in the first point stays, and of two zeros with different signs the earlier one is
        // kept.
        frame.left = std::min(frame.left, p.x);
        frame.top = std::min(frame.top, p.y);
        frame.right = std::max(frame.right, p.x);
        frame.bottom = std::max(frame.bottom, p.y);
    }
    return {points, frame};
}

// Compares bytes because == calls 0.0 and -0.0 equal and a NaN unequal to itself; this test needs
// the opposite in both cases.
template <typename T> bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(BPolygon, MapToGivesTheFormulasPointsAndFrameBitForBit)
{
    // Outlines and rectangles the clock uses, and random ones: fractions, scales whose quotients
    // round, zero, negative and huge sizes, signed zeros and NaN; more points than fit inline.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<BPoint> points;
        BRect source;
        BRect destination;
    };
    std::vector<Case> cases = {
        {"a segment a pitch on",
         {{1, 0}, {6, 0}, {5, 1}, {2, 1}},
         BRect(1, 0, 6, 1),
         BRect(10, 0, 15, 1)},
        {"the colon's dot into a separator",
         {{3, 3}, {3, 4}, {4, 4}, {4, 3}},
         BRect(0, 0, 7, 14),
         BRect(18, 0, 25, 14)},
        {"thirds", {{1, 1}, {2, 5}, {0.1f, 7}}, BRect(0, 0, 3, 3), BRect(0.5f, 1, 1.5f, 8)},
        {"zero width and height", {{5, 1}, {5, 3}}, BRect(5, 1, 5, 1), BRect(7, 10, 9, 12)},
        {"zero width only", {{5, 1}, {5, 3}, {5, 2}}, BRect(5, 1, 5, 3), BRect(7, 10, 9, 12)},
        {"a mirror", {{0, 0}, {4, 1}, {2, 9}}, BRect(0, 0, 4, 9), BRect(4, 9, 0, 0)},
        {"signed zeros",
         {{-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}, {0.0f, 0.0f}},
         BRect(0, 0, 1, 1),
         BRect(-0.0f, -0.0f, 1, 1)},
        {"a NaN point", {{1, 2}, {nan, 3}, {0, nan}, {4, 4}}, BRect(0, 0, 4, 4), BRect(1, 1, 9, 9)},
        {"a NaN rectangle", {{1, 2}, {3, 4}}, BRect(0, nan, 4, 4), BRect(nan, 1, 9, 9)},
        {"huge",
         {{3e38f, -3e38f}, {1e30f, 2}},
         BRect(-1, -1, 1e-30f, 3e38f),
         BRect(0, 0, 3e38f, 1)},
        {"one point", {{2.5f, 7.25f}}, BRect(1, 1, 2, 2), BRect(3, 3, 5, 9)},
    };
    // The seed is fixed, so a failing case comes back on the next run.
    std::mt19937 random(20270102);
    auto coordinate = [&] {
        // A value from -2 to 2 in steps of 0.001, scaled by a power of two from 2^-6 to 2^13,
        // which gives magnitudes up to 16384.
        return std::ldexp(float(int(random() % 4001) - 2000) / 1000.0f, int(random() % 20) - 6);
    };
    for (int i = 0; i < 400; i++) {
        Case c{"random", {}, {}, {}};
        const int count = 1 + int(random() % 12);
        for (int k = 0; k < count; k++)
            c.points.emplace_back(coordinate(), coordinate());
        // The edges are drawn independently, so right may lie left of left and bottom above top;
        // negative sizes are therefore part of the random cases.
        c.source = BRect(coordinate(), coordinate(), coordinate(), coordinate());
        c.destination = BRect(coordinate(), coordinate(), coordinate(), coordinate());
        if (i % 5 == 0) // a translation, as the clock's figures step from cell to cell
            c.destination = c.source.OffsetByCopy(coordinate(), coordinate());
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        BPolygon polygon(c.points.data(), int32(c.points.size()));
        polygon.MapTo(c.source, c.destination);
        const auto [points, frame] = PlainMapTo(c.points, c.source, c.destination);
        const std::vector<BPoint> mapped = PointsOf(polygon);
        ASSERT_EQ(mapped.size(), points.size()) << c.what;
        for (size_t k = 0; k < points.size(); k++) {
            EXPECT_TRUE(SameBits(mapped[k].x, points[k].x) && SameBits(mapped[k].y, points[k].y))
                << c.what << ", point " << k << ": " << mapped[k].x << ", " << mapped[k].y
                << " for " << points[k].x << ", " << points[k].y;
        }
        const BRect got = polygon.Frame();
        EXPECT_TRUE(SameBits(got.left, frame.left) && SameBits(got.top, frame.top) &&
                    SameBits(got.right, frame.right) && SameBits(got.bottom, frame.bottom))
            << c.what;
    }
    // Mapping no points must leave the frame invalid instead of turning it into the destination.
    BPolygon empty;
    empty.MapTo(BRect(0, 0, 1, 1), BRect(0, 0, 2, 2));
    EXPECT_FALSE(empty.Frame().IsValid());
}

TEST(BPolygon, AssignmentReplacesPointsAndFrame)
{
    BPolygon shifted(kTop, 4);
    // The polygon is moved first so that its frame differs from that of a fresh one; an assignment
    // that kept the old frame would show up below.
    shifted.MapTo(shifted.Frame(), shifted.Frame().OffsetByCopy(27, 0));
    const BPoint middle[] = {{1, 7}, {3, 6}, {4, 6}, {6, 7}, {4, 8}, {3, 8}};
    shifted = BPolygon(middle, 6);
    EXPECT_EQ(shifted.CountPoints(), 6);
    EXPECT_EQ(shifted.Frame(), BRect(1, 6, 6, 8));

    shifted = BPolygon(kTop, 4);
    EXPECT_EQ(PointsOf(shifted), PointsOf(BPolygon(kTop, 4)));
    EXPECT_EQ(shifted.Frame(), BRect(1, 0, 6, 1));

    const BPolygon copy(&shifted);
    EXPECT_EQ(PointsOf(copy), PointsOf(shifted));
}

TEST(BRect, WholePixelSizesRoundUpAndShortFormsStartAtTheOrigin)
{
    const struct {
        BRect rect;
        int32 width;
        int32 height;
    } cases[] = {
        {BRect(0, 0, 70, 15), 70, 15},
        {BRect(0.5f, 0, 10, 2.25f), 10, 3},
        {BRect(-3.5f, -1, -1, -0.5f), 3, 1},
        {BRect(), -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.IntegerWidth(), c.width) << c.rect.right;
        EXPECT_EQ(c.rect.IntegerHeight(), c.height) << c.rect.bottom;
    }
    // The one-argument form takes a side in pixels, so 8 gives a right edge of 7. The two-argument
    // form takes width and height as coordinate distances, so 70 gives a right edge of 70.
    EXPECT_EQ(BRect(8), BRect(0, 0, 7, 7)) << "a side of 8 pixels";
    EXPECT_EQ(BRect(70, 15), BRect(0, 0, 70, 15));
    EXPECT_EQ(BRect(1, 1, 9, 9).InsetBySelf(2, 1).OffsetBySelf(BPoint(1, 1)), BRect(4, 3, 8, 9));
    EXPECT_EQ(B_ORIGIN, BPoint(0, 0));
}

TEST(Colors, TintScalesEveryChannelAndKeepsAlpha)
{
    struct Case {
        rgb_color colour;
        float tint;
        rgb_color expected;
    };
    // Tints above 1 scale towards black by 2 - tint: 51 at 1.5 gives 25.5, rounded to 26. Tints
    // below 1 close the gap to 255: 55 at 0.5 gives 255 - 200 * 0.5 = 155. A tint of 3 would go
    // negative and stops at 0.
    const Case cases[] = {
        {{216, 216, 216, 255}, B_NO_TINT, {216, 216, 216, 255}},
        {{216, 100, 3, 7}, B_DARKEN_MAX_TINT, {0, 0, 0, 7}},
        {{216, 100, 3, 7}, B_LIGHTEN_MAX_TINT, {255, 255, 255, 7}},
        {{200, 100, 51, 0}, 1.5f, {100, 50, 26, 0}},
        {{55, 155, 255, 255}, 0.5f, {155, 205, 255, 255}},
        {{216, 216, 216, 255}, B_DARKEN_1_TINT, {184, 184, 184, 255}},
        {{10, 20, 30, 40}, 3.0f, {0, 0, 0, 40}},
    };
    for (const Case& c : cases) {
        const rgb_color result = tint_color(c.colour, c.tint);
        EXPECT_EQ(result, c.expected)
            << "tint " << c.tint << " gives " << int(result.red) << "," << int(result.green) << ","
            << int(result.blue) << "," << int(result.alpha);
    }
}

TEST(Colors, PaletteHoldsTheFixedColoursAllOpaque)
{
    EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(ui_color(B_MENU_BACKGROUND_COLOR), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(ui_color(B_DESKTOP_COLOR), (rgb_color{51, 102, 152, 255}));
    EXPECT_EQ(ui_color(B_WINDOW_TAB_COLOR), (rgb_color{255, 203, 0, 255}));
    for (int which = 1; which <= 101; which++)
        EXPECT_EQ(ui_color(static_cast<color_which>(which)).alpha, 255) << which;
}

} // namespace
