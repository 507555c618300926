// A box with a check mark and a label; a click (or Space while focused) toggles its value
// between B_CONTROL_OFF and B_CONTROL_ON and invokes it.
#pragma once

#include <Control.h>

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    virtual ~BCheckBox();

    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void GetPreferredSize(float* width, float* height);

    // The box, in the view's coordinates.
    BRect IndicatorFrame() const;
};
