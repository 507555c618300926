/*
 * Lays out a colour control and a swatch, and passes colours on through a messenger. A pick
 * arrives as the control's 'ClrP' message, a dragged colour as a dropped message; both end in
 * ShowColour, then Report. The foreground flag, fixed at construction, selects the title and the
 * reply's code and field name.
 */
#include "colour/ColourPrefs.h"

#include <ColorControl.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>

namespace {

constexpr uint32 kWindowFlags = B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS;

} // namespace

ColourPrefs::ColourPrefs(BMessenger messenger, BRect frame, rgb_color colour, bool foreground)
    : BWindow(frame, foreground ? "Foreground Colour" : "Background Colour", B_TITLED_WINDOW,
              kWindowFlags, B_CURRENT_WORKSPACE),
      target(messenger)
{
    isForeground = foreground;

    parentView = new BView(Bounds(), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
    AddChild(parentView, NULL);
    parentView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

    colourControl = new BColorControl(BPoint(10, 10), B_CELLS_32x8, 4.0f, "ctrlbox",
                                      new BMessage('ClrP'), true);
    parentView->AddChild(colourControl, NULL);

    swatchView = new BView(BRect(287, 10, 339, 62), "clrbox", B_FOLLOW_ALL, B_WILL_DRAW);
    parentView->AddChild(swatchView, NULL);

    // Sets the starting colour without calling Report, so opening the window sends the target
    // nothing.
    colourControl->SetValue(ControlValue(colour));
    swatchView->SetViewColor(colour);
    swatchView->Invalidate();
}

ColourPrefs::~ColourPrefs() {}

// Alpha is left out and the low byte stays 0: red 255, green 128, blue 0 gives 0xff800000. The
// shifts run on uint32 because a red of 128 or more reaches the sign bit.
int32 ColourPrefs::ControlValue(rgb_color colour)
{
    return static_cast<int32>((static_cast<uint32>(colour.red) << 24) |
                              (static_cast<uint32>(colour.green) << 16) |
                              (static_cast<uint32>(colour.blue) << 8));
}

void ColourPrefs::MessageReceived(BMessage* message)
{
    // Tested before the message code, so a drop counts as a colour whatever its code; one without
    // a full RGBColor changes nothing.
    if (message->WasDropped()) {
        const void* data = NULL;
        ssize_t size = 0;
        if (message->FindData("RGBColor", B_RGB_COLOR_TYPE, &data, &size) != B_OK ||
            size < static_cast<ssize_t>(sizeof(rgb_color)))
            return;
        const uint8* bytes = static_cast<const uint8*>(data);
        rgb_color dropped;
        dropped.set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
        // Unlike a pick, a drop has not moved the control yet.
        colourControl->SetValue(ControlValue(dropped));
        ShowColour(dropped);
        Report(dropped);
        return;
    }
    if (message->what == 'ClrP') {
        const rgb_color picked = colourControl->ValueAsColor();
        ShowColour(picked);
        Report(picked);
        return;
    }
    BWindow::MessageReceived(message);
}

void ColourPrefs::ShowColour(rgb_color colour)
{
    swatchView->SetViewColor(colour);
    // Setting the view colour alone does not redraw the swatch.
    swatchView->Invalidate();
}

void ColourPrefs::Report(rgb_color colour)
{
    BMessage reply(isForeground ? 'CPCF' : 'CPCB');
    reply.AddData(isForeground ? "fgcolor" : "bgcolor", B_RGB_COLOR_TYPE, &colour, sizeof(colour),
                  true, 1);
    // The replicant may be gone; nothing is to be done about it then.
    target.SendMessage(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}
