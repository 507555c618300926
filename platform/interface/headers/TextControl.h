// A label and a one-line text field. The label takes the view's left part up to the divider,
// the field the rest. The field edits as text fields of any desktop do: a click places the caret
// (Shift extends the selection to it), a drag selects, a double click selects a word and a
// triple click everything; Shift with the arrows, Home and End selects, Control with the arrows
// moves by words; typing replaces the selection, Backspace and Delete remove it. Control (or
// Command) with A selects all, with C, X and V copies, cuts and pastes through be_clipboard; what
// is selected is also put into the "primary" clipboard, which the middle button pastes. The
// text is drawn inside the field only, scrolled so that the caret stays in sight. The text is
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
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void MouseUp(BPoint where);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void GetPreferredSize(float* width, float* height);

private:
    void Commit();
    int32 OffsetAt(float x) const;
    void Changed();
    // Editing: the selection runs from the anchor to the caret (empty when they meet).
    int32 SelectionStart() const;
    int32 SelectionEnd() const;
    void MoveCaret(int32 offset, bool extend);
    void Replace(const std::string& text); // the selection, or nothing at the caret
    bool Shortcut(char key);               // with Control or Command: true when taken
    void Copy(bool cut);
    void Paste(const char* clipboard);
    int32 Previous(int32 offset, bool word) const;
    int32 Next(int32 offset, bool word) const;
    void ScrollToCaret();
    void OfferSelection(); // the selection into the primary clipboard

    std::string fText;
    int32 fCaret;
    int32 fAnchor = 0;
    bool fSelecting = false; // a press of the primary button drags the selection
    std::string fOffered;    // what went into the primary clipboard last
    float fDivider;
    float fScroll; // how far the text is moved left to keep the caret in sight
    bool fChanged;
    BMessage* fModificationMessage;
};
