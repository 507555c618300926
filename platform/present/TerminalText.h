// The windows and menus of the screen as lines of terminal text, from the accessibility tree:
// a title line per window, a line per control or menu item, colour pickers as rows of colour
// cells. Each line knows where a click on it lands on the screen.
#pragma once

#include <string>
#include <vector>

#include <Point.h>

#include "interface/Accessibility.h"

class BBitmap;

namespace platform::present {

struct TextTarget {
    int32 row = 0;   // terminal row, 1-based (filled in when the line is shown)
    int32 first = 0; // first and last column, 1-based
    int32 last = 0;
    BPoint point;      // where a click lands on the screen
    bool list = false; // a list's line: the wheel there scrolls that list
};

struct TextLine {
    std::string text; // with its escape sequences
    std::vector<TextTarget> targets;
};

struct TextPage {
    std::vector<TextLine> lines;
    size_t focused = ~size_t(0); // the line of the focused entry
    std::string windowOrder;     // the windows' labels front to back
};

// The colour greyed items and separators are drawn in (with the dim attribute too).
inline constexpr uint32 kGreyedText = 0x808080;

struct TextStyle {
    int32 columns = 80;
    bool trueColour = true;
    bool skipTray = true; // the tray is shown as pixels, not as text
};

// Every window of `tree` (but the tray with style.skipTray); colour pickers take their
// colours from `composite` (the screen).
TextPage DescribeWindows(const std::vector<AccessibleEntry>& tree, const BBitmap& composite,
                         const TextStyle& style);

} // namespace platform::present
