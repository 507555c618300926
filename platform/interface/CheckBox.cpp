/*
 * Draws a small box with a label to its right and flips the value between on and off on a click,
 * Space or Enter. The value is changed before Invoke, because BControl::Invoke puts the current
 * value into the message. The whole view takes clicks, label included, since MouseUp tests against
 * the full bounds.
 */
#include <CheckBox.h>

#include <cmath>

#include "interface/Look.h"

namespace {

constexpr float kBoxSize = 12;
constexpr float kGap = 4;

} // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

// Centres the box vertically. A view 20 pixels high gives top = (20 - 12) / 2 = 4 and a frame of
// 1, 4, 12, 15, which is 12 pixels each way because both edges count.
BRect BCheckBox::IndicatorFrame() const
{
    const BRect bounds = Bounds();
    const float top = std::floor((bounds.Height() + 1 - kBoxSize) / 2);
    return BRect(1, top, kBoxSize, top + kBoxSize - 1);
}

void BCheckBox::Draw(BRect)
{
    namespace look = platform::look;
    const BRect box = IndicatorFrame();
    const bool enabled = IsEnabled();
    look::DrawSunkenFrame(this, box, enabled,
                          IsTracking()
                              ? tint_color(ui_color(B_CONTROL_BACKGROUND_COLOR), B_DARKEN_2_TINT)
                              : ui_color(B_CONTROL_BACKGROUND_COLOR));
    if (Value() == B_CONTROL_ON) {
        // A check mark of two strokes, two pixels thick.
        const rgb_color saved = HighColor();
        SetHighColor(enabled ? ui_color(B_CONTROL_HIGHLIGHT_COLOR)
                             : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT));
        // The second pass repeats the strokes one pixel lower. For a box at 1, 4, 12, 15 the first
        // pass runs from 4, 9 to 6, 11 and up to 10, 6.
        for (float d = 0; d < 2; d++) {
            StrokeLine(BPoint(box.left + 3, box.top + 5 + d),
                       BPoint(box.left + 5, box.top + 7 + d));
            StrokeLine(BPoint(box.left + 5, box.top + 7 + d),
                       BPoint(box.right - 2, box.top + 2 + d));
        }
        SetHighColor(saved);
    }
    const float x = box.right + kGap;
    const float baseline = look::CentredBaseline(this, Bounds());
    look::DrawLabel(this, Label(), BPoint(x, baseline), enabled);
    // Focus shows as a line under the label, so a check box without a label has no focus mark.
    if (IsFocus() && Label() != NULL) {
        const rgb_color saved = HighColor();
        SetHighColor(look::FocusColor());
        StrokeLine(BPoint(x, baseline + 2), BPoint(x + StringWidth(Label()), baseline + 2));
        SetHighColor(saved);
    }
}

void BCheckBox::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    Invalidate();
}

void BCheckBox::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    Invalidate();
    if (!Bounds().Contains(where) || !IsEnabled())
        return;
    // Any value other than B_CONTROL_ON counts as off and becomes on.
    SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
    Invoke();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
        Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    // A 40 wide label gives 12 + 4 + 40 + 2 = 58.
    if (width != NULL)
        *width = std::ceil(kBoxSize + kGap + StringWidth(Label() != NULL ? Label() : "") + 2);
    if (height != NULL)
        *height = std::ceil(std::max(kBoxSize, fh.ascent + fh.descent) + 2);
}
