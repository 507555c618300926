/*
 * Makes a menu item that starts disabled and ignores later SetEnabled calls.
 */
#include <SeparatorItem.h>

BSeparatorItem::BSeparatorItem() : BMenuItem("", NULL)
{
    BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool) {}
