/*
 * Implements a round button that, when turned on, turns off the other radio buttons beside it. A
 * press only starts tracking; a release inside the bounds, or Space or Enter, calls SetValue and
 * then Invoke. Draw works from the current value, tracking, enabled and focus state, so the mouse
 * handlers just change that state and invalidate.
 */
#include <RadioButton.h>

#include <algorithm>
#include <cmath>

#include "interface/Look.h"

namespace {

constexpr float kDotSize = 12;
constexpr float kGap = 4;

} // namespace

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::SetValue(int32 value)
{
    // Any value but B_CONTROL_OFF counts as on, so 7 is stored as B_CONTROL_ON.
    const int32 newValue = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
    BControl::SetValue(newValue);
    if (newValue != B_CONTROL_ON)
        return;
    // Siblings of the same parent (or, at the top of a window, of the window) are one group.
    BView* first = this;
    while (first->PreviousSibling() != NULL)
        first = first->PreviousSibling();
    for (BView* view = first; view != NULL; view = view->NextSibling()) {
        if (view == this)
            continue;
        // The qualified call reaches BControl directly, past any override of SetValue in the
        // sibling's class. Siblings of other types fail the cast and are left alone.
        if (BRadioButton* other = dynamic_cast<BRadioButton*>(view))
            other->BControl::SetValue(B_CONTROL_OFF);
    }
}

BRect BRadioButton::IndicatorFrame() const
{
    const BRect bounds = Bounds();
    // Centres the dot on whole pixels: a height of 19 covers 20 rows, so top is (20 - 12) / 2 = 4
    // and the dot takes rows 4 to 15.
    const float top = std::floor((bounds.Height() + 1 - kDotSize) / 2);
    return BRect(1, top, kDotSize, top + kDotSize - 1);
}

void BRadioButton::Draw(BRect)
{
    namespace look = platform::look;
    const BRect dot = IndicatorFrame();
    const bool enabled = IsEnabled();
    const BPoint centre((dot.left + dot.right) / 2, (dot.top + dot.bottom) / 2);
    const rgb_color saved = HighColor();
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    SetHighColor(tint_color(panel, enabled ? B_DARKEN_3_TINT : B_DARKEN_1_TINT));
    // The button is built from discs laid over each other with radii 6, 5 and, when on, 3. The
    // order matters, as each one covers the middle of the one before and leaves a rim.
    look::FillCircle(this, centre, kDotSize / 2);
    rgb_color inside = ui_color(B_CONTROL_BACKGROUND_COLOR);
    if (IsTracking())
        inside = tint_color(inside, B_DARKEN_2_TINT);
    else if (!enabled)
        inside = tint_color(inside, B_DARKEN_1_TINT);
    SetHighColor(inside);
    look::FillCircle(this, centre, kDotSize / 2 - 1);
    if (Value() == B_CONTROL_ON) {
        SetHighColor(enabled ? ui_color(B_CONTROL_HIGHLIGHT_COLOR)
                             : tint_color(panel, B_DARKEN_2_TINT));
        look::FillCircle(this, centre, kDotSize / 2 - 3);
    }
    SetHighColor(saved);
    const float x = dot.right + kGap;
    const float baseline = look::CentredBaseline(this, Bounds());
    look::DrawLabel(this, Label(), BPoint(x, baseline), enabled);
    if (IsFocus() && Label() != NULL) {
        SetHighColor(look::FocusColor());
        StrokeLine(BPoint(x, baseline + 2), BPoint(x + StringWidth(Label()), baseline + 2));
        SetHighColor(saved);
    }
}

void BRadioButton::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    Invalidate();
}

void BRadioButton::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    Invalidate();
    // Letting go outside cancels the click. A button already on is left alone, so clicking it
    // neither turns it off nor sends its message again.
    if (!Bounds().Contains(where) || !IsEnabled() || Value() == B_CONTROL_ON)
        return;
    SetValue(B_CONTROL_ON);
    Invoke();
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        if (Value() != B_CONTROL_ON) {
            SetValue(B_CONTROL_ON);
            Invoke();
        }
        // The key is used up even when the button was already on, so BControl does not see it.
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    // With a label 30.4 wide this is 12 + 4 + 30.4 + 2 = 48.4, rounded up to 49.
    if (width != NULL)
        *width = std::ceil(kDotSize + kGap + StringWidth(Label() != NULL ? Label() : "") + 2);
    if (height != NULL)
        *height = std::ceil(std::max(kDotSize, fh.ascent + fh.descent) + 2);
}
