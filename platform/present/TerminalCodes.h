// What the terminal presenter writes: cursor moves, colours (24-bit or the 256-colour palette)
// and text cut to a number of columns.
#pragma once

#include <string>

#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

class BBitmap;

namespace platform::present {

// "ESC [ row ; column H", both 1-based.
std::string Move(int32 row, int32 column);
// The foreground (or background) colour of a 0xRRGGBB pixel, exact or the nearest of the
// 256-colour palette.
std::string Colour(uint32 rgb, bool background, bool trueColour);
// The nearest entry of the 256-colour palette: the 6x6x6 cube or the grey ramp.
int32 Palette256(uint32 rgb);
// At most `columns` characters of UTF-8 text (continuation bytes do not count), without
// control characters.
std::string Fit(const std::string& text, int32 columns);
// The columns UTF-8 text takes (escape sequences count as their characters: keep them out).
int32 Width(const std::string& text);
// 0xRRGGBB of a B_RGB32 bitmap's pixel; 0 outside it.
uint32 PixelAt(const BBitmap& bitmap, int32 x, int32 y);
// The middle of a frame, on a whole pixel.
BPoint Centre(BRect r);

} // namespace platform::present
