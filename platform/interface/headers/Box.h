// A frame around a group of views, with a label (a text, or a view of its own) in its top edge.
//
// The border follows the style: B_FANCY_BORDER an etched line, B_PLAIN_BORDER a flat one,
// B_NO_BORDER none. A label view becomes the box's child, placed at the label position
// (kLabelLeft, 0); the frame's top edge runs through the middle of the label.
#pragma once

#include <String.h>
#include <View.h>

class BBox : public BView {
public:
    static constexpr float kLabelLeft = 8;

    BBox(BRect frame, const char* name = NULL, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);
    virtual ~BBox();

    void SetBorder(border_style border);
    border_style Border() const;
    // A text label replaces a label view (which is removed and deleted), and the other way round.
    void SetLabel(const char* label);
    status_t SetLabel(BView* viewLabel);
    const char* Label() const;
    BView* LabelView() const;

    virtual void AttachedToWindow();
    virtual void Draw(BRect updateRect);

private:
    float TopLine() const;

    BString fLabel;
    BView* fLabelView;
    border_style fBorder;
};
