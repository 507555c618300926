// One row of a BListView, which owns it once added: its height, width, selection and enabled
// state, and how it draws itself.
#pragma once

#include <Archivable.h>
#include <Rect.h>

class BFont;
class BListView;
class BView;

class BListItem : public BArchivable {
public:
    BListItem(uint32 outlineLevel = 0, bool expanded = true);
    virtual ~BListItem();

    float Height() const;
    float Width() const;
    bool IsSelected() const;
    void Select();
    void Deselect();
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    void SetHeight(float height);
    void SetWidth(float width);

    // Draws the row into `frame` of the list (owner); `complete` asks for its background too.
    virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
    // The list calls it when the item is added: the default takes the height of a line of the
    // font (with a little room) and the owner's width.
    virtual void Update(BView* owner, const BFont* font);

    uint32 OutlineLevel() const;

private:
    BListItem(const BListItem&);
    BListItem& operator=(const BListItem&);

    float fWidth;
    float fHeight;
    uint32 fLevel;
    bool fSelected;
    bool fEnabled;
};
