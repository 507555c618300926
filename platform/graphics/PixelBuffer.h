// Pixels of 32 bits that own their memory, for pictures made outside any bitmap (the screen's
// snapshots).
#pragma once

#include <vector>

#include "graphics/Painter.h"

namespace platform {

class PixelBuffer {
public:
    // No pixels (an empty surface) for a side below 1.
    PixelBuffer(int32 width, int32 height)
    {
        if (width < 1 || height < 1)
            return;
        fPixels.resize(static_cast<size_t>(width) * height);
        fSurface = Surface{reinterpret_cast<uint8*>(fPixels.data()), width * 4, width, height};
    }

    const Surface& Pixels() const { return fSurface; }

private:
    std::vector<uint32> fPixels;
    Surface fSurface;
};

} // namespace platform
