/*
 * Draws a raised push button and turns a click, Space or Enter into an Invoke. A press only sets
 * the tracking flag; the release decides, and it fires only if the pointer is still inside and the
 * button still enabled, so dragging off cancels. SetDefault, press and release each invalidate the
 * view, and Draw reads the state afresh.
 */
#include "interface/AlertButton.h"

#include <algorithm>
#include <cmath>

#include "interface/Look.h"

namespace platform {

AlertButton::AlertButton(BRect frame, const char* name, const char* label, BMessage* message)
    : BControl(frame, name, label, message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM,
               B_WILL_DRAW | B_NAVIGABLE)
{
}

void AlertButton::SetDefault(bool isDefault)
{
    fDefault = isDefault;
    Invalidate();
}

void AlertButton::Draw(BRect)
{
    const BRect bounds = Bounds();
    BRect face = bounds;
    // The outline takes the outermost pixel and the face shrinks by one to fit inside it, so the
    // view keeps its size.
    if (fDefault) {
        const rgb_color saved = HighColor();
        SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_3_TINT));
        StrokeRect(bounds);
        SetHighColor(saved);
        face.InsetBy(1, 1);
    }
    look::DrawRaisedFrame(this, face, IsEnabled(), IsTracking());
    if (IsFocus())
        look::DrawFocusRing(this, face.InsetByCopy(2, 2));
    const char* label = Label() != nullptr ? Label() : "";
    // Width() is one less than the pixel count, hence the + 1: 100 pixels and a 40 wide label give
    // x = 30.
    const float x = std::floor((bounds.Width() + 1 - StringWidth(label)) / 2);
    look::DrawLabel(this, label, BPoint(x, look::CentredBaseline(this, bounds)), IsEnabled());
}

void AlertButton::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    Invalidate();
}

void AlertButton::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    Invalidate();
    if (Bounds().Contains(where) && IsEnabled())
        Invoke();
}

void AlertButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void AlertButton::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    // A 30 wide label gives 54 and is raised to the minimum of 60; a 50 wide one gives 74.
    if (width != nullptr)
        *width = std::ceil(std::max(StringWidth(Label() != nullptr ? Label() : "") + 24, 60.0f));
    if (height != nullptr)
        *height = std::ceil(fh.ascent + fh.descent + 10);
}

} // namespace platform
