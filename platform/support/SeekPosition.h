// The seek rule of the in-memory streams (BMallocIO, BMemoryIO).
#pragma once

#include <cstdio>

#include <SupportDefs.h>

namespace platform {

// The position that `offset` from `seekMode`'s base (SEEK_SET, SEEK_CUR at `current`, SEEK_END at
// `size`) gives, or B_BAD_VALUE for an unknown mode or a position before the start.
inline off_t SeekPosition(off_t current, off_t size, off_t offset, uint32 seekMode)
{
    off_t base;
    switch (seekMode) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = current;
        break;
    case SEEK_END:
        base = size;
        break;
    default:
        return B_BAD_VALUE;
    }
    if (offset < -base)
        return B_BAD_VALUE;
    return base + offset;
}

} // namespace platform
