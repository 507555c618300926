/*
 * Draws a push button and sends its message on a completed click or on Space or Enter. The mouse
 * path runs through the tracking flag kept in BControl: MouseDown sets it, Draw shows it as a
 * pressed frame, and MouseUp acts only if it is set. The key path invokes at once and leaves
 * tracking alone.
 */
#include <Button.h>

#include <algorithm>
#include <cmath>

#include "interface/Look.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fDefault(false)
{
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool flag)
{
    fDefault = flag;
    Invalidate();
}

bool BButton::IsDefault() const
{
    return fDefault;
}

void BButton::Draw(BRect)
{
    namespace look = platform::look;
    const BRect bounds = Bounds();
    BRect face = bounds;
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
    const char* label = Label() != NULL ? Label() : "";
    const float x = std::floor((bounds.Width() + 1 - StringWidth(label)) / 2);
    // Centred on the full bounds rather than the shrunken face, so the label does not move when
    // the default flag changes.
    look::DrawLabel(this, label, BPoint(x, look::CentredBaseline(this, bounds)), IsEnabled());
}

void BButton::MouseDown(BPoint)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    Invalidate();
}

void BButton::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    // Cleared whether or not the click counts, so a release outside also ends the pressed look.
    SetTracking(false);
    Invalidate();
    if (Bounds().Contains(where) && IsEnabled())
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        Invoke();
        return;
    }
    // Other keys, and input of more than one byte, go on to the base class.
    BControl::KeyDown(bytes, numBytes);
}

void BButton::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    if (width != NULL)
        *width = std::ceil(std::max(StringWidth(Label() != NULL ? Label() : "") + 24, 60.0f));
    if (height != NULL)
        *height = std::ceil(fh.ascent + fh.descent + 10);
}
