// A small 32-bit pixel buffer for rasteriser tests, with pixel reads and a text rendering.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/Painter.h"

namespace platform::test {

// A width by height block of bytes, four to a pixel in the order blue, green, red, alpha, that a
// painter writes through the surface and a test reads back. Set and At agree on that order, so a
// colour survives the round trip. Text and Count both go through At, which keeps the byte layout
// in these two places.
class Canvas {
public:
    Canvas(int32 width, int32 height, rgb_color fill = {0, 0, 0, 255})
        : fWidth(width), fHeight(height), fPixels(static_cast<size_t>(width) * height * 4)
    {
        for (int32 y = 0; y < height; y++)
            for (int32 x = 0; x < width; x++)
                Set(x, y, fill);
    }

    // The surface points into fPixels, so it must not be used after the canvas is gone.
    Surface surface() { return Surface{fPixels.data(), fWidth * 4, fWidth, fHeight}; }
    int32 width() const { return fWidth; }
    int32 height() const { return fHeight; }

    rgb_color At(int32 x, int32 y) const
    {
        // Nothing checks the range: x must be 0 to width - 1 and y 0 to height - 1. On a canvas 8
        // wide, pixel (2, 1) starts at byte (1 * 8 + 2) * 4 = 40.
        const uint8* p = &fPixels[(static_cast<size_t>(y) * fWidth + x) * 4];
        return rgb_color{p[2], p[1], p[0], p[3]};
    }
    void Set(int32 x, int32 y, rgb_color c)
    {
        uint8* p = &fPixels[(static_cast<size_t>(y) * fWidth + x) * 4];
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = c.alpha;
    }

    // One character per pixel, rows separated by '\n'.
    std::string Text(const std::function<char(rgb_color)>& symbol) const
    {
        std::string text;
        for (int32 y = 0; y < fHeight; y++) {
            for (int32 x = 0; x < fWidth; x++)
                text += symbol(At(x, y));
            // The last row ends in a newline too, which is what Picture builds, so the two strings
            // can be compared directly.
            text += '\n';
        }
        return text;
    }

    int32 Count(const std::function<bool(rgb_color)>& predicate) const
    {
        int32 n = 0;
        for (int32 y = 0; y < fHeight; y++)
            for (int32 x = 0; x < fWidth; x++)
                n += predicate(At(x, y)) ? 1 : 0;
        return n;
    }

private:
    int32 fWidth;
    int32 fHeight;
    std::vector<uint8> fPixels;
};

// Rows joined with '\n', each row ending in one.
inline std::string Picture(std::initializer_list<const char*> rows)
{
    std::string text;
    for (const char* row : rows) {
        text += row;
        text += '\n';
    }
    return text;
}

inline constexpr rgb_color kBlack = {0, 0, 0, 255};
inline constexpr rgb_color kWhite = {255, 255, 255, 255};

} // namespace platform::test
