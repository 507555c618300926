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
    BPolygon(const BPolygon* other);
    virtual ~BPolygon();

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
    // Outlines of up to kInlinePoints points live in the object itself, so that making and
    // copying small polygons, as drawing code does for every frame, never touches the heap.
    static constexpr int32 kInlinePoints = 8;

    BPoint* Data();
    const BPoint* Data() const;
    void UpdateFrame();

    BPoint fInline[kInlinePoints];
    std::vector<BPoint> fHeap; // holds the points when there are more than kInlinePoints
    int32 fCount = 0;
    BRect fFrame;
};
