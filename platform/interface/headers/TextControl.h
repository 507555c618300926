// A label and a one-line text field. The label takes the view's left part up to the divider,
// the field the rest. Clicking the field focuses it and places the caret; typing inserts at the
// caret; Backspace, Delete, the arrows, Home and End edit and move as usual. The text is
// committed by Enter or by losing the focus (which a window that closes takes away first); a
// commit after a change invokes the control (SetText sets a new unchanged state and invokes
// nothing). With a modification message, every change the user makes sends it too, at once.
#pragma once

#include <string>

#include <Control.h>

class BTextControl : public BControl {
public:
    // The longest text the field holds, in bytes; typing beyond it is ignored.
    static constexpr int32 kMaxLength = 32767;

    BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    virtual ~BTextControl();

    // Text longer than kMaxLength is cut there (at a character boundary).
    virtual void SetText(const char* text);
    const char* Text() const;
    // The caret as a byte offset into the text.
    int32 CaretOffset() const;

    // Takes over the message (deleting the one before); NULL sends none.
    virtual void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const;

    virtual void SetDivider(float position);
    float Divider() const;
    // The field's frame in the view's coordinates.
    BRect TextFrame() const;

    virtual void MakeFocus(bool focus = true);
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void GetPreferredSize(float* width, float* height);

private:
    void Commit();
    int32 OffsetAt(float x) const;
    void Changed();

    std::string fText;
    int32 fCaret;
    float fDivider;
    float fScroll; // how far the text is moved left to keep the caret in sight
    bool fChanged;
    BMessage* fModificationMessage;
};
