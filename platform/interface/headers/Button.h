// A push button: raised and labelled, it invokes on a click released inside it, or on Space or
// Enter while it has the focus. The default button (MakeDefault) has a heavier frame.
#pragma once

#include <Control.h>

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FULL_UPDATE_ON_RESIZE);
    virtual ~BButton();

    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void MakeDefault(bool flag);
    bool IsDefault() const;
    // Wide enough for the label (at least 60 pixels), one line of the font high.
    virtual void GetPreferredSize(float* width, float* height);

private:
    bool fDefault;
};
