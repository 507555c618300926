/*
 * Holds one menu entry's label, shortcut and state, and sends its message when invoked. The owning
 * menu sets fMenu, which the item uses to leave the list on destruction, to unmark its siblings in
 * radio mode and to report its index.
 */
#include <MenuItem.h>

#include <Menu.h>
#include <Message.h>
#include <OS.h>

#include "interface/Invocation.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, NULL), fLabel(label), fShortcut(shortcut), fModifiers(modifiers),
      fEnabled(true), fMarked(false), fMenu(NULL)
{
}

BMenuItem::~BMenuItem()
{
    if (fMenu != NULL)
        fMenu->RemoveItem(this);
}

void BMenuItem::SetLabel(const char* label)
{
    fLabel.SetTo(label);
}

const char* BMenuItem::Label() const
{
    return fLabel.String();
}

void BMenuItem::SetEnabled(bool enabled)
{
    fEnabled = enabled;
}

bool BMenuItem::IsEnabled() const
{
    return fEnabled;
}

void BMenuItem::SetMarked(bool marked)
{
    // Siblings are cleared through fMarked directly, with no further SetMarked calls. Unmarking
    // touches no sibling, so a radio menu can end up with no mark at all.
    fMarked = marked;
    if (marked && fMenu != NULL && fMenu->IsRadioMode()) {
        for (int32 i = 0; i < fMenu->CountItems(); i++) {
            BMenuItem* other = fMenu->ItemAt(i);
            if (other != this)
                other->fMarked = false;
        }
    }
}

bool BMenuItem::IsMarked() const
{
    return fMarked;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    fShortcut = shortcut;
    fModifiers = modifiers;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != NULL)
        *modifiers = fModifiers;
    return fShortcut;
}

BMenu* BMenuItem::Menu() const
{
    return fMenu;
}

status_t BMenuItem::Invoke(BMessage* message)
{
    BMessage copy;
    if (!platform::StartInvocation(*this, message, &copy))
        return B_BAD_VALUE;
    // Added to the copy, so the index is the position at this moment; an item outside a menu
    // reports -1.
    copy.AddInt32("index", fMenu != NULL ? fMenu->IndexOf(this) : -1);
    return BInvoker::Invoke(&copy);
}
