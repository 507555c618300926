// Colours, colour spaces, drawing modes and patterns.
#pragma once

#include <SupportDefs.h>

// An 8 by 8 bit pattern; a set bit draws the high colour, a clear bit the low colour.
struct pattern {
    uint8 data[8];
};

inline bool operator==(const pattern& a, const pattern& b)
{
    for (int i = 0; i < 8; i++) {
        if (a.data[i] != b.data[i])
            return false;
    }
    return true;
}

inline bool operator!=(const pattern& a, const pattern& b)
{
    return !(a == b);
}

extern const pattern B_SOLID_HIGH;
extern const pattern B_MIXED_COLORS;
extern const pattern B_SOLID_LOW;

// Four bytes in memory order red, green, blue, alpha. The assignment is written out, as the API
// has it, so a colour is not trivially copyable: it is assigned or built, never memcpy'd into.
struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        red = r;
        green = g;
        blue = b;
        alpha = a;
        return *this;
    }
    bool operator==(const rgb_color& other) const
    {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
    bool operator!=(const rgb_color& other) const { return !(*this == other); }
    rgb_color& operator=(const rgb_color& other)
    {
        return set_to(other.red, other.green, other.blue, other.alpha);
    }
};
static_assert(sizeof(rgb_color) == 4);

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    rgb_color color = {red, green, blue, alpha};
    return color;
}

// A colour that means "nothing here": a view of this view colour is not erased before it draws,
// and B_OP_OVER skips bitmap pixels of exactly this value.
extern const rgb_color B_TRANSPARENT_COLOR;
extern const rgb_color B_TRANSPARENT_32_BIT;

enum color_space {
    B_NO_COLOR_SPACE = 0x0000,
    B_RGB32 = 0x0008,  // bytes B, G, R, A per pixel
    B_RGBA32 = 0x2008, // bytes B, G, R, A per pixel, alpha meaningful
    B_RGB24 = 0x0003,
    B_GRAY8 = 0x0002,
    B_CMAP8 = 0x0004,
};

enum drawing_mode {
    B_OP_COPY = 0,
    B_OP_OVER = 1,
    B_OP_ERASE = 2,
    B_OP_INVERT = 3,
    B_OP_ADD = 4,
    B_OP_SUBTRACT = 5,
    B_OP_BLEND = 6,
    B_OP_MIN = 7,
    B_OP_MAX = 8,
    B_OP_SELECT = 9,
    B_OP_ALPHA = 10,
};
