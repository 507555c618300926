// A list row that shows one line of text: on the list's background, or highlighted while it is
// selected; greyed when disabled.
#pragma once

#include <ListItem.h>
#include <String.h>

class BStringItem : public BListItem {
public:
    BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    virtual ~BStringItem();

    virtual void DrawItem(BView* owner, BRect frame, bool complete = false);
    virtual void SetText(const char* text);
    const char* Text() const;
    virtual void Update(BView* owner, const BFont* font);

protected:
    // From the row's top to the text's baseline.
    float BaselineOffset() const;

private:
    BString fText;
    float fBaselineOffset;
};
