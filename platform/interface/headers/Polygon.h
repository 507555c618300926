// An ordered list of points forming a closed outline, with its bounding rectangle.
#pragma once

#include <vector>

#include <Rect.h>

class BPolygon {
public:
    BPolygon();
    // A polygon of `count` points in the given order; a null array or a count below 1 gives an
    // empty polygon.
    BPolygon(const BPoint* points, int32 count);
    BPolygon(const BPolygon& other);
    explicit BPolygon(const BPolygon* other);
    ~BPolygon();

    // Replaces all points and the frame.
    BPolygon& operator=(const BPolygon& other);

    void AddPoints(const BPoint* points, int32 count);
    int32 CountPoints() const;
    // The smallest rectangle containing every point; invalid when the polygon is empty.
    BRect Frame() const;
    // Maps every point from `source` to `destination`:
    // x' = destination.left + (x - source.left) * destination.Width() / source.Width(), y likewise
    // with top and Height(). A source of zero width (height) maps every x (y) to the left (top).
    void MapTo(BRect source, BRect destination);
    void PrintToStream() const;

    // The points in order; null when empty.
    const BPoint* Points() const;

private:
    void UpdateFrame();

    std::vector<BPoint> fPoints;
    BRect fFrame;
};
