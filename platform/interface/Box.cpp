/*
 * Draws a border with an optional label set into its top edge, either text or a view. The two
 * kinds exclude each other, because setting one clears the other first. TopLine lowers the border
 * to half the label's height, and Draw paints the border before the text so that the text can
 * cover the line.
 */
#include <Box.h>

#include <cmath>

#include "interface/Look.h"

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fLabelView(NULL), fBorder(border)
{
}

BBox::~BBox() = default;

void BBox::SetBorder(border_style border)
{
    fBorder = border;
    Invalidate();
}

border_style BBox::Border() const
{
    return fBorder;
}

void BBox::SetLabel(const char* label)
{
    // The box owns its label view and deletes it here. The field is cleared before RemoveChild, so
    // code run during the removal cannot reach the old view through it.
    if (fLabelView != NULL) {
        BView* old = fLabelView;
        fLabelView = NULL;
        RemoveChild(old);
        delete old;
    }
    fLabel.SetTo(label);
    Invalidate();
}

status_t BBox::SetLabel(BView* viewLabel)
{
    // Must come before the clearing below, which would delete the very view being set.
    if (viewLabel == fLabelView)
        return B_OK;
    SetLabel(static_cast<const char*>(NULL));
    if (viewLabel == NULL)
        return B_OK;
    if (viewLabel->Parent() != NULL || viewLabel->Window() != NULL)
        return B_BAD_VALUE;
    viewLabel->MoveTo(kLabelLeft, 0);
    AddChild(viewLabel, ChildAt(0));
    fLabelView = viewLabel;
    Invalidate();
    return B_OK;
}

const char* BBox::Label() const
{
    return fLabel.Length() > 0 ? fLabel.String() : NULL;
}

BView* BBox::LabelView() const
{
    return fLabelView;
}

void BBox::AttachedToWindow()
{
    const rgb_color background = platform::look::BackgroundOf(this);
    SetViewColor(background);
    SetLowColor(background);
}

float BBox::TopLine() const
{
    // Rounded down to a whole pixel: a label view with a frame height of 15 puts the line at 7.
    if (fLabelView != NULL)
        return std::floor(fLabelView->Frame().Height() / 2);
    if (Label() != NULL) {
        font_height fh;
        GetFontHeight(&fh);
        return std::floor((fh.ascent + fh.descent) / 2);
    }
    return 0;
}

void BBox::Draw(BRect)
{
    const BRect bounds = Bounds();
    const BRect frame(bounds.left, TopLine(), bounds.right, bounds.bottom);
    const rgb_color saved = HighColor();
    const rgb_color panel = ViewColor();
    switch (fBorder) {
    case B_FANCY_BORDER:
        // Two outlines one pixel apart, dark then light, look like an etched groove. Where they
        // cross, the light one wins because it is drawn second.
        SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
        StrokeRect(BRect(frame.left, frame.top, frame.right - 1, frame.bottom - 1));
        SetHighColor(ui_color(B_SHINE_COLOR));
        StrokeRect(BRect(frame.left + 1, frame.top + 1, frame.right, frame.bottom));
        break;
    case B_PLAIN_BORDER:
        SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
        StrokeRect(frame);
        break;
    case B_NO_BORDER:
        break;
    }
    if (fLabelView == NULL && Label() != NULL) {
        font_height fh;
        GetFontHeight(&fh);
        const float width = StringWidth(Label());
        // Filling with the panel colour cuts a gap in the border, two pixels wider than the text
        // at either end.
        SetHighColor(panel);
        FillRect(BRect(kLabelLeft - 2, 0, kLabelLeft + width + 2, fh.ascent + fh.descent));
        platform::look::DrawLabel(this, Label(), BPoint(kLabelLeft, fh.ascent), true);
    }
    SetHighColor(saved);
}
