#include <Polygon.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (points == NULL || count <= 0 || count > INT32_MAX - fCount)
        return;
    const int32 total = fCount + count;
    if (total <= kInlinePoints) {
        std::copy(points, points + count, fInline + fCount);
    } else {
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
    BPoint* const begin = fCount <= kInlinePoints ? fInline : fHeap.data();
    BPoint* const end = begin + fCount;
    if (fCount == 0) {
        fFrame = BRect();
        return;
    }
#if defined(__SSE2__)
    if (sw != 0 && sh != 0) {
        // x in the low lane and y in the next, each the same single-precision subtraction,
        // product, quotient and sum as below, so every point comes out bit for bit the same; the
        // frame grows point by point in the same order, with minss's and maxss's choice where a
        // comparison is false (equal values, NaN) being std::min's and std::max's.
        const __m128 from = _mm_setr_ps(source.left, source.top, 0, 0);
        const __m128 scale = _mm_setr_ps(dw, dh, 0, 0);
        const __m128 over = _mm_setr_ps(sw, sh, 1, 1);
        const __m128 to = _mm_setr_ps(destination.left, destination.top, 0, 0);
        auto map = [&](BPoint* p) {
            __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
            v = _mm_add_ps(to, _mm_div_ps(_mm_mul_ps(_mm_sub_ps(v, from), scale), over));
            _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
            return v;
        };
        __m128 low = map(begin);
        __m128 high = low;
        for (BPoint* p = begin + 1; p != end; p++) {
            const __m128 v = map(p);
            low = _mm_min_ps(v, low);
            high = _mm_max_ps(v, high);
        }
        alignas(16) float lows[4], highs[4];
        _mm_store_ps(lows, low);
        _mm_store_ps(highs, high);
        fFrame = BRect(lows[0], lows[1], highs[0], highs[1]);
        return;
    }
#endif
    // The frame grows with the moved points, as UpdateFrame would find it afterwards.
    BRect frame;
    for (BPoint* p = begin; p != end; p++) {
        p->x = sw == 0 ? destination.left : destination.left + (p->x - source.left) * dw / sw;
        p->y = sh == 0 ? destination.top : destination.top + (p->y - source.top) * dh / sh;
        if (p == begin) {
            frame = BRect(*p, *p);
            continue;
        }
        frame.left = std::min(frame.left, p->x);
        frame.top = std::min(frame.top, p->y);
        frame.right = std::max(frame.right, p->x);
        frame.bottom = std::max(frame.bottom, p->y);
    }
    fFrame = frame;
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
