// Whether a window is the tray while it holds no item. The host shows no dock for an
// empty tray (a bare strip says nothing and takes room from other windows) and shows it again,
// where the tray's placement keeps it, once an item comes. Any other window, a stand-in tray of
// a demo's among them, is never empty in this sense.
#pragma once

#include <View.h>
#include <Window.h>

#include "deskbar/TrayView.h"

namespace platform::present {

// Asked with the window locked.
inline bool IsEmptyTray(BWindow* window)
{
    auto* tray = dynamic_cast<TrayView*>(window->ChildAt(0));
    return tray != NULL && tray->CountChildren() == 0;
}

} // namespace platform::present
