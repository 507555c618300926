/*
 * Works out where a window's border, tab and close box lie, and paints them. TabFrame is the base:
 * CloseBoxFrame and OuterFrame are derived from it, and Draw paints the same rectangles that
 * Display's hit test asks for, so what is seen and what can be pressed agree. Nothing is stored
 * between calls; each result follows from the frame, title, type and flags passed in, plus the
 * bold system font.
 */
#include "server/Decorator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Font.h>

#include "interface/FontEngine.h"
#include "support/HotPath.h"

namespace platform {

namespace {

constexpr float kTabPadding = 6;

BFont TitleFont()
{
    return *be_bold_font;
}

} // namespace

PLATFORM_HOT bool Decorator::HasBorder(window_type type)
{
    return type != B_NO_BORDER_WINDOW && type != B_UNTYPED_WINDOW;
}

PLATFORM_HOT bool Decorator::HasTab(window_type type)
{
    return type == B_TITLED_WINDOW || type == B_DOCUMENT_WINDOW || type == B_FLOATING_WINDOW;
}

PLATFORM_HOT bool Decorator::HasCloseBox(window_type type, uint32 flags)
{
    return HasTab(type) && (flags & B_NOT_CLOSABLE) == 0;
}

// For a frame of 100,100 to 339,219 and a title 30 wide, the wanted width is 6 + 12 + 6 + 30 + 6 =
// 60 and the tab is 99,79 to 159,98, directly above the border row at 99. The flags are not known
// here, so room for the close box is counted even when the window has none.
BRect Decorator::TabFrame(BRect frame, const char* title, window_type type)
{
    if (!HasTab(type))
        return BRect();
    const float titleWidth = TitleFont().StringWidth(title != NULL ? title : "");
    const float wanted = kTabPadding + kCloseBoxSize + kTabPadding + titleWidth + kTabPadding;
    // A long title stops at the border's right edge: in the example 239 + 2 = 241, and 99 + 241 =
    // 340.
    const float width = std::min(wanted, frame.Width() + 2 * kBorder);
    const float left = frame.left - kBorder;
    const float bottom = frame.top - kBorder - 1;
    return BRect(left, bottom - kTabHeight + 1, left + std::ceil(width), bottom);
}

PLATFORM_HOT BRect Decorator::CloseBoxFrame(BRect frame, const char* title, window_type type,
                                            uint32 flags)
{
    if (!HasCloseBox(type, flags))
        return BRect();
    const BRect tab = TabFrame(frame, title, type);
    // Rounded down to whole pixels: (19 - 12) / 2 = 3.5 becomes 3, so a tab top of 79 puts the box
    // at 82 to 93, which is 12 rows.
    const float top = tab.top + std::floor((tab.Height() - kCloseBoxSize) / 2);
    return BRect(tab.left + kTabPadding, top, tab.left + kTabPadding + kCloseBoxSize - 1,
                 top + kCloseBoxSize - 1);
}

PLATFORM_HOT BRect Decorator::OuterFrame(BRect frame, const char* title, window_type type)
{
    if (!HasBorder(type))
        return frame;
    BRect outer = frame.InsetByCopy(-kBorder, -kBorder);
    if (HasTab(type))
        outer = outer | TabFrame(frame, title, type);
    return outer;
}

// Changes the painter's mode and colour and leaves them changed; only the clip is put back.
PLATFORM_HOT void Decorator::Draw(Painter& painter, BRect frame, const char* title,
                                  window_type type, uint32 flags, bool active)
{
    if (!HasBorder(type))
        return;
    const rgb_color tabColour = ui_color(active ? B_WINDOW_TAB_COLOR : B_WINDOW_INACTIVE_TAB_COLOR);
    const rgb_color dark = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_4_TINT);
    painter.SetDrawingMode(B_OP_COPY);
    painter.SetHighColor(dark);
    painter.StrokeRect(frame.InsetByCopy(-kBorder, -kBorder));
    if (!HasTab(type))
        return;

    const BRect tab = TabFrame(frame, title, type);
    painter.SetHighColor(tabColour);
    painter.FillRect(tab);
    painter.SetHighColor(tint_color(tabColour, B_LIGHTEN_1_TINT));
    painter.StrokeLine(tab.LeftTop(), BPoint(tab.right, tab.top));
    painter.StrokeLine(tab.LeftTop(), BPoint(tab.left, tab.bottom));
    painter.SetHighColor(dark);
    painter.StrokeLine(BPoint(tab.right, tab.top), tab.RightBottom());

    float textLeft = tab.left + kTabPadding;
    if (HasCloseBox(type, flags)) {
        const BRect box = CloseBoxFrame(frame, title, type, flags);
        painter.SetHighColor(tint_color(tabColour, B_LIGHTEN_2_TINT));
        painter.FillRect(box);
        painter.SetHighColor(dark);
        painter.StrokeRect(box);
        textLeft = box.right + 1 + kTabPadding;
    }
    const BFont font = TitleFont();
    font_height height;
    font.GetHeight(&height);
    // Centres the text's height in the tab. With ascent 10 and descent 3, (20 - 13) / 2 is rounded
    // down to 3, and a tab top of 79 gives a baseline of 92.
    const float baseline = tab.top +
                           std::floor((tab.Height() + 1 - (height.ascent + height.descent)) / 2) +
                           height.ascent;
    // The title is cut at the tab's edge.
    const PixelRect oldClip = painter.Clip();
    // Intersected with the old clip so that drawing never spreads beyond what the caller allowed.
    // The inset of one pixel keeps the title off the tab's edge lines.
    painter.SetClip(oldClip.Intersect(CoveredPixels(tab.InsetByCopy(1, 1))));
    painter.SetHighColor(ui_color(active ? B_WINDOW_TEXT_COLOR : B_WINDOW_INACTIVE_TEXT_COLOR));
    const char* text = title != NULL ? title : "";
    FontEngine::Default().DrawString(painter, font, text, static_cast<int32>(std::strlen(text)),
                                     BPoint(textLeft, baseline), NULL);
    painter.SetClip(oldClip);
}

} // namespace platform
