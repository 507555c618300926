// The window in which the user picks the clock's foreground or background colour. Every pick,
// and every colour dropped on it, is reported to the replicant at once.
#pragma once

#include <GraphicsDefs.h>
#include <Messenger.h>
#include <Window.h>

class BColorControl;

class ColourPrefs : public BWindow {
public:
    ColourPrefs(BMessenger target, BRect frame, rgb_color colour, bool foreground);
    virtual ~ColourPrefs();

    virtual void MessageReceived(BMessage* message);

    // The colour control's value for a colour: red, green and blue in the three high bytes.
    static int32 ControlValue(rgb_color colour);

private:
    void ShowColour(rgb_color colour);
    void Report(rgb_color colour);

    BView* parentView;
    BView* swatchView;
    BColorControl* colourControl;
    bool isForeground;
    BMessenger target;
};
