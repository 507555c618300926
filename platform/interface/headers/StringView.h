// A line of static text, drawn in the view's high colour (black unless set) and font.
#pragma once

#include <String.h>
#include <View.h>

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    virtual ~BStringView();

    void SetText(const char* text);
    const char* Text() const;
    void SetAlignment(alignment flag);
    alignment Alignment() const;

    virtual void AttachedToWindow();
    virtual void Draw(BRect updateRect);
    virtual void GetPreferredSize(float* width, float* height);

private:
    BString fText;
    alignment fAlignment;
};
