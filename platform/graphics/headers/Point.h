// A point in float pixel coordinates; integer values lie on pixel centres, y grows downward.
//
// The copy constructor and assignment are written out, as the API has them, so a BPoint is not a
// literal type: tables of points are const, not constexpr.
#pragma once

#include <SupportDefs.h>

class BRect;

class BPoint {
public:
    float x;
    float y;

    BPoint();
    BPoint(float x, float y);
    BPoint(const BPoint& other);

    BPoint& operator=(const BPoint& other);
    void Set(float x, float y);

    // Moves the point into `rect` if it lies outside.
    void ConstrainTo(BRect rect);

    BPoint operator-() const;
    BPoint operator+(const BPoint& other) const;
    BPoint operator-(const BPoint& other) const;
    BPoint& operator+=(const BPoint& other);
    BPoint& operator-=(const BPoint& other);

    bool operator!=(const BPoint& other) const;
    bool operator==(const BPoint& other) const;
};

// (0, 0).
extern const BPoint B_ORIGIN;

inline BPoint::BPoint() : x(0.0f), y(0.0f) {}

inline BPoint::BPoint(float px, float py) : x(px), y(py) {}

inline BPoint::BPoint(const BPoint& other) : x(other.x), y(other.y) {}

inline BPoint& BPoint::operator=(const BPoint& other)
{
    x = other.x;
    y = other.y;
    return *this;
}

inline void BPoint::Set(float px, float py)
{
    x = px;
    y = py;
}

inline BPoint BPoint::operator-() const
{
    return BPoint(-x, -y);
}

inline BPoint BPoint::operator+(const BPoint& other) const
{
    return BPoint(x + other.x, y + other.y);
}

inline BPoint BPoint::operator-(const BPoint& other) const
{
    return BPoint(x - other.x, y - other.y);
}

inline BPoint& BPoint::operator+=(const BPoint& other)
{
    x += other.x;
    y += other.y;
    return *this;
}

inline BPoint& BPoint::operator-=(const BPoint& other)
{
    x -= other.x;
    y -= other.y;
    return *this;
}

inline bool BPoint::operator!=(const BPoint& other) const
{
    return x != other.x || y != other.y;
}

inline bool BPoint::operator==(const BPoint& other) const
{
    return x == other.x && y == other.y;
}
