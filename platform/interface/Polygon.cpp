#include <Polygon.h>

#include <algorithm>
#include <cstdio>

BPolygon::BPolygon() = default;

BPolygon::BPolygon(const BPoint* points, int32 count)
{
    AddPoints(points, count);
}

BPolygon::BPolygon(const BPolygon& other) = default;

BPolygon::BPolygon(const BPolygon* other)
{
    if (other != nullptr)
        *this = *other;
}

BPolygon::~BPolygon() = default;

BPolygon& BPolygon::operator=(const BPolygon& other) = default;

void BPolygon::AddPoints(const BPoint* points, int32 count)
{
    if (points == nullptr || count <= 0)
        return;
    fPoints.insert(fPoints.end(), points, points + count);
    UpdateFrame();
}

int32 BPolygon::CountPoints() const
{
    return static_cast<int32>(fPoints.size());
}

BRect BPolygon::Frame() const
{
    return fFrame;
}

void BPolygon::MapTo(BRect source, BRect destination)
{
    const float sw = source.Width(), sh = source.Height();
    const float dw = destination.Width(), dh = destination.Height();
    for (BPoint& p : fPoints) {
        p.x = sw == 0 ? destination.left : destination.left + (p.x - source.left) * dw / sw;
        p.y = sh == 0 ? destination.top : destination.top + (p.y - source.top) * dh / sh;
    }
    UpdateFrame();
}

void BPolygon::PrintToStream() const
{
    std::printf("BPolygon(%d points):", CountPoints());
    for (const BPoint& p : fPoints)
        std::printf(" (%.1f, %.1f)", p.x, p.y);
    std::printf("\n");
}

const BPoint* BPolygon::Points() const
{
    return fPoints.empty() ? nullptr : fPoints.data();
}

void BPolygon::UpdateFrame()
{
    if (fPoints.empty()) {
        fFrame = BRect();
        return;
    }
    BRect frame(fPoints[0], fPoints[0]);
    for (const BPoint& p : fPoints) {
        frame.left = std::min(frame.left, p.x);
        frame.top = std::min(frame.top, p.y);
        frame.right = std::max(frame.right, p.x);
        frame.bottom = std::max(frame.bottom, p.y);
    }
    fFrame = frame;
}
