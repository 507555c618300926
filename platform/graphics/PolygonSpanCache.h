// The spans of recent polygon fills, so that drawing the same outline again replays them.
//
// Which pixels a fill covers depends only on the outline, the painter's origin and its clip; the
// colours and the mode only say what happens to those pixels. A clock draws the same few dozen
// small outlines in every frame, so each thread that fills polygons keeps the spans of the last
// ones for all its views (four ways in each of 64 sets, chosen by a hash of all that decides them)
// and a fill found here skips the edge walk.
#pragma once

#include <Point.h>

#include "graphics/Painter.h"

namespace platform {

class PolygonSpanCache {
public:
    static constexpr int32 kMaxPoints = 8;
    static constexpr int32 kMaxSpans = 12;

    struct Span {
        int32 y;
        int32 first;
        int32 last;
    };

    // Everything a fill's pixels depend on. Compared bit for bit (BPoint has no padding).
    struct Key {
        int32 count = 0;
        BPoint origin;
        PixelRect clip;
        BPoint points[kMaxPoints] = {};
    };

    struct Entry {
        Key key;
        PixelRect bounds;
        int32 spanCount = 0;
        Span spans[kMaxSpans];
    };

    // False for outlines this cache does not take (too many points).
    static bool MakeKey(const BPoint* points, int32 count, BPoint origin, const PixelRect& clip,
                        Key* key);

    // The entry for `key`, or NULL.
    const Entry* Find(const Key& key);
    // Keeps a fill's spans for `key`, in place of the oldest entry of its set.
    void Store(const Key& key, const PixelRect& bounds, const Span* spans, int32 spanCount);

private:
    static constexpr uint32 kSetBits = 6;
    static constexpr uint32 kSets = 1u << kSetBits;
    static constexpr uint32 kWays = 4;

    struct Set {
        uint32 tags[kWays] = {}; // the hash of each way's key, to skip comparing most of them
        uint8 used = 0;          // a bit per way
        uint8 next = 0;          // the way the next new fill takes, round the set
        Entry ways[kWays];
    };

    static uint64 Hash(const Key& key);
    static bool Same(const Key& a, const Key& b);

    Set fSets[kSets];
};

} // namespace platform
