/*
 * Keeps an ordered list of items and owns them: an item points back at its menu through fMenu, and
 * adding, removing and destroying keep the list and that pointer in step. Radio mode is kept
 * together with BMenuItem::SetMarked, which asks the menu for its mode and unmarks the siblings.
 * Drawing and sizing store no layout; they take a fresh MenuMetrics snapshot of the items at each
 * call.
 */
#include <Menu.h>

#include <algorithm>
#include <cstring>

#include <Message.h>
#include <SeparatorItem.h>

#include "interface/MenuWindow.h"

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout),
      fEnabled(true), fRadioMode(false), fLabelFromMarked(false)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu()
{
    // Each item takes itself out as it goes.
    while (!fItems.empty()) {
        BMenuItem* item = fItems.back();
        fItems.pop_back();
        // Cleared before the delete, or the item's destructor would call RemoveItem on a menu that
        // is being destroyed.
        item->fMenu = NULL;
        delete item;
    }
}

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

// Refuses an item that already sits in a menu, so no item gets two owners; after false the caller
// still owns it. An index equal to CountItems() appends.
bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    if (item == NULL || item->fMenu != NULL || index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    item->fMenu = this;
    // The item must be in the list with fMenu set by now: SetMarked reaches the siblings through
    // fMenu, so a marked newcomer takes the mark from them.
    if (item->IsMarked() && fRadioMode)
        item->SetMarked(true);
    Invalidate();
    return true;
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem());
}

// Hands the item back to the caller without deleting it. With fMenu cleared it can be added to a
// menu again.
bool BMenu::RemoveItem(BMenuItem* item)
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (item == NULL || it == fItems.end())
        return false;
    fItems.erase(it);
    item->fMenu = NULL;
    Invalidate();
    return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    BMenuItem* item = ItemAt(index);
    if (item != NULL)
        RemoveItem(item);
    return item;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return NULL;
    return fItems[static_cast<size_t>(index)];
}

int32 BMenu::CountItems() const
{
    return static_cast<int32>(fItems.size());
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

// The first item whose label matches exactly, case included; separators are passed over.
BMenuItem* BMenu::FindItem(const char* label) const
{
    if (label == NULL)
        return NULL;
    for (BMenuItem* item : fItems) {
        if (dynamic_cast<BSeparatorItem*>(item) == NULL && item->Label() != NULL &&
            std::strcmp(item->Label(), label) == 0)
            return item;
    }
    return NULL;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
    for (BMenuItem* item : fItems) {
        if (item->Message() != NULL && item->Message()->what == command)
            return item;
    }
    return NULL;
}

BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : fItems) {
        if (item->IsMarked())
            return item;
    }
    return NULL;
}

// Carries on after a failure so that the remaining items still get the target, and returns the
// first error.
status_t BMenu::SetTargetForItems(BHandler* target)
{
    status_t first = B_OK;
    for (BMenuItem* item : fItems) {
        const status_t status = item->SetTarget(target);
        if (status != B_OK && first == B_OK)
            first = status;
    }
    return first;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
    for (BMenuItem* item : fItems)
        item->SetTarget(messenger);
    return B_OK;
}

void BMenu::SetEnabled(bool enabled)
{
    fEnabled = enabled;
    Invalidate();
}

bool BMenu::IsEnabled() const
{
    return fEnabled;
}

void BMenu::SetRadioMode(bool on)
{
    fRadioMode = on;
    if (on) {
        // At most one item stays marked: the first.
        if (BMenuItem* marked = FindMarked())
            marked->SetMarked(true);
    }
}

bool BMenu::IsRadioMode() const
{
    return fRadioMode;
}

// Switching this on brings radio mode with it, so at most one item can supply the label; switching
// it off leaves radio mode on.
void BMenu::SetLabelFromMarked(bool on)
{
    fLabelFromMarked = on;
    if (on)
        SetRadioMode(true);
}

bool BMenu::IsLabelFromMarked() const
{
    return fLabelFromMarked;
}

menu_layout BMenu::Layout() const
{
    return fLayout;
}

void BMenu::Draw(BRect)
{
    const std::vector<platform::MenuEntry> entries = platform::MenuMetrics::Snapshot(this);
    float top = 0;
    for (const platform::MenuEntry& entry : entries) {
        const float height = platform::MenuMetrics::EntryHeight(entry);
        // A BRect includes its last row, hence the - 1: two entries 19 high cover rows 0 to 18 and
        // 19 to 37.
        platform::MenuMetrics::DrawEntry(this, entry,
                                         BRect(0, top, Bounds().right, top + height - 1), false);
        top += height;
    }
}

void BMenu::GetPreferredSize(float* width, float* height)
{
    const BPoint size = platform::MenuMetrics::PreferredSize(platform::MenuMetrics::Snapshot(this));
    // BRect widths are one less than the pixels covered, so a menu 40 pixels wide reports 39.
    if (width != NULL)
        *width = size.x - 1;
    if (height != NULL)
        *height = size.y - 1;
}
