// A list of rows (BListItem), which it owns, one above the other; the user selects with the
// mouse and the keyboard and invokes the selection with a double click or Enter.
//
// Selecting sends the selection message, invoking the invocation message (the invoker's), each
// with "when" and one "index" (int32) per selected row, to the target (the window when none is
// set). Up and Down move the selection, Page Up and Page Down by a list's height, Home and End
// to the ends; a list that does not show every row scrolls itself (ScrollTo, the wheel, and to
// follow the selection) and shows where it is in a thin bar at its right edge.
#pragma once

#include <vector>

#include <Invoker.h>
#include <ListItem.h>
#include <View.h>

enum list_view_type {
    B_SINGLE_SELECTION_LIST,
    B_MULTIPLE_SELECTION_LIST,
};

class BListView : public BView, public BInvoker {
public:
    BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
              uint32 resizeMask = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
    virtual ~BListView();

    virtual void Draw(BRect updateRect);
    virtual void MessageReceived(BMessage* message);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void MouseDown(BPoint where);
    virtual void MakeFocus(bool state = true);
    virtual void FrameResized(float newWidth, float newHeight);

    // The list's top edge at `where`.y of its rows (x is ignored), held to the rows there are.
    virtual void ScrollTo(BPoint where);
    void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }

    // The list takes over the item; an item already in a list, or NULL, is refused.
    virtual bool AddItem(BListItem* item);
    virtual bool AddItem(BListItem* item, int32 atIndex);
    // The item leaves the list (not deleted: the caller owns it again).
    virtual bool RemoveItem(BListItem* item);
    virtual BListItem* RemoveItem(int32 index);
    // Deletes every item.
    virtual void MakeEmpty();

    virtual void SetSelectionMessage(BMessage* message);
    virtual void SetInvocationMessage(BMessage* message);
    BMessage* SelectionMessage() const;
    uint32 SelectionCommand() const;
    BMessage* InvocationMessage() const;
    uint32 InvocationCommand() const;
    list_view_type ListType() const;

    BListItem* ItemAt(int32 index) const;
    // The row under a point of the view; -1 when none.
    int32 IndexOf(BPoint point) const;
    int32 IndexOf(BListItem* item) const;
    BListItem* FirstItem() const;
    BListItem* LastItem() const;
    bool HasItem(BListItem* item) const;
    int32 CountItems() const;
    bool IsEmpty() const;

    void InvalidateItem(int32 index);
    // Scrolls so that the row shows.
    void ScrollTo(int32 index);
    void ScrollToSelection();
    // Selects the row (a disabled one cannot be); `extend` keeps the others selected in a list
    // of several. Sends the selection message when the selection changed.
    void Select(int32 index, bool extend = false);
    bool IsItemSelected(int32 index) const;
    // The index-th selected row (0 the first); -1 when there are fewer.
    int32 CurrentSelection(int32 index = 0) const;
    void DeselectAll();
    void Deselect(int32 index);
    // Called when the selection changed, before the selection message goes.
    virtual void SelectionChanged();
    virtual status_t Invoke(BMessage* message = NULL);

    // The row's frame in the view as it shows now (scrolled); invalid for an index out of range.
    BRect ItemFrame(int32 index);

private:
    float ContentHeight() const;
    // The height the rows have inside the frame line.
    float ShownHeight() const;
    float RowTop(int32 index) const;
    // Selects `index` alone or added to the others; whether anything changed.
    bool SelectOnly(int32 index, bool extend);
    void SendSelection();
    void MoveSelection(int32 delta);
    int32 RowsShown() const;

    std::vector<BListItem*> fItems;
    list_view_type fListType;
    BMessage* fSelectMessage;
    float fScrollTop;
};
