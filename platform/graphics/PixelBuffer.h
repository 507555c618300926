// Pixels of 32 bits that own their memory, for pictures made outside any bitmap (the screen's
// snapshots).
#pragma once

#include <vector>

#include "graphics/Painter.h"

namespace platform {

class PixelBuffer {
public:
    PixelBuffer(int32 width, int32 height)
        : fPixels(static_cast<size_t>(width > 0 && height > 0 ? width : 0) *
                  (width > 0 && height > 0 ? height : 0))
    {
        if (!fPixels.empty())
            fSurface = Surface{reinterpret_cast<uint8*>(fPixels.data()), width * 4, width, height};
    }

    const Surface& Pixels() const { return fSurface; }

private:
    std::vector<uint32> fPixels;
    Surface fSurface;
};

} // namespace platform
