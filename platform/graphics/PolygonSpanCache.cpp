/*
 * Keeps finished polygon fills in a table of 64 sets with four ways each, so that an equal fill
 * can be replayed. A key built by MakeKey goes to Find, and after a miss the same key goes to
 * Store with the new spans. Both take the set from the hash's top six bits and the tag from its
 * low 32, so they must change together.
 */
#include "graphics/PolygonSpanCache.h"

#include <algorithm>
#include <cstring>

#include "support/HotPath.h"

namespace platform {

namespace {

// The bytes of a key that its point count puts to use.
size_t UsedBytes(const PolygonSpanCache::Key& key)
{
    // Slots past the count may hold leftovers, so they stay out of hashing and comparing. Three
    // points add 24 bytes to the offset.
    return offsetof(PolygonSpanCache::Key, points) +
           static_cast<size_t>(key.count) * sizeof(BPoint);
}

} // namespace

PLATFORM_HOT bool PolygonSpanCache::MakeKey(const BPoint* points, int32 count, BPoint origin,
                                            const PixelRect& clip, Key* key)
{
    if (count <= 0 || count > kMaxPoints)
        return false;
    key->count = count;
    key->origin = origin;
    key->clip = clip;
    std::copy(points, points + count, key->points);
    return true;
}

PLATFORM_HOT uint64 PolygonSpanCache::Hash(const Key& key)
{
    // A multiply per 64-bit word of the key; the product's high bits choose the set. The key's
    // last word may hold a point's x alone.
    const size_t bytes = UsedBytes(key);
    const uint8* data = reinterpret_cast<const uint8*>(&key);
    uint64 hash = 0;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64 word;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    }
    if (i < bytes) {
        uint32 word;
        std::memcpy(&word, data + i, 4);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    }
    return hash;
}

PLATFORM_HOT bool PolygonSpanCache::Same(const Key& a, const Key& b)
{
    // The counts must match first, as the byte length is taken from `a` alone.
    return a.count == b.count && std::memcmp(&a, &b, UsedBytes(a)) == 0;
}

PLATFORM_HOT const PolygonSpanCache::Entry* PolygonSpanCache::Find(const Key& key)
{
    const uint64 hash = Hash(key);
    Set& set = fSets[hash >> (64 - kSetBits)];
    const uint32 tag = static_cast<uint32>(hash);
    for (uint32 way = 0; way < kWays; way++) {
        // Different keys can share a tag, so a match still needs the full comparison.
        if ((set.used >> way & 1) != 0 && set.tags[way] == tag && Same(set.ways[way].key, key))
            return &set.ways[way];
    }
    return NULL;
}

PLATFORM_HOT void PolygonSpanCache::Store(const Key& key, const PixelRect& bounds,
                                          const Span* spans, int32 spanCount)
{
    if (spanCount < 0 || spanCount > kMaxSpans)
        return;
    const uint64 hash = Hash(key);
    Set& set = fSets[hash >> (64 - kSetBits)];
    const uint32 way = set.next;
    // Ways are taken in the order 0, 1, 2, 3, 0. Find does not change this order, so a hit does
    // not protect an entry from being replaced.
    set.next = static_cast<uint8>((way + 1) % kWays);
    Entry& entry = set.ways[way];
    entry.key = key;
    entry.bounds = bounds;
    entry.spanCount = spanCount;
    std::memcpy(entry.spans, spans, static_cast<size_t>(spanCount) * sizeof(Span));
    set.tags[way] = static_cast<uint32>(hash);
    set.used = static_cast<uint8>(set.used | 1u << way);
}

} // namespace platform
