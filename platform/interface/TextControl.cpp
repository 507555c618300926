/*
 * Implements a labelled, single-line text field that edits UTF-8 text. fCaret and the offsets used
 * here count bytes, and they must stay on character boundaries, which is why the editing steps
 * skip continuation bytes. Key presses that alter the text end in Changed, which sends the
 * modification message, scrolls and redraws. The control's own message waits for Commit, reached
 * by Enter or by losing the focus, and goes out only if something was edited.
 */
#include <TextControl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Message.h>
#include <Window.h>

#include "interface/Look.h"

namespace {

constexpr float kTextInset = 3;

// UTF-8 continuation bytes have the form 10xxxxxx. In the two-byte character C3 A9, only A9
// matches.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
                           const char* initialText, BMessage* message, uint32 resizingMode,
                           uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fCaret(0), fDivider(0),
      fScroll(0), fChanged(false), fModificationMessage(NULL)
{
    // The divider is where the field starts, so a label reserves its own width plus a gap of 6;
    // without one the field begins at 0.
    if (label != NULL && label[0] != '\0')
        fDivider = std::floor(StringWidth(label) + 6);
    SetText(initialText);
}

BTextControl::~BTextControl()
{
    delete fModificationMessage;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
    // The control owns this message and deletes it on replacement and in the destructor. NULL
    // turns the notices off.
    delete fModificationMessage;
    fModificationMessage = message;
}

BMessage* BTextControl::ModificationMessage() const
{
    return fModificationMessage;
}

void BTextControl::SetText(const char* text)
{
    fText = text != NULL ? text : "";
    if (static_cast<int32>(fText.size()) > kMaxLength) {
        // A continuation byte at the cut means a character straddles the limit, so the cut moves
        // back to that character's first byte and drops it whole.
        size_t cut = kMaxLength;
        while (cut > 0 && IsContinuation(fText[cut]))
            cut--;
        fText.resize(cut);
    }
    fCaret = static_cast<int32>(fText.size());
    fScroll = 0;
    // Text set by the program is not an edit, so a later loss of focus sends nothing for it, and
    // an edit still pending is forgotten.
    fChanged = false;
    Invalidate();
}

const char* BTextControl::Text() const
{
    return fText.c_str();
}

int32 BTextControl::CaretOffset() const
{
    return fCaret;
}

void BTextControl::SetDivider(float position)
{
    // NaN compares false with both limits, so clamp would let it through into the layout.
    if (std::isnan(position))
        return;
    fDivider = std::clamp(position, 0.0f, Bounds().Width());
    Invalidate();
}

float BTextControl::Divider() const
{
    return fDivider;
}

BRect BTextControl::TextFrame() const
{
    const BRect bounds = Bounds();
    return BRect(fDivider, bounds.top, bounds.right, bounds.bottom);
}

void BTextControl::MakeFocus(bool focus)
{
    // Another view taking the focus makes BView::MakeFocus call this with false, which is how
    // clicking into a different field commits the edit.
    BControl::MakeFocus(focus);
    // Only a focused field can have been edited, so a change means it is losing the focus.
    if (!focus)
        Commit();
}

void BTextControl::Commit()
{
    if (!fChanged)
        return;
    // Cleared before Invoke, so that a Commit reached from within it finds nothing left to send.
    fChanged = false;
    Invoke();
}

void BTextControl::Changed()
{
    fChanged = true;
    if (fModificationMessage != NULL)
        Invoke(fModificationMessage);
    // Keep the caret inside the field.
    const BRect field = TextFrame().InsetByCopy(kTextInset, 0);
    // Measures the caret from the field's left edge after scrolling. With a field 100 wide, a
    // caret at 130 scrolls by 30; if the caret then goes to 20, caretX is -10 and the scroll drops
    // to 20.
    const float caretX = StringWidth(fText.c_str(), fCaret) - fScroll;
    if (caretX > field.Width())
        fScroll += caretX - field.Width();
    else if (caretX < 0)
        fScroll = std::max(0.0f, fScroll + caretX);
    Invalidate();
}

void BTextControl::Draw(BRect)
{
    namespace look = platform::look;
    const bool enabled = IsEnabled();
    const BRect bounds = Bounds();
    const float baseline = look::CentredBaseline(this, bounds);
    if (Label() != NULL)
        look::DrawLabel(this, Label(), BPoint(0, baseline), enabled);

    const BRect field = TextFrame();
    look::DrawSunkenFrame(this, field, enabled, ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    if (IsFocus())
        look::DrawFocusRing(this, field.InsetByCopy(1, 1));
    const float textLeft = field.left + kTextInset - fScroll;
    const rgb_color saved = HighColor();
    SetHighColor(enabled ? ui_color(B_DOCUMENT_TEXT_COLOR) : look::TextColor(false));
    DrawString(fText.c_str(), BPoint(textLeft, baseline));
    if (IsFocus()) {
        // Rounding down puts the caret line on a single pixel column.
        const float x = std::floor(textLeft + StringWidth(fText.c_str(), fCaret));
        font_height fh;
        GetFontHeight(&fh);
        SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
        StrokeLine(BPoint(x, baseline - fh.ascent), BPoint(x, baseline + fh.descent - 1));
    }
    SetHighColor(saved);
}

// Finds the character boundary nearest to x by comparing with each character's midpoint. With
// characters 8 wide, a local x of 11 is past the first midpoint, 4, but short of the second, 12,
// so the caret goes to offset 1.
int32 BTextControl::OffsetAt(float x) const
{
    const float local = x - (TextFrame().left + kTextInset - fScroll);
    const char* text = fText.c_str();
    const int32 length = static_cast<int32>(fText.size());
    int32 offset = 0;
    while (offset < length) {
        int32 next = offset + 1;
        while (next < length && IsContinuation(text[next]))
            next++;
        const float left = StringWidth(text, offset);
        const float right = StringWidth(text, next);
        if (local < (left + right) / 2)
            break;
        offset = next;
    }
    return offset;
}

void BTextControl::MouseDown(BPoint where)
{
    if (!IsEnabled() || !TextFrame().Contains(where))
        return;
    MakeFocus(true);
    fCaret = OffsetAt(where.x);
    Invalidate();
}

void BTextControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (!IsEnabled() || bytes == NULL || numBytes <= 0)
        return;
    // This pointer holds only until fText changes, so the cases below finish reading it before
    // they erase.
    const char* text = fText.c_str();
    const int32 length = static_cast<int32>(fText.size());
    switch (bytes[0]) {
    case B_ENTER:
        Commit();
        return;
    case B_BACKSPACE: {
        if (fCaret == 0)
            return;
        int32 start = fCaret - 1;
        // Steps back to the character's first byte. With the caret at 2 after a two-byte
        // character, start goes from 1 to 0 and both bytes are erased.
        while (start > 0 && IsContinuation(text[start]))
            start--;
        fText.erase(static_cast<size_t>(start), static_cast<size_t>(fCaret - start));
        fCaret = start;
        Changed();
        return;
    }
    case B_DELETE: {
        if (fCaret >= length)
            return;
        int32 end = fCaret + 1;
        while (end < length && IsContinuation(text[end]))
            end++;
        fText.erase(static_cast<size_t>(fCaret), static_cast<size_t>(end - fCaret));
        Changed();
        return;
    }
    case B_LEFT_ARROW:
        // Moves at least one byte, then on to the nearest byte that begins a character.
        while (fCaret > 0) {
            fCaret--;
            if (!IsContinuation(text[fCaret]))
                break;
        }
        Invalidate();
        return;
    case B_RIGHT_ARROW:
        if (fCaret < length) {
            fCaret++;
            while (fCaret < length && IsContinuation(text[fCaret]))
                fCaret++;
        }
        Invalidate();
        return;
    case B_HOME:
        fCaret = 0;
        Invalidate();
        return;
    case B_END:
        fCaret = length;
        Invalidate();
        return;
    default:
        break;
    }
    // Control characters other than those above are not text.
    if (static_cast<unsigned char>(bytes[0]) < 0x20 || bytes[0] == 0x7f)
        return;
    // Input that would pass the limit is refused whole, as inserting part of it could split a
    // character.
    if (length + numBytes > kMaxLength)
        return;
    fText.insert(static_cast<size_t>(fCaret), bytes, static_cast<size_t>(numBytes));
    fCaret += numBytes;
    Changed();
}

void BTextControl::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    if (width != NULL)
        *width = Bounds().Width();
    if (height != NULL)
        *height = std::ceil(fh.ascent + fh.descent + 6);
}
