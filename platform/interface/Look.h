// The one look of the platform's controls, menus and alerts: panel grey, one font, bevelled
// frames, the keyboard-navigation colour for focus and a lighter tint for disabled states.
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BView;

namespace platform::look {

// Text of a control: black, or greyed when disabled.
rgb_color TextColor(bool enabled);
// The focus mark.
rgb_color FocusColor();
// The colour a control adopts for its background: its parent's view colour, else panel grey.
rgb_color BackgroundOf(const BView* view);

// A sunken frame (white field inside) for check boxes, text fields and colour cells; the
// inside is filled with `fill` unless fill is transparent.
void DrawSunkenFrame(BView* view, BRect frame, bool enabled, rgb_color fill);
// A raised frame for buttons, filled with the panel colour (darker while pressed).
void DrawRaisedFrame(BView* view, BRect frame, bool enabled, bool pressed);
// A focus ring just inside `frame`.
void DrawFocusRing(BView* view, BRect frame);
// The baseline that centres one line of the view's font in `frame`.
float CentredBaseline(const BView* view, BRect frame);
// Draws text in the view's font, in TextColor(enabled), baseline at `where`, without changing
// the view's high colour.
void DrawLabel(BView* view, const char* text, BPoint where, bool enabled);
// Fills a circle (centre, radius) in the high colour, as a polygon.
void FillCircle(BView* view, BPoint centre, float radius);

} // namespace platform::look
