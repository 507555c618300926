// A rectangle in float pixel coordinates that includes both of its edges: (0, 0, 70, 15)
// covers 71 by 16 pixels. Width() and Height() are right - left and bottom - top.
#pragma once

#include <algorithm>

#include <Point.h>

// Keeps four edges as given, without ordering or checking them, so a right below left is a legal
// value that IsValid reports as invalid. InsetBy, OffsetBy and OffsetTo change the rectangle and
// return it for chaining; the Copy forms do the same to a temporary and leave the original alone.
class BRect {
public:
    float left;
    float top;
    float right;
    float bottom;

    // An invalid rectangle, as the API makes by default.
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }

    void Set(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    BPoint LeftBottom() const { return BPoint(left, bottom); }
    BPoint RightTop() const { return BPoint(right, top); }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // The cast drops the fraction toward zero, and the result is still a distance: edges 0 and 70
    // give 70, though 71 pixels are covered.
    int32 IntegerWidth() const { return static_cast<int32>(right - left); }
    int32 IntegerHeight() const { return static_cast<int32>(bottom - top); }

    // Equal edges pass, since such a rectangle still covers one pixel column or row.
    bool IsValid() const { return left <= right && top <= bottom; }

    // Negative amounts grow the rectangle. Nothing stops the edges crossing: (0, 0, 4, 4) inset by
    // 3 becomes (3, 3, 1, 1), which is invalid.
    BRect& InsetBy(float dx, float dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    BRect& OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    BRect& OffsetBy(BPoint delta) { return OffsetBy(delta.x, delta.y); }
    BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    BRect& OffsetTo(BPoint where) { return OffsetTo(where.x, where.y); }
    BRect InsetByCopy(float dx, float dy) const { return BRect(*this).InsetBy(dx, dy); }
    BRect OffsetByCopy(float dx, float dy) const { return BRect(*this).OffsetBy(dx, dy); }
    BRect OffsetToCopy(float x, float y) const { return BRect(*this).OffsetTo(x, y); }

    bool Contains(BPoint p) const
    {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    bool Contains(BRect r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    bool Intersects(BRect r) const
    {
        // Without the validity tests, the default (0, 0, -1, -1) would count as meeting (-5, -5,
        // 5, 5). A shared edge counts as meeting.
        return IsValid() && r.IsValid() &&
               !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
    }

    // Intersection; invalid when the two do not meet.
    BRect operator&(BRect r) const
    {
        return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                     std::min(bottom, r.bottom));
    }
    // Union (the smallest rectangle holding both).
    BRect operator|(BRect r) const
    {
        // Validity is not checked: (5, 5, 9, 9) joined with a default rectangle gives (0, 0, 9,
        // 9).
        return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                     std::max(bottom, r.bottom));
    }
    bool operator==(const BRect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const BRect& r) const { return !(*this == r); }
};

// Defined here because Point.h only forward-declares BRect.
inline void BPoint::ConstrainTo(BRect rect)
{
    // std::clamp needs a low bound no greater than the high one; the max ensures that, sending x
    // to left when right is smaller.
    x = std::clamp(x, rect.left, std::max(rect.left, rect.right));
    y = std::clamp(y, rect.top, std::max(rect.top, rect.bottom));
}
