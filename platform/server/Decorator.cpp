/*
 * Works out where a window's border, title tab and close box lie, and paints them. Nothing is
 * stored: each rectangle is computed afresh from the content frame, title and look, so Draw and a
 * hit test given the same values agree on the geometry. TabFrame is the base; CloseBoxFrame,
 * OuterFrame and Draw build on it. Coordinates are inclusive pixels, hence the many additions and
 * subtractions of 1.
 */
#include "server/Decorator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <InterfaceDefs.h>

#include "graphics/FontEngine.h"
#include "support/HotPath.h"

namespace platform {

namespace {

constexpr float kTabPadding = 6;

// The bold face of the views' default size.
constexpr GlyphStyle kTitleStyle{10, true};

// Measures with the style and the null handling that Draw uses, so the tab fits the title as it is
// painted.
float TitleWidth(const char* title)
{
    const char* text = title != NULL ? title : "";
    return FontEngine::Default().StringWidth(kTitleStyle, text,
                                             static_cast<int32>(std::strlen(text)));
}

} // namespace

PLATFORM_HOT bool Decorator::HasBorder(FrameLook look)
{
    return look != FrameLook::kNone;
}

PLATFORM_HOT bool Decorator::HasTab(FrameLook look)
{
    return look == FrameLook::kTab;
}

PLATFORM_HOT bool Decorator::HasCloseBox(FrameLook look, bool closable)
{
    return HasTab(look) && closable;
}

// For a content frame (100, 100)-(299, 199) the border runs along row 99, so the tab covers rows
// 79 to 98 and starts at column 99. A 50 pixel title wants 80, giving a right edge of 179; a long
// one stops at 99 + 201 = 300, the border's right edge.
BRect Decorator::TabFrame(BRect frame, const char* title, FrameLook look)
{
    if (!HasTab(look))
        return BRect();
    const float titleWidth = TitleWidth(title);
    // Room for the close box is counted even when the window has none.
    const float wanted = kTabPadding + kCloseBoxSize + kTabPadding + titleWidth + kTabPadding;
    const float width = std::min(wanted, frame.Width() + 2 * kBorder);
    const float left = frame.left - kBorder;
    const float bottom = frame.top - kBorder - 1;
    return BRect(left, bottom - kTabHeight + 1, left + std::ceil(width), bottom);
}

PLATFORM_HOT BRect Decorator::CloseBoxFrame(BRect frame, const char* title, FrameLook look,
                                            bool closable)
{
    if (!HasCloseBox(look, closable))
        return BRect();
    const BRect tab = TabFrame(frame, title, look);
    // With a tab from row 79 to 98, Height() is 19 and floor(3.5) puts the box at row 82, ending
    // at row 93.
    const float top = tab.top + std::floor((tab.Height() - kCloseBoxSize) / 2);
    return BRect(tab.left + kTabPadding, top, tab.left + kTabPadding + kCloseBoxSize - 1,
                 top + kCloseBoxSize - 1);
}

PLATFORM_HOT BRect Decorator::OuterFrame(BRect frame, const char* title, FrameLook look)
{
    if (!HasBorder(look))
        return frame;
    BRect outer = frame.InsetByCopy(-kBorder, -kBorder);
    // The union is a bounding box: beside a short tab it also takes in a strip where nothing is
    // painted.
    if (HasTab(look))
        outer = outer | TabFrame(frame, title, look);
    return outer;
}

PLATFORM_HOT void Decorator::Draw(Painter& painter, BRect frame, const char* title, FrameLook look,
                                  bool closable, bool active)
{
    if (!HasBorder(look))
        return;
    const rgb_color tabColour = ui_color(active ? B_WINDOW_TAB_COLOR : B_WINDOW_INACTIVE_TAB_COLOR);
    const rgb_color dark = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_4_TINT);
    painter.SetDrawingMode(B_OP_COPY);
    painter.SetHighColor(dark);
    painter.StrokeRect(frame.InsetByCopy(-kBorder, -kBorder));
    if (!HasTab(look))
        return;

    const BRect tab = TabFrame(frame, title, look);
    painter.SetHighColor(tabColour);
    painter.FillRect(tab);
    painter.SetHighColor(tint_color(tabColour, B_LIGHTEN_1_TINT));
    painter.StrokeLine(tab.LeftTop(), BPoint(tab.right, tab.top));
    painter.StrokeLine(tab.LeftTop(), BPoint(tab.left, tab.bottom));
    painter.SetHighColor(dark);
    painter.StrokeLine(BPoint(tab.right, tab.top), tab.RightBottom());

    float textLeft = tab.left + kTabPadding;
    if (HasCloseBox(look, closable)) {
        const BRect box = CloseBoxFrame(frame, title, look, closable);
        painter.SetHighColor(tint_color(tabColour, B_LIGHTEN_2_TINT));
        painter.FillRect(box);
        painter.SetHighColor(dark);
        painter.StrokeRect(box);
        textLeft = box.right + 1 + kTabPadding;
    }
    // Ascent 9 and descent 3 leave 8 of the tab's 20 rows, so the baseline lies 4 + 9 = 13 below
    // its top.
    const LineMetrics height = FontEngine::Default().Metrics(kTitleStyle);
    const float baseline = tab.top +
                           std::floor((tab.Height() + 1 - (height.ascent + height.descent)) / 2) +
                           height.ascent;
    // The title is cut at the tab's edge.
    const PixelRect oldClip = painter.Clip();
    // Intersecting keeps the title inside the caller's clip as well, and the inset spares the
    // tab's edge lines.
    painter.SetClip(oldClip.Intersect(CoveredPixels(tab.InsetByCopy(1, 1))));
    painter.SetHighColor(ui_color(active ? B_WINDOW_TEXT_COLOR : B_WINDOW_INACTIVE_TEXT_COLOR));
    const char* text = title != NULL ? title : "";
    FontEngine::Default().DrawString(painter, kTitleStyle, text,
                                     static_cast<int32>(std::strlen(text)),
                                     BPoint(textLeft, baseline), NULL);
    painter.SetClip(oldClip);
}

} // namespace platform
