/*
 * Pure helpers that turn pixels and text into the strings a terminal is sent. They share no state
 * and write nothing themselves; callers append the results to their own output. A pixel read by
 * PixelAt goes to Colour, which sends it through Palette256 unless true colour is on.
 */
#include "present/TerminalCodes.h"

#include <algorithm>
#include <cmath>

#include <Bitmap.h>

#include "support/HotPath.h"

namespace platform::present {

PLATFORM_HOT std::string Move(int32 row, int32 column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

int32 Palette256(uint32 rgb)
{
    const int32 r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    auto level = [](int32 v) {
        // The cut-offs are the midpoints between neighbouring kSteps values: 115 gives (115 - 35)
        // / 40 = 2, the step 135, and 255 gives 5.
        return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40;
    };
    const int32 cr = level(r), cg = level(g), cb = level(b);
    static constexpr int32 kSteps[] = {0, 95, 135, 175, 215, 255};
    const int32 cube = 16 + 36 * cr + 6 * cg + cb;
    const int32 cubeError = (r - kSteps[cr]) * (r - kSteps[cr]) +
                            (g - kSteps[cg]) * (g - kSteps[cg]) +
                            (b - kSteps[cb]) * (b - kSteps[cb]);
    const int32 mean = (r + g + b) / 3;
    const int32 grey = mean < 8 ? 0 : std::min<int32>(23, (mean - 8) / 10);
    const int32 greyValue = 8 + 10 * grey;
    const int32 greyError = (r - greyValue) * (r - greyValue) + (g - greyValue) * (g - greyValue) +
                            (b - greyValue) * (b - greyValue);
    // A tie goes to the cube. 0x808080 is 147 off at cube step 135 but exact at grey 12, so it
    // gives 244.
    return greyError < cubeError ? 232 + grey : cube;
}

PLATFORM_HOT std::string Colour(uint32 rgb, bool background, bool trueColour)
{
    const char* kind = background ? "48" : "38";
    if (!trueColour)
        return std::string("\x1b[") + kind + ";5;" + std::to_string(Palette256(rgb)) + "m";
    return std::string("\x1b[") + kind + ";2;" + std::to_string((rgb >> 16) & 0xff) + ";" +
           std::to_string((rgb >> 8) & 0xff) + ";" + std::to_string(rgb & 0xff) + "m";
}

PLATFORM_HOT std::string Fit(const std::string& text, int32 columns)
{
    std::string out;
    int32 count = 0;
    for (char c : text) {
        const bool continuation = (static_cast<unsigned char>(c) & 0xc0) == 0x80;
        // Tested on lead bytes only, so the last character that fits keeps its continuation bytes.
        // A dropped control character still uses up a column.
        if (!continuation && count++ >= columns)
            break;
        if (static_cast<unsigned char>(c) >= 0x20 || continuation)
            out += c;
    }
    return out;
}

int32 Width(const std::string& text)
{
    int32 count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

PLATFORM_HOT uint32 PixelAt(const BBitmap& bitmap, int32 x, int32 y)
{
    const BRect bounds = bitmap.Bounds();
    // BRect edges are inclusive: right and bottom are the last valid pixel.
    if (x < 0 || y < 0 || x > bounds.right || y > bounds.bottom)
        return 0;
    // Rows may be padded, hence BytesPerRow; B_RGB32 stores blue first.
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return (uint32(p[2]) << 16) | (uint32(p[1]) << 8) | p[0];
}

BPoint Centre(BRect r)
{
    return BPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2));
}

} // namespace platform::present
