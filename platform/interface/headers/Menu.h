// A list of menu items, which it owns and deletes. As a view it draws its items in a column;
// BPopUpMenu shows it in a window of its own.
#pragma once

#include <vector>

#include <MenuItem.h>
#include <Messenger.h>
#include <View.h>

// How items of a menu are laid out.
enum menu_layout {
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN = 1,
    B_ITEMS_IN_MATRIX = 2,
};

class BMenu : public BView {
public:
    BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    virtual ~BMenu();

    // An item already in a menu, or NULL, is refused (false).
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddSeparatorItem();
    // The item leaves the menu (not deleted; the caller owns it again).
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);

    BMenuItem* ItemAt(int32 index) const;
    int32 CountItems() const;
    int32 IndexOf(const BMenuItem* item) const;
    // The first item with that label, or with a message of that code; NULL when none.
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked() const;

    // Sets the target of every item; the first error (and the rest still set) when one fails.
    virtual status_t SetTargetForItems(BHandler* target);
    virtual status_t SetTargetForItems(BMessenger messenger);

    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    virtual void SetRadioMode(bool on);
    bool IsRadioMode() const;
    virtual void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const;
    menu_layout Layout() const;

    virtual void Draw(BRect updateRect);
    virtual void GetPreferredSize(float* width, float* height);

private:
    friend class BMenuItem;

    std::vector<BMenuItem*> fItems;
    menu_layout fLayout;
    bool fEnabled;
    bool fRadioMode;
    bool fLabelFromMarked;
};
