/*
 * Implements a one-line text field with a label to the left of fDivider. fText holds UTF-8, and
 * fAnchor and fCaret are byte offsets into it: the selection lies between them, and equal values
 * mean there is none. Keys, mouse and clipboard end in MoveCaret, which moves the caret or
 * selection, or in Replace, which edits the text. An edit goes on to Changed, which marks the
 * field and sends the modification message; Enter or loss of focus then calls Commit, which
 * invokes the control once for the edits gathered so far.
 */
#include <TextControl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include <Clipboard.h>
#include <Message.h>
#include <Window.h>

#include "app/ClipboardHost.h"
#include "interface/Look.h"

namespace {

constexpr float kTextInset = 3;

// In UTF-8, bytes of the form 10xxxxxx continue a character: in C3 A9 the second byte masks to 80.
// Caret and cut positions must not fall before such a byte, or a character would be split.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Letters, figures and everything beyond ASCII make words; the rest separates them.
bool IsWordByte(char c)
{
    // std::isalnum is undefined for negative values other than EOF, so a char that may be signed
    // is converted first.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

// What the window is dispatching: a key's or a press's modifiers, buttons and clicks.
int32 CurrentInt(const BView* view, const char* name, int32 fallback)
{
    // Outside a dispatched message the fallback stands, so MouseDown then counts as a single click
    // of the primary button.
    const BWindow* window = view->Window();
    const BMessage* message = window != NULL ? window->CurrentMessage() : NULL;
    int32 value = fallback;
    if (message != NULL)
        message->FindInt32(name, &value);
    return value;
}

// Pasted text for a one-line field: line breaks and tabs become spaces, other control
// characters go.
std::string OneLine(const std::string& text)
{
    std::string line;
    // Works byte by byte, which leaves UTF-8 sequences whole because their bytes are all 0x80 or
    // above. A CR LF pair becomes two spaces.
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            line += ' ';
        else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            line += c;
    }
    return line;
}

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
                           const char* initialText, BMessage* message, uint32 resizingMode,
                           uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fCaret(0), fDivider(0),
      fScroll(0), fChanged(false), fModificationMessage(NULL)
{
    // Without a label the divider stays at 0 and the field takes the full width.
    if (label != NULL && label[0] != '\0')
        fDivider = std::floor(StringWidth(label) + 6);
    SetText(initialText);
}

BTextControl::~BTextControl()
{
    delete fModificationMessage;
}

// Takes ownership of the message and frees the one held before. With NULL, edits send no
// modification message.
void BTextControl::SetModificationMessage(BMessage* message)
{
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
        // The limit counts bytes. If it falls inside a character, the cut moves back to that
        // character's first byte and drops it whole.
        size_t cut = kMaxLength;
        while (cut > 0 && IsContinuation(fText[cut]))
            cut--;
        fText.resize(cut);
    }
    fCaret = static_cast<int32>(fText.size());
    fAnchor = fCaret;
    fScroll = 0; // the start shows until the caret moves
    // Text set by the program is not an edit: no modification message goes out, and a later Commit
    // has nothing to report.
    fChanged = false;
    Invalidate();
}

// The pointer belongs to fText and may become invalid at the next edit or SetText.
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
    // std::clamp would let NaN through, and it would then spread into the text frame and scroll
    // position.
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
    const bool had = IsFocus();
    BControl::MakeFocus(focus);
    // Coming into focus by the keyboard (Tab) selects the whole text, as fields do.
    if (focus && !had) {
        // MouseDown calls BControl::MakeFocus directly to avoid this step, since a click places
        // the caret itself.
        fAnchor = 0;
        fCaret = static_cast<int32>(fText.size());
        ScrollToCaret();
    }
    // Only a focused field can have been edited, so a change means it is losing the focus.
    if (!focus)
        Commit();
}

void BTextControl::Commit()
{
    if (!fChanged)
        return;
    // Cleared before Invoke, so that a Commit reached from within it does not report the same
    // edits again.
    fChanged = false;
    Invoke();
}

void BTextControl::Changed()
{
    fChanged = true;
    if (fModificationMessage != NULL)
        Invoke(fModificationMessage);
    ScrollToCaret();
    Invalidate();
}

void BTextControl::ScrollToCaret()
{
    // The caret stays inside the field; no more is scrolled away than the text needs.
    const float room = std::max(0.0f, TextFrame().InsetByCopy(kTextInset, 0).Width() - 1);
    // Measured from the start of the text, before scrolling. With room for 100, a caret at 130
    // scrolls to 30; moving it back to 10 then scrolls to 10.
    const float caretX = StringWidth(fText.c_str(), fCaret);
    if (caretX - fScroll > room)
        fScroll = caretX - room;
    else if (caretX < fScroll)
        fScroll = caretX;
    // After a deletion the old scroll may exceed what is needed: text 110 wide in a room of 100
    // scrolls by 10 at most, and text that fits does not scroll.
    const float overhang = StringWidth(fText.c_str()) - room;
    fScroll = std::clamp(fScroll, 0.0f, std::max(0.0f, overhang));
}

int32 BTextControl::SelectionStart() const
{
    return std::min(fAnchor, fCaret);
}

int32 BTextControl::SelectionEnd() const
{
    return std::max(fAnchor, fCaret);
}

// Clamps the range only; callers pass offsets that lie on character boundaries. With extend the
// anchor stays, so the selection grows or shrinks with the caret.
void BTextControl::MoveCaret(int32 offset, bool extend)
{
    fCaret = std::clamp<int32>(offset, 0, static_cast<int32>(fText.size()));
    if (!extend)
        fAnchor = fCaret;
    ScrollToCaret();
    Invalidate();
}

// Steps back one character, or with word set to the start of a word, passing separators first: in
// "foo bar " offset 8 goes to 4.
int32 BTextControl::Previous(int32 offset, bool word) const
{
    const char* text = fText.c_str();
    auto back = [&](int32 at) {
        while (at > 0) {
            at--;
            if (!IsContinuation(text[at]))
                break;
        }
        return at;
    };
    if (!word)
        return back(offset);
    while (offset > 0 && !IsWordByte(text[back(offset)]))
        offset = back(offset);
    while (offset > 0 && IsWordByte(text[back(offset)]))
        offset = back(offset);
    return offset;
}

// The counterpart of Previous, but a word step ends behind the word: in "foo bar" offset 0 goes to
// 3, and 3 goes to 7.
int32 BTextControl::Next(int32 offset, bool word) const
{
    const char* text = fText.c_str();
    const int32 length = static_cast<int32>(fText.size());
    auto forth = [&](int32 at) {
        if (at < length) {
            at++;
            while (at < length && IsContinuation(text[at]))
                at++;
        }
        return at;
    };
    if (!word)
        return forth(offset);
    while (offset < length && !IsWordByte(text[offset]))
        offset = forth(offset);
    while (offset < length && IsWordByte(text[offset]))
        offset = forth(offset);
    return offset;
}

// Puts text in place of the selection, or at the caret if there is none; an empty string deletes.
// The typing, deleting, cutting and pasting code all comes through here, so the length limit is
// enforced in one place.
void BTextControl::Replace(const std::string& text)
{
    const int32 start = SelectionStart(), end = SelectionEnd();
    // The length without the selection, so a full field still accepts text that replaces selected
    // text.
    const int32 length = static_cast<int32>(fText.size()) - (end - start);
    std::string insert = text;
    if (length + static_cast<int32>(insert.size()) > kMaxLength) {
        size_t cut = static_cast<size_t>(std::max<int32>(kMaxLength - length, 0));
        while (cut > 0 && cut < insert.size() && IsContinuation(insert[cut]))
            cut--;
        insert.resize(cut);
    }
    // Backspace at the start or typing into a full field changes nothing and must not mark the
    // field as edited.
    if (insert.empty() && start == end)
        return;
    fText.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
    fCaret = fAnchor = start + static_cast<int32>(insert.size());
    Changed();
}

void BTextControl::Copy(bool cut)
{
    const int32 start = SelectionStart(), end = SelectionEnd();
    if (start == end)
        return;
    if (be_clipboard->Lock()) {
        be_clipboard->Clear();
        be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, fText.data() + start, end - start);
        be_clipboard->Commit();
        be_clipboard->Unlock();
    }
    if (cut)
        Replace(std::string());
}

void BTextControl::Paste(const char* name)
{
    BClipboard own(name);
    // For the system clipboard the shared be_clipboard object is used; another name, such as the
    // primary selection's, works through the local object.
    BClipboard* clipboard = strcmp(name, be_clipboard->Name()) == 0 ? be_clipboard : &own;
    std::string text;
    if (clipboard->Lock()) {
        text = platform::ClipboardText(*clipboard->Data());
        clipboard->Unlock();
    }
    Replace(OneLine(text));
}

// Publishes the selected text for pasting with the middle button. An empty selection returns early
// and leaves the earlier offer in place.
void BTextControl::OfferSelection()
{
    const int32 start = SelectionStart(), end = SelectionEnd();
    if (start == end)
        return;
    const std::string selected = fText.substr(static_cast<size_t>(start), end - start);
    // fOffered holds the text last published, so repeated calls for the same selection do not
    // write the clipboard again.
    if (selected == fOffered)
        return;
    fOffered = selected;
    BClipboard primary(platform::kPrimaryClipboard);
    if (primary.Lock()) {
        primary.Clear();
        primary.Data()->AddData("text/plain", B_MIME_TYPE, selected.data(),
                                static_cast<ssize_t>(selected.size()));
        primary.Commit();
        primary.Unlock();
    }
}

// Returns whether the key was used; on false, KeyDown goes on to treat it as an ordinary key. Both
// letter cases are listed because Shift or Caps Lock can change the byte.
bool BTextControl::Shortcut(char key)
{
    switch (key) {
    case 'a':
    case 'A':
        fAnchor = 0;
        MoveCaret(static_cast<int32>(fText.size()), true);
        OfferSelection();
        return true;
    case 'c':
    case 'C':
        Copy(false);
        return true;
    case 'x':
    case 'X':
        Copy(true);
        return true;
    case 'v':
    case 'V':
        Paste(be_clipboard->Name());
        return true;
    default:
        return false;
    }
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
    // The text, its selection and the caret stay inside the field's frame and focus ring: a
    // long text scrolled left never paints over the label.
    ClipToRect(field.InsetByCopy(2, 2));
    // The x position of the text's first byte, which moves left of the field once the text is
    // scrolled. OffsetAt undoes the same sum, so the two must change together.
    const float textLeft = field.left + kTextInset - fScroll;
    const rgb_color saved = HighColor();
    font_height fh;
    GetFontHeight(&fh);
    const int32 start = SelectionStart(), end = SelectionEnd();
    if (IsFocus() && start != end) {
        SetHighColor(ui_color(B_CONTROL_HIGHLIGHT_COLOR));
        // Rectangle edges include their pixels, hence the - 1 on the right and bottom: a selection
        // from 10 to 20 fills columns 10 to 19.
        FillRect(BRect(
            std::floor(textLeft + StringWidth(fText.c_str(), start)), baseline - fh.ascent,
            std::ceil(textLeft + StringWidth(fText.c_str(), end)) - 1, baseline + fh.descent - 1));
    }
    SetHighColor(enabled ? ui_color(B_DOCUMENT_TEXT_COLOR) : look::TextColor(false));
    DrawString(fText.c_str(), BPoint(textLeft, baseline));
    // The caret shows only without a selection; otherwise the highlight marks the place.
    if (IsFocus() && start == end) {
        const float x = std::floor(textLeft + StringWidth(fText.c_str(), fCaret));
        SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
        StrokeLine(BPoint(x, baseline - fh.ascent), BPoint(x, baseline + fh.descent - 1));
    }
    SetHighColor(saved);
}

// Finds the character boundary nearest to x by comparing with each character's middle: for one
// spanning 10 to 18, 13 falls before it and 15 after it. Positions left of the text give 0, those
// beyond it the length.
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
    const int32 buttons = CurrentInt(this, "buttons", B_PRIMARY_MOUSE_BUTTON);
    const int32 clicks = CurrentInt(this, "clicks", 1);
    const bool shift = (CurrentInt(this, "modifiers", 0) & B_SHIFT_KEY) != 0;
    // The base class call takes the focus without selecting everything, and the anchor joins the
    // caret so that a Shift click extends from there.
    if (!IsFocus()) {
        BControl::MakeFocus(true);
        fAnchor = fCaret;
    }
    const int32 at = OffsetAt(where.x);
    if (buttons & B_TERTIARY_MOUSE_BUTTON) {
        // The middle button pastes what is selected anywhere, where it is pressed.
        MoveCaret(at, false);
        Paste(platform::kPrimaryClipboard);
        return;
    }
    if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0)
        return;
    if (clicks >= 3) {
        fAnchor = 0;
        MoveCaret(static_cast<int32>(fText.size()), true);
    } else if (clicks == 2) {
        // The word under the pointer (or the gap between words).
        const char* text = fText.c_str();
        const int32 length = static_cast<int32>(fText.size());
        int32 from = at, to = at;
        // Behind the last character there is no byte to test, so the one before decides. In "foo
        // bar", offset 5 selects 4 to 7 and offset 3 selects only the space.
        const bool inWord = at < length ? IsWordByte(text[at]) : at > 0 && IsWordByte(text[at - 1]);
        while (from > 0 && IsWordByte(text[from - 1]) == inWord)
            from = Previous(from, false);
        while (to < length && IsWordByte(text[to]) == inWord)
            to = Next(to, false);
        fAnchor = from;
        MoveCaret(to, true);
    } else {
        MoveCaret(at, shift);
        // Starts a drag, which MouseMoved extends from the anchor until the button is up.
        fSelecting = true;
    }
    OfferSelection();
}

void BTextControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fSelecting)
        return;
    // A move without the primary button ends the drag even if no MouseUp reached this view.
    if ((CurrentInt(this, "buttons", 0) & B_PRIMARY_MOUSE_BUTTON) == 0) {
        fSelecting = false;
        return;
    }
    MoveCaret(OffsetAt(where.x), true);
}

void BTextControl::MouseUp(BPoint)
{
    if (!fSelecting)
        return;
    fSelecting = false;
    // The selection is offered once at the end of the drag, not at every move.
    OfferSelection();
}

void BTextControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (!IsEnabled() || bytes == NULL || numBytes <= 0)
        return;
    const int32 modifiers = CurrentInt(this, "modifiers", 0);
    const bool shift = (modifiers & B_SHIFT_KEY) != 0;
    const bool control = (modifiers & B_CONTROL_KEY) != 0;
    // Combinations Shortcut does not know fall through, so Control with an arrow, Backspace or
    // Delete still works by words.
    if (numBytes == 1 && (modifiers & (B_CONTROL_KEY | B_COMMAND_KEY)) != 0 && Shortcut(bytes[0]))
        return;
    const int32 length = static_cast<int32>(fText.size());
    const bool selection = SelectionStart() != SelectionEnd();
    switch (bytes[0]) {
    case B_ENTER:
        Commit();
        return;
    case B_BACKSPACE:
        // With nothing selected, the anchor moves back to select the character or word, and
        // Replace then deletes it like any selection.
        if (!selection)
            fAnchor = Previous(fCaret, control);
        Replace(std::string());
        return;
    case B_DELETE:
        if (!selection)
            fAnchor = Next(fCaret, control);
        Replace(std::string());
        return;
    case B_LEFT_ARROW:
        // Without Shift a selection collapses to its start first.
        MoveCaret(selection && !shift ? SelectionStart() : Previous(fCaret, control), shift);
        break;
    case B_RIGHT_ARROW:
        // As for the left arrow, a plain press with a selection only collapses it, here to its
        // end.
        MoveCaret(selection && !shift ? SelectionEnd() : Next(fCaret, control), shift);
        break;
    case B_HOME:
        MoveCaret(0, shift);
        break;
    case B_END:
        MoveCaret(length, shift);
        break;
    default:
        // Control characters other than those above are not text.
        if (static_cast<unsigned char>(bytes[0]) < 0x20 || bytes[0] == 0x7f)
            return;
        // One key press may deliver several bytes of a UTF-8 character; they go in together.
        Replace(std::string(bytes, static_cast<size_t>(numBytes)));
        return;
    }
    // Only the caret keys arrive here; with Shift they may have changed the selection.
    if (shift)
        OfferSelection();
}

// Keeps the current width and asks for the font's height plus 6, rounded up: 9.5 + 2.8 + 6 gives
// 19. Either pointer may be NULL.
void BTextControl::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    if (width != NULL)
        *width = Bounds().Width();
    if (height != NULL)
        *height = std::ceil(fh.ascent + fh.descent + 6);
}
