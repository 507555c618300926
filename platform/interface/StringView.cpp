/*
 * Shows one line of text, centred vertically and aligned left, right or centre. Changing the text
 * or the alignment only invalidates the view; Draw measures the string anew and works out its
 * position, so no layout has to be kept in step.
 */
#include <StringView.h>

#include <cmath>

#include "interface/Look.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text), fAlignment(B_ALIGN_LEFT)
{
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
    fText.SetTo(text);
    Invalidate();
}

const char* BStringView::Text() const
{
    return fText.String();
}

void BStringView::SetAlignment(alignment flag)
{
    fAlignment = flag;
    Invalidate();
}

alignment BStringView::Alignment() const
{
    return fAlignment;
}

void BStringView::AttachedToWindow()
{
    // View and low colour are set alike, so drawing that uses the low colour matches the
    // background.
    const rgb_color background = platform::look::BackgroundOf(this);
    SetViewColor(background);
    SetLowColor(background);
}

void BStringView::Draw(BRect)
{
    const BRect bounds = Bounds();
    const float width = StringWidth(fText.String());
    float x = 0;
    // In a width of 100, text 41 wide is centred at floor(59 / 2) = 29. Text wider than the view
    // gets a negative x when centred, so both its ends are cut.
    if (fAlignment == B_ALIGN_RIGHT)
        x = bounds.right - width;
    else if (fAlignment == B_ALIGN_CENTER)
        x = std::floor((bounds.Width() - width) / 2);
    DrawString(fText.String(), BPoint(x, platform::look::CentredBaseline(this, bounds)));
}

void BStringView::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    if (width != NULL)
        *width = std::ceil(StringWidth(fText.String()));
    if (height != NULL)
        *height = std::ceil(fh.ascent + fh.descent + fh.leading);
}
