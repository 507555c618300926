/*
 * Draws one line of text as a list item. Update measures the font and keeps the baseline offset
 * that DrawItem adds to the frame's top, so it has to run before drawing and again after a font
 * change.
 */
#include <StringItem.h>

#include <cmath>

#include <Font.h>
#include <View.h>

#include "interface/Look.h"

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), fText(text), fBaselineOffset(0)
{
}

BStringItem::~BStringItem() = default;

void BStringItem::SetText(const char* text)
{
    fText.SetTo(text);
}

const char* BStringItem::Text() const
{
    return fText.String();
}

float BStringItem::BaselineOffset() const
{
    return fBaselineOffset;
}

void BStringItem::Update(BView* owner, const BFont* font)
{
    BListItem::Update(owner, font);
    font_height fh;
    font->GetHeight(&fh);
    // An ascent of 9.3 gives 10.3, rounded up to 11, which keeps the baseline on a whole pixel
    // row.
    fBaselineOffset = std::ceil(fh.ascent + 1);
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
    const rgb_color saved = owner->HighColor();
    // An unselected item is painted over its old background only when complete is set.
    if (IsSelected() || complete) {
        owner->SetHighColor(IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR)
                                         : ui_color(B_DOCUMENT_BACKGROUND_COLOR));
        owner->FillRect(frame);
    }
    // Disabled wins over selected, so such an item keeps dimmed text even on the selection
    // background.
    owner->SetHighColor(!IsEnabled()   ? platform::look::TextColor(false)
                        : IsSelected() ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR)
                                       : ui_color(B_DOCUMENT_TEXT_COLOR));
    owner->DrawString(fText.String(), BPoint(frame.left + 4, frame.top + fBaselineOffset));
    owner->SetHighColor(saved);
}
