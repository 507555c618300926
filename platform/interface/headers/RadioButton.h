// One of a group of choices: the radio buttons that share a parent view form a group, and
// turning one on (by a click, Space while focused, or SetValue) turns the others off. A click
// on a button that is off turns it on and invokes it.
#pragma once

#include <Control.h>

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    virtual ~BRadioButton();

    virtual void SetValue(int32 value);
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void GetPreferredSize(float* width, float* height);

    BRect IndicatorFrame() const;
};
