// A menu that opens at a screen point in a window of its own, above every other window and kept
// inside the screen. It closes when an item is chosen, on a press outside it, or on Escape;
// Up, Down and Enter choose from the keyboard.
//
// The open menu shows the items as they were at Go(): later changes to them show the next time.
#pragma once

#include <Menu.h>
#include <Messenger.h>

class BPopUpMenu : public BMenu {
public:
    BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
               menu_layout layout = B_ITEMS_IN_COLUMN);
    // Closes the menu if it is open.
    virtual ~BPopUpMenu();

    // Opens the menu with its left-top corner at `where` (screen coordinates). deliversMessage:
    // the chosen item's message (a copy) goes to the item's target. async: returns NULL at
    // once; otherwise waits until the menu closes and returns the chosen item (NULL when none),
    // which in radio mode is then marked. Waiting blocks the calling thread (and a window it
    // belongs to). A menu that is open already, or has no items, opens nothing (NULL).
    // openAnyway is accepted; the menu always opens.
    BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);

    // Whether the window of the last Go is still open.
    bool IsOpen() const;

private:
    BMessenger fWindow;
};
