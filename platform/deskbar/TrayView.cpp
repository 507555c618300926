/*
 * Keeps a row of item views and fits the tray and its window around them. AddItem and a 'trfm'
 * message both end in Relayout, which places the children and resizes only when the total width
 * changed. Draw frames the resulting bounds.
 */
#include "deskbar/TrayView.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

namespace platform {

TrayView::TrayView(BPoint leftTop)
    : BView(BRect(leftTop.x, leftTop.y, leftTop.x + 2 * kPadding, leftTop.y + kHeight), "tray",
            B_FOLLOW_NONE, B_WILL_DRAW)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

void TrayView::MessageReceived(BMessage* message)
{
    if (message->what == 'trfm') {
        Relayout();
        return;
    }
    BView::MessageReceived(message);
}

void TrayView::Draw(BRect /*updateRect*/)
{
    // A thin frame in the shadow tone, so the tray reads as one strip.
    SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
    StrokeRect(Bounds());
}

void TrayView::AddItem(BView* item)
{
    AddChild(item);
    Relayout();
}

void TrayView::Relayout()
{
    float x = kPadding;
    for (int32 i = 0; i < CountChildren(); i++) {
        BView* item = ChildAt(i);
        const float top = (kHeight - item->Bounds().Height()) / 2;
        item->MoveTo(x, top);
        // Bounds().Width() is one less than the pixels covered, hence the + 1: a single 16 pixel
        // item has width 15, so x goes from 3 to 22 and the tray's width becomes 21.
        x += item->Bounds().Width() + 1 + kPadding;
    }
    const float width = x - 1;
    if (width == Bounds().Width())
        return;

    BWindow* window = Window();
    const float grow = width - Bounds().Width();
    ResizeTo(width, kHeight);
    if (window != NULL) {
        const BRect frame = window->Frame();
        window->ResizeTo(frame.Width() + grow, frame.Height());
        window->MoveTo(frame.left - grow, frame.top);
    }
    Invalidate();
}

} // namespace platform
