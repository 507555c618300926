/*
 * Keeps a polygon's vertices together with the rectangle that bounds them. Up to kInlinePoints
 * vertices sit in fInline and a longer list sits whole in fHeap; fCount alone decides which, and
 * Data() turns that into a pointer. Adding points ends in UpdateFrame, while MapTo builds the new
 * frame during its own pass, so Frame() is a plain read.
 */
#include <Polygon.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "support/HotPath.h"

BPolygon::BPolygon() = default;

PLATFORM_HOT BPolygon::BPolygon(const BPoint* points, int32 count)
{
    AddPoints(points, count);
}

BPolygon::BPolygon(const BPolygon& other) = default;

BPolygon::BPolygon(const BPolygon* other)
{
    if (other != NULL)
        *this = *other;
}

PLATFORM_HOT BPolygon::~BPolygon() = default;

PLATFORM_HOT BPolygon& BPolygon::operator=(const BPolygon& other) = default;

PLATFORM_HOT void BPolygon::AddPoints(const BPoint* points, int32 count)
{
    // The limit is tested by subtraction because fCount + count could overflow int32. Rejected
    // input leaves points and frame as they were.
    if (points == NULL || count <= 0 || count > INT32_MAX - fCount)
        return;
    const int32 total = fCount + count;
    if (total <= kInlinePoints) {
        std::copy(points, points + count, fInline + fCount);
    } else {
        // On the step past the inline limit the earlier points move over first, so that fHeap
        // holds the whole list and not just its tail.
        if (fCount <= kInlinePoints)
            fHeap.assign(fInline, fInline + fCount);
        fHeap.insert(fHeap.end(), points, points + count);
    }
    fCount = total;
    UpdateFrame();
}

PLATFORM_HOT int32 BPolygon::CountPoints() const
{
    return fCount;
}

PLATFORM_HOT BRect BPolygon::Frame() const
{
    return fFrame;
}

PLATFORM_HOT void BPolygon::MapTo(BRect source, BRect destination)
{
    const float sw = source.Width(), sh = source.Height();
    const float dw = destination.Width(), dh = destination.Height();
    BPoint* const begin = Data();
    // The frame grows with the moved points, as UpdateFrame would find it afterwards.
    BRect frame;
    for (BPoint *p = begin, *end = begin + fCount; p != end; p++) {
        // A source without width has no scale, so each x lands on the destination's left edge
        // instead of being divided by zero. Otherwise x = 15 in a source from 10 to 20, mapped
        // onto 100 to 140, becomes 100 + 5 * 40 / 10 = 120.
        p->x = sw == 0 ? destination.left : destination.left + (p->x - source.left) * dw / sw;
        p->y = sh == 0 ? destination.top : destination.top + (p->y - source.top) * dh / sh;
        // The first moved point seeds the frame, which keeps the edges of a default BRect out of
        // the min and max.
        if (p == begin) {
            frame = BRect(*p, *p);
            continue;
        }
        frame.left = std::min(frame.left, p->x);
        frame.top = std::min(frame.top, p->y);
        frame.right = std::max(frame.right, p->x);
        frame.bottom = std::max(frame.bottom, p->y);
    }
    fFrame = fCount == 0 ? BRect() : frame;
}

void BPolygon::PrintToStream() const
{
    std::printf("BPolygon(%d points):", CountPoints());
    for (const BPoint* p = Data(); p != Data() + fCount; p++)
        std::printf(" (%.1f, %.1f)", p->x, p->y);
    std::printf("\n");
}

PLATFORM_HOT const BPoint* BPolygon::Points() const
{
    return fCount == 0 ? NULL : Data();
}

PLATFORM_HOT BPoint* BPolygon::Data()
{
    return fCount <= kInlinePoints ? fInline : fHeap.data();
}

PLATFORM_HOT const BPoint* BPolygon::Data() const
{
    return fCount <= kInlinePoints ? fInline : fHeap.data();
}

PLATFORM_HOT void BPolygon::UpdateFrame()
{
    if (fCount == 0) {
        fFrame = BRect();
        return;
    }
    const BPoint* points = Data();
    BRect frame(points[0], points[0]);
    for (int32 i = 1; i < fCount; i++) {
        frame.left = std::min(frame.left, points[i].x);
        frame.top = std::min(frame.top, points[i].y);
        frame.right = std::max(frame.right, points[i].x);
        frame.bottom = std::max(frame.bottom, points[i].y);
    }
    fFrame = frame;
}
