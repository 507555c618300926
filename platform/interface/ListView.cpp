/*
 * Shows a scrolling column of items, lets mouse and keyboard select among them, and reports
 * selection and invocation by message. The items carry the height and selected flag themselves, so
 * positions and the current selection are found by walking fItems. Clicks and keys lead to Select,
 * which changes flags through SelectOnly and calls SendSelection only if something changed. Both
 * kinds of message pass through Invoke, which adds the selected indices. The list owns its items
 * until RemoveItem hands one back.
 */
#include <ListView.h>

#include <algorithm>
#include <cmath>

#include <AppDefs.h>
#include <Font.h>
#include <Message.h>
#include <Window.h>

#include "interface/Invocation.h"
#include "interface/Look.h"

namespace {

constexpr float kBarWidth = 4; // the bar that shows where a scrolled list is
constexpr float kMinBarLength = 8;
constexpr float kInset = 1; // the frame line around the rows
constexpr float kWheelRows = 3;

} // namespace

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizeMask,
                     uint32 flags)
    : BView(frame, name, resizeMask, flags), BInvoker(NULL, NULL), fListType(type),
      fSelectMessage(NULL), fScrollTop(0)
{
    SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
}

BListView::~BListView()
{
    // MakeEmpty comes first because it can still send the selection message deleted on the next
    // line.
    MakeEmpty();
    delete fSelectMessage;
}

float BListView::RowTop(int32 index) const
{
    // Rows may differ in height, so the tops are summed. An index equal to the count gives the
    // height of the whole content.
    float top = 0;
    for (int32 i = 0; i < index && i < CountItems(); i++)
        top += fItems[i]->Height();
    return top;
}

float BListView::ContentHeight() const
{
    return RowTop(CountItems());
}

float BListView::ShownHeight() const
{
    // BRect includes both its edges, hence the added 1: a height of 99 covers 100 pixels, and 98
    // remain inside the frame line.
    return std::max(0.0f, Bounds().Height() + 1 - 2 * kInset);
}

int32 BListView::RowsShown() const
{
    const float row = IsEmpty() ? 0 : fItems[0]->Height();
    // Estimated from the first row and at least 1, so page keys still move in a very low list: 98
    // pixels with rows of 17 give 5.
    return row > 0 ? std::max<int32>(1, static_cast<int32>(ShownHeight() / row)) : 1;
}

void BListView::Draw(BRect)
{
    const BRect bounds = Bounds();
    const rgb_color saved = HighColor();
    SetHighColor(ViewColor());
    FillRect(bounds);
    for (int32 i = 0; i < CountItems(); i++) {
        const BRect frame = ItemFrame(i);
        // Rows wholly above or below the view are skipped; one that is partly visible is still
        // drawn.
        if (frame.bottom < bounds.top || frame.top > bounds.bottom)
            continue;
        fItems[i]->DrawItem(this, frame, true);
    }
    const float content = ContentHeight();
    const float height = ShownHeight();
    // This test also keeps the division by content - height below from being by zero.
    if (content > height) {
        // Where the shown rows lie among all of them, never shorter than a few pixels.
        const float length = std::max(kMinBarLength, std::ceil(height * height / content));
        // Scrolling runs from 0 to content - height and is mapped to the room the bar has left.
        // With content 400, height 100 and scroll 150 the bar is 25 long and starts at 1 +
        // floor(37.5) = 38.
        const float top = kInset + std::floor(fScrollTop / (content - height) * (height - length));
        SetHighColor(tint_color(ViewColor(), B_DARKEN_3_TINT));
        FillRect(BRect(bounds.right - kBarWidth, top, bounds.right - kInset, top + length - 1));
    }
    // The frame is drawn last, over the rows, and its colour shows the focus.
    SetHighColor(IsFocus() ? ui_color(B_KEYBOARD_NAVIGATION_COLOR)
                           : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT));
    StrokeRect(bounds);
    SetHighColor(saved);
}

void BListView::MessageReceived(BMessage* message)
{
    if (message->what == B_MOUSE_WHEEL_CHANGED) {
        float delta = 0;
        // One wheel step moves three times the first row's height, so the empty list is ruled out
        // before that row is read.
        if (message->FindFloat("be:wheel_delta_y", &delta) == B_OK && !IsEmpty())
            ScrollTo(BPoint(0, fScrollTop + delta * kWheelRows * fItems[0]->Height()));
        return;
    }
    BView::MessageReceived(message);
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
    // A character of several bytes cannot be one of the keys below and goes to the base class.
    if (numBytes != 1) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    switch (bytes[0]) {
    case B_UP_ARROW:
        MoveSelection(-1);
        return;
    case B_DOWN_ARROW:
        MoveSelection(1);
        return;
    case B_PAGE_UP:
        MoveSelection(-RowsShown());
        return;
    case B_PAGE_DOWN:
        MoveSelection(RowsShown());
        return;
    case B_HOME:
        MoveSelection(-CountItems());
        return;
    case B_END:
        MoveSelection(CountItems());
        return;
    case B_ENTER:
    case B_SPACE:
        if (CurrentSelection() >= 0)
            Invoke();
        return;
    default:
        BView::KeyDown(bytes, numBytes);
    }
}

void BListView::MoveSelection(int32 delta)
{
    if (IsEmpty())
        return;
    const int32 current = CurrentSelection();
    // Without a selection a downward move starts at the first row and an upward one at the last.
    // Otherwise the target is clamped: from row 1 of 5, a move by 6 lands on row 4.
    int32 target = current < 0 ? (delta > 0 ? 0 : CountItems() - 1)
                               : std::clamp<int32>(current + delta, 0, CountItems() - 1);
    // Disabled rows are passed over, in the direction of the move.
    const int32 step = delta > 0 ? 1 : -1;
    while (target >= 0 && target < CountItems() && !fItems[target]->IsEnabled())
        target += step;
    // The search ran off the list without finding an enabled row, so the selection stays as it
    // was.
    if (target < 0 || target >= CountItems())
        return;
    Select(target);
    ScrollToSelection();
}

void BListView::MouseDown(BPoint where)
{
    MakeFocus(true);
    const int32 index = IndexOf(where);
    if (index < 0 || !fItems[index]->IsEnabled())
        return;
    // The press being handled tells the modifiers and whether it is a double click.
    int32 modifiers = 0, clicks = 1;
    // Without a current message the defaults stand, and the press counts as a plain single click.
    if (const BMessage* press = Window() != NULL ? Window()->CurrentMessage() : NULL) {
        press->FindInt32("modifiers", &modifiers);
        press->FindInt32("clicks", &clicks);
    }
    // Selection comes before invocation, so the invoked message carries the row just clicked.
    Select(index, (modifiers & B_SHIFT_KEY) != 0);
    if (clicks >= 2)
        Invoke();
}

void BListView::MakeFocus(bool state)
{
    if (state == IsFocus())
        return;
    BView::MakeFocus(state);
    // The frame colour depends on the focus, so a change of focus needs a repaint.
    Invalidate();
}

void BListView::FrameResized(float, float)
{
    // Scrolls to the same place to have it clamped again: a taller view allows less scrolling.
    ScrollTo(BPoint(0, fScrollTop));
}

void BListView::ScrollTo(BPoint where)
{
    // The furthest scroll puts the last row at the bottom edge: content 340 with 98 shown gives
    // 242. Content that fits gives 0, so it cannot scroll.
    const float most = std::max(0.0f, ContentHeight() - ShownHeight());
    const float top = std::clamp(std::floor(where.y), 0.0f, most);
    if (top == fScrollTop)
        return;
    fScrollTop = top;
    Invalidate();
}

bool BListView::AddItem(BListItem* item)
{
    return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 atIndex)
{
    // An item already in the list is refused, because MakeEmpty would delete it twice. An index
    // equal to the count appends.
    if (item == NULL || atIndex < 0 || atIndex > CountItems() || HasItem(item))
        return false;
    BFont font;
    GetFont(&font);
    // Sizes the item for this list's font before it is inserted, so later row positions include
    // its height.
    item->Update(this, &font);
    fItems.insert(fItems.begin() + atIndex, item);
    Invalidate();
    return true;
}

bool BListView::RemoveItem(BListItem* item)
{
    return RemoveItem(IndexOf(item)) != NULL;
}

// Takes the item out without deleting it; from here on it belongs to the caller.
BListItem* BListView::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return NULL;
    BListItem* item = fItems[index];
    fItems.erase(fItems.begin() + index);
    const bool wasSelected = item->IsSelected();
    item->Deselect();
    // Shorter content may leave the scroll position past its end, so it is clamped again.
    ScrollTo(BPoint(0, fScrollTop));
    Invalidate();
    // Sent after the item is gone, so the indices in the message fit the remaining rows.
    if (wasSelected)
        SendSelection();
    return item;
}

void BListView::MakeEmpty()
{
    // Has to be read before the items are deleted, since the selected flags live in them.
    const bool hadSelection = CurrentSelection() >= 0;
    for (BListItem* item : fItems)
        delete item;
    fItems.clear();
    fScrollTop = 0;
    Invalidate();
    if (hadSelection)
        SendSelection();
}

void BListView::SetSelectionMessage(BMessage* message)
{
    delete fSelectMessage;
    fSelectMessage = message;
}

void BListView::SetInvocationMessage(BMessage* message)
{
    SetMessage(message);
}

BMessage* BListView::SelectionMessage() const
{
    return fSelectMessage;
}

uint32 BListView::SelectionCommand() const
{
    return fSelectMessage != NULL ? fSelectMessage->what : 0;
}

BMessage* BListView::InvocationMessage() const
{
    return Message();
}

uint32 BListView::InvocationCommand() const
{
    return Command();
}

list_view_type BListView::ListType() const
{
    return fListType;
}

BListItem* BListView::ItemAt(int32 index) const
{
    return index >= 0 && index < CountItems() ? fItems[index] : NULL;
}

int32 BListView::IndexOf(BPoint point) const
{
    if (!Bounds().InsetByCopy(kInset, kInset).Contains(point))
        return -1;
    // Works in view coordinates, so the scroll offset is taken off once at the start. Each row
    // includes its top but not its bottom: unscrolled rows of 17 put y = 17.5 in row 0 and y = 18
    // in row 1.
    float top = kInset - fScrollTop;
    for (int32 i = 0; i < CountItems(); i++) {
        const float bottom = top + fItems[i]->Height();
        if (point.y >= top && point.y < bottom)
            return i;
        top = bottom;
    }
    return -1;
}

int32 BListView::IndexOf(BListItem* item) const
{
    const auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

BListItem* BListView::FirstItem() const
{
    return ItemAt(0);
}

BListItem* BListView::LastItem() const
{
    return ItemAt(CountItems() - 1);
}

bool BListView::HasItem(BListItem* item) const
{
    return IndexOf(item) >= 0;
}

int32 BListView::CountItems() const
{
    return static_cast<int32>(fItems.size());
}

bool BListView::IsEmpty() const
{
    return fItems.empty();
}

void BListView::InvalidateItem(int32 index)
{
    const BRect frame = ItemFrame(index);
    // An index out of range yields the default BRect, which is invalid, so nothing is repainted.
    if (frame.IsValid())
        Invalidate(frame);
}

void BListView::ScrollTo(int32 index)
{
    if (index < 0 || index >= CountItems())
        return;
    const float top = RowTop(index);
    const float bottom = top + fItems[index]->Height();
    const float height = ShownHeight();
    // Moves no further than needed and leaves a visible row alone. A row from 170 to 187 with 98
    // pixels shown and scroll 0 scrolls to 89.
    if (top < fScrollTop)
        ScrollTo(BPoint(0, top));
    else if (bottom > fScrollTop + height)
        ScrollTo(BPoint(0, bottom - height));
}

void BListView::ScrollToSelection()
{
    // Without a selection the index is -1, which ScrollTo ignores.
    ScrollTo(CurrentSelection());
}

// Makes index the only selected row, or adds it when extend is set, and tells whether a flag
// changed. Only changed rows are repainted. Index -1 without extend clears the selection.
bool BListView::SelectOnly(int32 index, bool extend)
{
    bool changed = false;
    for (int32 i = 0; i < CountItems(); i++) {
        const bool selected = i == index || (extend && fItems[i]->IsSelected());
        if (selected == fItems[i]->IsSelected())
            continue;
        if (selected)
            fItems[i]->Select();
        else
            fItems[i]->Deselect();
        InvalidateItem(i);
        changed = true;
    }
    return changed;
}

void BListView::Select(int32 index, bool extend)
{
    if (index < 0 || index >= CountItems() || !fItems[index]->IsEnabled())
        return;
    // Extending is dropped for lists of single selection. Selecting a row that is already the only
    // one selected sends nothing.
    if (SelectOnly(index, extend && fListType == B_MULTIPLE_SELECTION_LIST))
        SendSelection();
}

bool BListView::IsItemSelected(int32 index) const
{
    return index >= 0 && index < CountItems() && fItems[index]->IsSelected();
}

int32 BListView::CurrentSelection(int32 index) const
{
    for (int32 i = 0; i < CountItems(); i++) {
        // The count goes down only on selected rows, so index means the nth selected row: with
        // rows 2 and 5 selected, 1 gives 5 and 2 gives -1.
        if (fItems[i]->IsSelected() && index-- == 0)
            return i;
    }
    return -1;
}

void BListView::DeselectAll()
{
    if (SelectOnly(-1, false))
        SendSelection();
}

void BListView::Deselect(int32 index)
{
    if (!IsItemSelected(index))
        return;
    fItems[index]->Deselect();
    InvalidateItem(index);
    SendSelection();
}

void BListView::SelectionChanged() {}

void BListView::SendSelection()
{
    // The hook runs first, and it runs even when no selection message is set.
    SelectionChanged();
    if (fSelectMessage != NULL)
        Invoke(fSelectMessage);
}

status_t BListView::Invoke(BMessage* message)
{
    BMessage copy;
    if (!platform::StartInvocation(*this, message, &copy))
        return B_BAD_VALUE;
    // Adds one "index" per selected row in ascending order, and none when nothing is selected.
    // They go into the copy, so the stored message does not collect indices from earlier sends.
    for (int32 i = 0; CurrentSelection(i) >= 0; i++)
        copy.AddInt32("index", CurrentSelection(i));
    return platform::SendInvocation(*this, this, &copy);
}

BRect BListView::ItemFrame(int32 index)
{
    if (index < 0 || index >= CountItems())
        return BRect();
    const float top = kInset + RowTop(index) - fScrollTop;
    // Inside the list's frame line, and left of its bar.
    return BRect(kInset, top, Bounds().right - kBarWidth - kInset,
                 top + fItems[index]->Height() - 1);
}
