/*
 * Turns the entries of an accessibility tree into lines of terminal text, with the escape
 * sequences for their look and the screen points that clicks on them stand for. DescribeWindows
 * walks the tree once, in order: an entry at depth 0 starts a window and may get a title line, a
 * deeper one gets a line of its own, and a colour picker adds rows of cells sampled from the
 * composed screen. Nothing is kept between calls. The targets leave here with row 0, since a line
 * has no place on the terminal yet.
 */
#include "present/TerminalText.h"

#include <algorithm>

#include "present/TerminalCodes.h"
#include "support/HotPath.h"

namespace platform::present {

namespace {

// A colour picker's cells fit in this many columns.
constexpr int32 kColourColumns = 48;

// A window's (or alert's) title line; its close box, when it has one, a click on "[close]".
TextLine TitleLine(const AccessibleEntry& e, const AccessibleEntry* next, int32 room)
{
    // Kept apart from the escape sequences added below, so that the close target's columns can be
    // counted from what is visible.
    const std::string label = Fit(e.label, room);
    TextLine line;
    line.text = "\x1b[1m" + label + "\x1b[0m";
    if (e.role == "alert" && !e.value.empty())
        line.text += ": " + Fit(e.value, room);
    // A close box counts only when it directly follows its window in the tree. DescribeWindows
    // gives that entry no line of its own, so this target is where it can be clicked.
    if (next != NULL && next->role == "close box") {
        const int32 at = Width(label) + 3;
        line.text += "  [close]";
        line.targets.push_back(TextTarget{0, at, at + 6, Centre(next->frame)});
    }
    return line;
}

// What an entry shows, without its indent and style.
std::string Body(const AccessibleEntry& e, const std::string& label, int32 room)
{
    if (e.role == "check box")
        return (e.checked ? "[x] " : "[ ] ") + label;
    if (e.role == "radio button")
        return (e.checked ? "(\xe2\x80\xa2) " : "( ) ") + label;
    // An unmarked item gets two spaces in place of the check mark and its space, so that the
    // labels of a menu line up.
    if (e.role == "menu item")
        return (e.checked ? "\xe2\x9c\x93 " : "  ") + label;
    if (e.role == "separator")
        return "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80";
    if (e.role == "button")
        return "[ " + label + " ]";
    if (e.role == "text field") {
        // The cursor is a reverse cell after the text of the focused field.
        return label + "[" + Fit(e.value, room) + (e.focused ? "\x1b[27m\x1b[7m \x1b[27m" : "") +
               "]";
    }
    if (e.role == "group")
        return "\x1b[4m" + label + "\x1b[24m";
    return label;
}

// Greyed items and separators: dim, which many terminals draw as normal text, and grey.
std::string Greyed(const TextStyle& look)
{
    return Colour(kGreyedText, false, look.trueColour) + "\x1b[2m";
}

TextLine EntryLine(const AccessibleEntry& e, const std::string& indent, const TextStyle& look)
{
    const int32 columns = look.columns;
    // Leaves 12 columns for what Body puts around the label: 80 columns and an indent of 2 give
    // 66. A very narrow terminal still gets a room of 1.
    const int32 room = std::max<int32>(1, columns - Width(indent) - 12);
    std::string style;
    if (!e.enabled || e.role == "separator")
        style += Greyed(look);
    if (e.focused)
        style += "\x1b[7m";
    // Replaces the style gathered so far, reverse video included: in a focused text field the
    // cursor cell from Body must be the part that stands out.
    if (e.role == "text field")
        style = e.enabled ? "" : Greyed(look);
    TextLine line;
    line.text = indent + style + Body(e, Fit(e.label, room), room) + "\x1b[0m";
    // Separators and plain text take no click. Other entries take one anywhere on the row, indent
    // included, and it lands at the middle of their frame.
    if (e.role != "separator" && e.role != "text") {
        line.targets.push_back(
            TextTarget{0, 1, columns, Centre(e.frame), e.role == "list" || e.role == "list item"});
    }
    // Added after the reset, so the value is not drawn in the entry's style.
    if (e.role == "colour picker")
        line.text += " " + e.value;
    return line;
}

// The picker's pixels, shrunk to fit, in half-block cells: each one a click there.
void AddColourCells(const AccessibleEntry& e, const std::string& indent, const BBitmap& composite,
                    const TextStyle& style, std::vector<TextLine>* lines)
{
    // The stride is the number of screen pixels a half cell stands for, rounded up so that the
    // picker fits. A picker 100 wide and 40 high gets a stride of (100 + 47) / 48 = 3, then 34
    // cells across and (40 + 5) / 6 = 7 rows.
    const BRect f = e.frame;
    const int32 w = f.IntegerWidth() + 1;
    const int32 h = f.IntegerHeight() + 1;
    const int32 stride = std::max<int32>(1, (w + kColourColumns - 1) / kColourColumns);
    // On a narrow terminal the cells past the right edge are left out; the stride stays as it is.
    const int32 cellsWide =
        std::min<int32>((w + stride - 1) / stride, style.columns - Width(indent) - 2);
    const int32 cellRows = std::max<int32>(1, (h + 2 * stride - 1) / (2 * stride));
    for (int32 r = 0; r < cellRows; r++) {
        TextLine cells;
        cells.text = indent + "  ";
        for (int32 c = 0; c < cellsWide; c++) {
            const int32 x = static_cast<int32>(f.left) + c * stride;
            const int32 yUp = static_cast<int32>(f.top) + r * 2 * stride;
            // The last row may reach below the picker. With a height of 38 and a stride of 3, row
            // 6 starts at offset 36 and its lower half would be 39, so it is held at 37.
            const int32 yLow = std::min<int32>(yUp + stride, static_cast<int32>(f.bottom));
            cells.text += Colour(PixelAt(composite, x, yUp), false, style.trueColour) +
                          Colour(PixelAt(composite, x, yLow), true, style.trueColour) +
                          "\xe2\x96\x80";
            // Columns count from 1 and two spaces follow the indent, hence the 3. A click anywhere
            // on the cell lands on its upper sample.
            const int32 column = Width(indent) + 3 + c;
            cells.targets.push_back(TextTarget{0, column, column, BPoint(x, yUp)});
        }
        cells.text += "\x1b[0m";
        lines->push_back(cells);
    }
}

} // namespace

PLATFORM_HOT TextPage DescribeWindows(const std::vector<AccessibleEntry>& tree,
                                      const BBitmap& composite, const TextStyle& style)
{
    TextPage page;
    bool skipping = false;
    for (size_t i = 0; i < tree.size(); i++) {
        const AccessibleEntry& e = tree[i];
        // The decision made here holds for the deeper entries up to the next one at depth 0. The
        // window order is noted even for a skipped tray.
        if (e.depth == 0) {
            skipping = style.skipTray && e.tray;
            page.windowOrder += e.role + ":" + e.label + "\n";
        }
        if (skipping || e.role == "close box")
            continue;
        // Depth 1 is not indented; depth 3 gets four spaces.
        const std::string indent(static_cast<size_t>(std::max<int32>(0, e.depth - 1)) * 2, ' ');
        if (e.depth == 0) {
            // The blank line goes between windows, so a skipped tray at the front leaves no gap at
            // the top.
            if (!page.lines.empty())
                page.lines.push_back(TextLine{});
            // A menu has no title to show: its name is only the program's handle on it.
            if (e.role != "menu") {
                const int32 room = std::max<int32>(1, style.columns - 12);
                page.lines.push_back(TitleLine(e, i + 1 < tree.size() ? &tree[i + 1] : NULL, room));
            }
            continue;
        }
        // Taken before the line is added, so it is that line's index. Were several entries
        // focused, the last would count.
        if (e.focused)
            page.focused = page.lines.size();
        page.lines.push_back(EntryLine(e, indent, style));
        if (e.role == "colour picker")
            AddColourCells(e, indent, composite, style, &page.lines);
    }
    return page;
}

} // namespace platform::present
