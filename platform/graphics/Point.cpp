#include <Point.h>

#include <Rect.h>

const BPoint B_ORIGIN(0, 0);

void BPoint::ConstrainTo(BRect rect)
{
    // A rectangle turned inside out holds only its left-top corner.
    const float right = rect.right < rect.left ? rect.left : rect.right;
    const float bottom = rect.bottom < rect.top ? rect.top : rect.bottom;
    x = x < rect.left ? rect.left : (right < x ? right : x);
    y = y < rect.top ? rect.top : (bottom < y ? bottom : y);
}
