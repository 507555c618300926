// The rendering module's constants: the seven segment shapes and the colon dots of the first
// figure cell (8 by 15 pixels, x 0-7, y 0-14), the figure patterns, and the clock's colours.
#pragma once

#include <GraphicsDefs.h>
#include <Point.h>

// The segments of one figure: one flag per segment, 0 = dark, anything else = lit.
struct Digit {
    uint8 top;
    uint8 middle;
    uint8 bottom;
    uint8 lTop;
    uint8 lBottom;
    uint8 rTop;
    uint8 rBottom;

    bool operator==(const Digit&) const = default;
};

// Outlines in drawing order. Filled with their outline included, no two share a pixel.
inline const BPoint Top[4] = {{1, 0}, {6, 0}, {5, 1}, {2, 1}};
inline const BPoint Middle[6] = {{1, 7}, {3, 6}, {4, 6}, {6, 7}, {4, 8}, {3, 8}};
inline const BPoint Bottom[4] = {{1, 14}, {2, 13}, {5, 13}, {6, 14}};
inline const BPoint LTop[4] = {{0, 1}, {1, 2}, {1, 5}, {0, 6}};
inline const BPoint LBottom[4] = {{0, 8}, {1, 9}, {1, 12}, {0, 13}};
inline const BPoint RTop[4] = {{7, 1}, {7, 6}, {6, 5}, {6, 2}};
inline const BPoint RBottom[4] = {{7, 8}, {7, 13}, {6, 12}, {6, 9}};
// The colon dots, 2 by 2 pixels each; the renderer maps them to the colon's place.
inline const BPoint DTop[4] = {{3, 3}, {3, 4}, {4, 4}, {4, 3}};
inline const BPoint DBottom[4] = {{3, 10}, {3, 11}, {4, 11}, {4, 10}};

//                          top mid bot lTop lBot rTop rBot
inline constexpr Digit Zero = {1, 0, 1, 1, 1, 1, 1};
inline constexpr Digit One = {0, 0, 0, 0, 0, 1, 1};
inline constexpr Digit Two = {1, 1, 1, 0, 1, 1, 0};
inline constexpr Digit Three = {1, 1, 1, 0, 0, 1, 1};
inline constexpr Digit Four = {0, 1, 0, 1, 0, 1, 1};
inline constexpr Digit Five = {1, 1, 1, 1, 0, 0, 1};
inline constexpr Digit Six = {1, 1, 1, 1, 1, 0, 1};
inline constexpr Digit Seven = {1, 0, 0, 1, 0, 1, 1};
inline constexpr Digit Eight = {1, 1, 1, 1, 1, 1, 1};
inline constexpr Digit Nine = {1, 1, 1, 1, 0, 1, 1};

// Default and fallback colours (red, green, blue, alpha).
inline constexpr rgb_color BeRed = {223, 0, 50, 0};
inline constexpr rgb_color BeWhite = {255, 255, 255, 0};
inline constexpr rgb_color BeBlack = {0, 0, 0, 0};

// The default background: the menu background darkened by one tint step, computed when the
// image is loaded.
extern const rgb_color DBBackground;

// Figure cells follow each other at this pitch, leaving one empty column between figures.
inline constexpr float kFigurePitch = 9;
// Skin glyphs are placed this far apart.
inline constexpr float kSkinGlyphPitch = 10;

// The view's right edge (its width minus one) with all eight places, and with hours and minutes
// only; the view is 16 pixels high. The date always uses the wide width.
inline constexpr float kPolygonWideRight = 70;
inline constexpr float kPolygonNarrowRight = 43;
inline constexpr float kSkinWideRight = 79;
inline constexpr float kSkinNarrowRight = 49;
inline constexpr float kViewBottom = 15;
// What showing the seconds (or the date) adds to a narrow view.
inline constexpr float kSecondsWidthPolygon = kPolygonWideRight - kPolygonNarrowRight; // 27
inline constexpr float kSecondsWidthSkin = kSkinWideRight - kSkinNarrowRight;          // 30
