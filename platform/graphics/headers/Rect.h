// A rectangle in float pixel coordinates that includes both of its edges: (0, 0, 70, 15)
// covers 71 by 16 pixels. Width() and Height() are right - left and bottom - top.
//
// As in the API, InsetBy, OffsetBy and OffsetTo change the rectangle and return nothing; the
// ...Self forms return it, the ...Copy forms a changed copy.
#pragma once

#include <math.h>

#include <Point.h>

// Holds four edges and does all its arithmetic on them directly, without ever sorting or clamping
// them. A rectangle whose edges have crossed is therefore a normal value that means "empty", and
// IsValid tells it apart. The copying forms build on the Self and By forms, which end in the float
// versions of InsetBy and OffsetBy, so a change to those two reaches the whole family. Because the
// edges are included, the number of pixels across is Width() + 1.
class BRect {
public:
    float left;
    float top;
    float right;
    float bottom;

    // An invalid rectangle, as the API makes by default.
    BRect();
    BRect(const BRect& other);
    BRect(float left, float top, float right, float bottom);
    BRect(BPoint leftTop, BPoint rightBottom);
    // A square of `side` pixels at (0, 0): right and bottom are side - 1.
    BRect(float side);
    // (0, 0, width, height).
    BRect(float width, float height);

    BRect& operator=(const BRect& other);
    void Set(float left, float top, float right, float bottom);

    BPoint LeftTop() const;
    BPoint RightBottom() const;
    BPoint LeftBottom() const;
    BPoint RightTop() const;

    void SetLeftTop(const BPoint point);
    void SetRightBottom(const BPoint point);
    void SetLeftBottom(const BPoint point);
    void SetRightTop(const BPoint point);

    void InsetBy(BPoint inset);
    void InsetBy(float dx, float dy);
    void OffsetBy(BPoint delta);
    void OffsetBy(float dx, float dy);
    void OffsetTo(BPoint offset);
    void OffsetTo(float x, float y);

    BRect& InsetBySelf(BPoint inset);
    BRect& InsetBySelf(float dx, float dy);
    BRect InsetByCopy(BPoint inset) const;
    BRect InsetByCopy(float dx, float dy) const;
    BRect& OffsetBySelf(BPoint offset);
    BRect& OffsetBySelf(float dx, float dy);
    BRect OffsetByCopy(BPoint offset) const;
    BRect OffsetByCopy(float dx, float dy) const;
    BRect& OffsetToSelf(BPoint offset);
    BRect& OffsetToSelf(float x, float y);
    BRect OffsetToCopy(BPoint offset) const;
    BRect OffsetToCopy(float x, float y) const;

    bool operator==(BRect other) const;
    bool operator!=(BRect other) const;

    // Intersection (invalid when the two do not meet) and union (the smallest rectangle holding
    // both).
    BRect operator&(BRect other) const;
    BRect operator|(BRect other) const;

    bool IsValid() const;
    float Width() const;
    // The width and height rounded up to whole pixels.
    int32 IntegerWidth() const;
    float Height() const;
    int32 IntegerHeight() const;

    bool Intersects(BRect rect) const;
    bool Contains(BPoint point) const;
    bool Contains(BRect rect) const;
};

// Right and bottom lie one below left and top, so IsValid is false and Width() is -1. A rectangle
// with all edges 0 would instead cover one pixel.
inline BRect::BRect() : left(0), top(0), right(-1), bottom(-1) {}

inline BRect::BRect(const BRect& other)
    : left(other.left), top(other.top), right(other.right), bottom(other.bottom)
{
}

inline BRect::BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

inline BRect::BRect(BPoint leftTop, BPoint rightBottom)
    : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
{
}

// The side counts pixels: 16 gives (0, 0, 15, 15), whose Width() is 15.
inline BRect::BRect(float side) : left(0), top(0), right(side - 1), bottom(side - 1) {}

// Unlike the single-value form, nothing is subtracted: (70, 15) gives right 70 and bottom 15,
// which is 71 by 16 pixels.
inline BRect::BRect(float width, float height) : left(0), top(0), right(width), bottom(height) {}

inline BRect& BRect::operator=(const BRect& other)
{
    left = other.left;
    top = other.top;
    right = other.right;
    bottom = other.bottom;
    return *this;
}

inline void BRect::Set(float l, float t, float r, float b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

inline BPoint BRect::LeftTop() const
{
    return BPoint(left, top);
}

inline BPoint BRect::RightBottom() const
{
    return BPoint(right, bottom);
}

inline BPoint BRect::LeftBottom() const
{
    return BPoint(left, bottom);
}

inline BPoint BRect::RightTop() const
{
    return BPoint(right, top);
}

inline bool BRect::IsValid() const
{
    // Equal edges are valid, since they still cover one column or row of pixels.
    return left <= right && top <= bottom;
}

inline float BRect::Width() const
{
    return right - left;
}

inline int32 BRect::IntegerWidth() const
{
    // This rounds the distance between the edges, not the pixel count: edges 0 and 70 give 70, and
    // 0 and 70.2 give 71. A default rectangle gives -1.
    return static_cast<int32>(ceil(right - left));
}

inline float BRect::Height() const
{
    return bottom - top;
}

inline int32 BRect::IntegerHeight() const
{
    return static_cast<int32>(ceil(bottom - top));
}

// The corner setters move two edges and leave the other two, so they resize the rectangle rather
// than move it. A corner set past its opposite makes the rectangle invalid.
inline void BRect::SetLeftTop(const BPoint point)
{
    left = point.x;
    top = point.y;
}

inline void BRect::SetRightBottom(const BPoint point)
{
    right = point.x;
    bottom = point.y;
}

inline void BRect::SetLeftBottom(const BPoint point)
{
    left = point.x;
    bottom = point.y;
}

inline void BRect::SetRightTop(const BPoint point)
{
    right = point.x;
    top = point.y;
}

inline void BRect::InsetBy(BPoint inset)
{
    InsetBy(inset.x, inset.y);
}

inline void BRect::InsetBy(float dx, float dy)
{
    // Each edge moves inward, so the width shrinks by twice dx: (0, 0, 10, 10) inset by 2 becomes
    // (2, 2, 8, 8). Negative values grow the rectangle. An inset of more than half the size makes
    // the edges cross, here with 6 to (6, 6, 4, 4).
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
}

inline void BRect::OffsetBy(BPoint delta)
{
    OffsetBy(delta.x, delta.y);
}

inline void BRect::OffsetBy(float dx, float dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

inline void BRect::OffsetTo(BPoint offset)
{
    OffsetTo(offset.x, offset.y);
}

inline void BRect::OffsetTo(float x, float y)
{
    // Moving by the distance from the present left-top corner keeps the size. Both differences are
    // worked out before OffsetBy changes left and top.
    OffsetBy(x - left, y - top);
}

inline BRect& BRect::InsetBySelf(BPoint inset)
{
    // Returning the rectangle itself lets calls be chained, and each call in the chain changes the
    // same object.
    InsetBy(inset);
    return *this;
}

inline BRect& BRect::InsetBySelf(float dx, float dy)
{
    InsetBy(dx, dy);
    return *this;
}

inline BRect BRect::InsetByCopy(BPoint inset) const
{
    // The work is done on a copy, so this form can be used on a const rectangle.
    BRect copy(*this);
    copy.InsetBy(inset);
    return copy;
}

inline BRect BRect::InsetByCopy(float dx, float dy) const
{
    BRect copy(*this);
    copy.InsetBy(dx, dy);
    return copy;
}

inline BRect& BRect::OffsetBySelf(BPoint offset)
{
    OffsetBy(offset);
    return *this;
}

inline BRect& BRect::OffsetBySelf(float dx, float dy)
{
    OffsetBy(dx, dy);
    return *this;
}

inline BRect BRect::OffsetByCopy(BPoint offset) const
{
    BRect copy(*this);
    copy.OffsetBy(offset);
    return copy;
}

inline BRect BRect::OffsetByCopy(float dx, float dy) const
{
    BRect copy(*this);
    copy.OffsetBy(dx, dy);
    return copy;
}

inline BRect& BRect::OffsetToSelf(BPoint offset)
{
    OffsetTo(offset);
    return *this;
}

inline BRect& BRect::OffsetToSelf(float x, float y)
{
    OffsetTo(x, y);
    return *this;
}

inline BRect BRect::OffsetToCopy(BPoint offset) const
{
    BRect copy(*this);
    copy.OffsetTo(offset);
    return copy;
}

inline BRect BRect::OffsetToCopy(float x, float y) const
{
    BRect copy(*this);
    copy.OffsetTo(x, y);
    return copy;
}

inline bool BRect::operator==(BRect other) const
{
    // The floats are compared exactly, so edges that differ by a rounding error make two
    // rectangles unequal.
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
}

inline bool BRect::operator!=(BRect other) const
{
    return !(*this == other);
}

inline BRect BRect::operator&(BRect other) const
{
    // Takes the inner edge on each side. For (0, 0, 10, 10) and (20, 0, 30, 10) that gives (20, 0,
    // 10, 10), whose left lies beyond its right, so callers test IsValid to learn whether the two
    // meet.
    return BRect(left < other.left ? other.left : left, top < other.top ? other.top : top,
                 other.right < right ? other.right : right,
                 other.bottom < bottom ? other.bottom : bottom);
}

inline BRect BRect::operator|(BRect other) const
{
    // Takes the outer edge on each side without asking whether either rectangle is valid. A
    // default rectangle still counts with its corner at 0: joined with (10, 10, 20, 20) it gives
    // (0, 0, 20, 20), so a running union starts from its first real rectangle.
    return BRect(other.left < left ? other.left : left, other.top < top ? other.top : top,
                 right < other.right ? other.right : right,
                 bottom < other.bottom ? other.bottom : bottom);
}

inline bool BRect::Intersects(BRect rect) const
{
    // Sharing an edge is enough: (0, 0, 10, 10) and (10, 0, 20, 10) both cover column 10. An
    // invalid rectangle meets nothing.
    return IsValid() && rect.IsValid() &&
           !(rect.left > right || rect.right < left || rect.top > bottom || rect.bottom < top);
}

inline bool BRect::Contains(BPoint point) const
{
    // Points on the right and bottom edges are inside too.
    return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
}

inline bool BRect::Contains(BRect rect) const
{
    // Equal rectangles contain each other. Validity is not looked at, so the default (0, 0, -1,
    // -1) counts as inside (0, 0, 10, 10).
    return rect.left >= left && rect.right <= right && rect.top >= top && rect.bottom <= bottom;
}
