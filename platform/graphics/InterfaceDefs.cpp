/*
 * Supplies interface colours: ui_color looks a role up in a constant table, and tint_color
 * lightens or darkens a colour the caller passes in. Neither keeps state, so calls need no lock or
 * order.
 */
#include <InterfaceDefs.h>

#include <algorithm>
#include <cmath>

#include "support/HotPath.h"

namespace {

struct ColorEntry {
    color_which which;
    rgb_color color;
};

// The platform's palette: a calm grey family with a blue desktop and a yellow title tab.
constexpr ColorEntry kPalette[] = {
    {B_PANEL_BACKGROUND_COLOR, {216, 216, 216, 255}},
    {B_MENU_BACKGROUND_COLOR, {216, 216, 216, 255}},
    {B_WINDOW_TAB_COLOR, {255, 203, 0, 255}},
    {B_KEYBOARD_NAVIGATION_COLOR, {0, 0, 229, 255}},
    {B_DESKTOP_COLOR, {51, 102, 152, 255}},
    {B_MENU_SELECTION_BACKGROUND_COLOR, {168, 168, 168, 255}},
    {B_MENU_ITEM_TEXT_COLOR, {0, 0, 0, 255}},
    {B_MENU_SELECTED_ITEM_TEXT_COLOR, {0, 0, 0, 255}},
    {B_PANEL_TEXT_COLOR, {0, 0, 0, 255}},
    {B_DOCUMENT_BACKGROUND_COLOR, {255, 255, 255, 255}},
    {B_DOCUMENT_TEXT_COLOR, {0, 0, 0, 255}},
    {B_CONTROL_BACKGROUND_COLOR, {245, 245, 245, 255}},
    {B_CONTROL_TEXT_COLOR, {0, 0, 0, 255}},
    {B_CONTROL_BORDER_COLOR, {172, 172, 172, 255}},
    {B_CONTROL_HIGHLIGHT_COLOR, {102, 152, 203, 255}},
    {B_NAVIGATION_PULSE_COLOR, {0, 0, 229, 255}},
    {B_SHINE_COLOR, {255, 255, 255, 255}},
    {B_SHADOW_COLOR, {0, 0, 0, 255}},
    {B_TOOLTIP_BACKGROUND_COLOR, {255, 255, 208, 255}},
    {B_TOOLTIP_TEXT_COLOR, {0, 0, 0, 255}},
    {B_WINDOW_TEXT_COLOR, {0, 0, 0, 255}},
    {B_WINDOW_INACTIVE_TAB_COLOR, {232, 232, 232, 255}},
    {B_WINDOW_INACTIVE_TEXT_COLOR, {80, 80, 80, 255}},
    {B_SUCCESS_COLOR, {0, 153, 0, 255}},
    {B_FAILURE_COLOR, {204, 0, 0, 255}},
};

// Rounds to nearest, then clamps, because tints outside 0..2 leave the byte range: 200 at tint 3
// gives -200, stored as 0.
uint8 ToChannel(float value)
{
    return static_cast<uint8>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

// Scans the table in order; a constant with no entry gives opaque black.
PLATFORM_HOT rgb_color ui_color(color_which which)
{
    for (const ColorEntry& entry : kPalette) {
        if (entry.which == which)
            return entry.color;
    }
    return rgb_color{0, 0, 0, 255};
}

// Tint 0 gives white, 1 the colour itself and 2 black; alpha is kept. NaN returns early because it
// has no integer rounding.
rgb_color tint_color(rgb_color color, float tint)
{
    if (std::isnan(tint) || tint == 1.0f)
        return color;
    auto channel = [tint](uint8 c) {
        // Scales towards black: 216 at 1.2 is 172.8, so 173.
        if (tint > 1.0f)
            return ToChannel(c * (2.0f - tint));
        // Shrinks the distance to white: 216 at 0.5 is 255 - 19.5, so 236.
        return ToChannel(255.0f - (255.0f - c) * tint);
    };
    return rgb_color{channel(color.red), channel(color.green), channel(color.blue), color.alpha};
}
