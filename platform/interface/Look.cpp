/*
 * Draws the frames, focus ring, labels and round shapes that give controls a common look, with
 * colours taken from ui_color and tint_color. The functions keep no state of their own. Those that
 * set a high colour put the view's earlier one back before returning, so a caller can mix them
 * with its own drawing.
 */
#include "interface/Look.h"

#include <cmath>

#include <Font.h>
#include <View.h>

namespace platform::look {

rgb_color TextColor(bool enabled)
{
    const rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
    // Disabled text is a tint of the panel colour, not of the text colour, so it stands out less
    // from the panel.
    return enabled ? text : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
}

rgb_color FocusColor()
{
    return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

rgb_color BackgroundOf(const BView* view)
{
    if (view != NULL && view->Parent() != NULL) {
        const rgb_color colour = view->Parent()->ViewColor();
        // A transparent parent has no colour to give, so the panel colour is used; grandparents
        // are not searched.
        if (colour != B_TRANSPARENT_COLOR)
            return colour;
    }
    return ui_color(B_PANEL_BACKGROUND_COLOR);
}

void DrawSunkenFrame(BView* view, BRect frame, bool enabled, rgb_color fill)
{
    const rgb_color saved = view->HighColor();
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    const rgb_color shadow = tint_color(panel, enabled ? B_DARKEN_3_TINT : B_DARKEN_1_TINT);
    const rgb_color light = ui_color(B_SHINE_COLOR);
    // A transparent fill leaves the interior as it is and draws only the edges.
    if (fill != B_TRANSPARENT_COLOR) {
        view->SetHighColor(enabled ? fill : tint_color(fill, B_DARKEN_1_TINT));
        view->FillRect(frame.InsetByCopy(1, 1));
    }
    view->SetHighColor(shadow);
    view->StrokeLine(frame.LeftBottom(), frame.LeftTop());
    view->StrokeLine(frame.LeftTop(), frame.RightTop());
    view->SetHighColor(light);
    // The light edges start one pixel in, so the bottom left and top right corners keep the shadow
    // colour drawn before.
    view->StrokeLine(BPoint(frame.left + 1, frame.bottom), frame.RightBottom());
    view->StrokeLine(frame.RightBottom(), BPoint(frame.right, frame.top + 1));
    view->SetHighColor(saved);
}

void DrawRaisedFrame(BView* view, BRect frame, bool enabled, bool pressed)
{
    const rgb_color saved = view->HighColor();
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    view->SetHighColor(pressed ? tint_color(panel, B_DARKEN_2_TINT)
                               : tint_color(panel, B_LIGHTEN_1_TINT));
    // Fills inside the border only. The pressed state decides the fill, while the enabled state
    // affects just the border.
    view->FillRect(frame.InsetByCopy(1, 1));
    view->SetHighColor(tint_color(panel, enabled ? B_DARKEN_4_TINT : B_DARKEN_2_TINT));
    view->StrokeRect(frame);
    view->SetHighColor(saved);
}

void DrawFocusRing(BView* view, BRect frame)
{
    const rgb_color saved = view->HighColor();
    view->SetHighColor(FocusColor());
    view->StrokeRect(frame);
    view->SetHighColor(saved);
}

float CentredBaseline(const BView* view, BRect frame)
{
    font_height height;
    view->GetFontHeight(&height);
    const float text = height.ascent + height.descent;
    // Centres ascent plus descent and then steps down to the baseline. For a frame with top 0 and
    // height 19, ascent 11 and descent 3 give (20 - 14) / 2 + 11 = 14. The floor keeps the
    // baseline on a whole pixel.
    return std::floor(frame.top + (frame.Height() + 1 - text) / 2 + height.ascent);
}

void DrawLabel(BView* view, const char* text, BPoint where, bool enabled)
{
    if (text == NULL)
        return;
    // The NULL check comes first, so there is no colour to restore on that path.
    const rgb_color saved = view->HighColor();
    view->SetHighColor(TextColor(enabled));
    view->DrawString(text, where);
    view->SetHighColor(saved);
}

void FillCircle(BView* view, BPoint centre, float radius)
{
    constexpr int kPoints = 24;
    BPoint points[kPoints];
    for (int i = 0; i < kPoints; i++) {
        // Corners are 15 degrees apart, starting to the right of the centre. The circle is a
        // polygon of 24 sides, so a very large radius would show its edges.
        const double angle = 2 * M_PI * i / kPoints;
        points[i] = BPoint(centre.x + static_cast<float>(radius * std::cos(angle)),
                           centre.y + static_cast<float>(radius * std::sin(angle)));
    }
    view->FillPolygon(points, kPoints);
}

} // namespace platform::look
