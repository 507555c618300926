/*
 * Keeps a row's size, selection and enabled state as plain values. The setters repaint nothing;
 * the list that holds the item does that.
 */
#include <ListItem.h>

#include <cmath>

#include <Font.h>
#include <View.h>

BListItem::BListItem(uint32 outlineLevel, bool)
    : fWidth(0), fHeight(0), fLevel(outlineLevel), fSelected(false), fEnabled(true)
{
}

BListItem::~BListItem() = default;

float BListItem::Height() const
{
    return fHeight;
}

float BListItem::Width() const
{
    return fWidth;
}

bool BListItem::IsSelected() const
{
    return fSelected;
}

void BListItem::Select()
{
    fSelected = true;
}

void BListItem::Deselect()
{
    fSelected = false;
}

void BListItem::SetEnabled(bool enabled)
{
    fEnabled = enabled;
}

bool BListItem::IsEnabled() const
{
    return fEnabled;
}

void BListItem::SetHeight(float height)
{
    fHeight = height;
}

void BListItem::SetWidth(float width)
{
    fWidth = width;
}

// Both pointers are used unchecked. The height is the font's line plus 3 pixels, rounded up:
// ascent 11, descent 3 and leading 0 give 17.
void BListItem::Update(BView* owner, const BFont* font)
{
    font_height fh;
    font->GetHeight(&fh);
    SetHeight(std::ceil(fh.ascent + fh.descent + fh.leading + 3));
    SetWidth(owner->Bounds().Width());
}

uint32 BListItem::OutlineLevel() const
{
    return fLevel;
}
