/*
 * Opens a menu in a window of its own and, unless told to be asynchronous, waits for the choice.
 * Go and the MenuWindow share a MenuOutcome, through which the result and the closing are
 * reported. The messenger fWindow tells whether a menu is still up, and refuses a second Go
 * meanwhile.
 */
#include <PopUpMenu.h>

#include "interface/MenuWindow.h"
#include "server/Display.h"

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout)
{
    SetRadioMode(radioMode);
    if (labelFromMarked)
        SetLabelFromMarked(true);
}

BPopUpMenu::~BPopUpMenu()
{
    if (fWindow.IsValid())
        fWindow.SendMessage(platform::kCloseMenuMessage);
}

bool BPopUpMenu::IsOpen() const
{
    return fWindow.IsValid();
}

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool, bool async)
{
    if (fWindow.IsValid() || CountItems() == 0)
        return NULL;
    auto outcome = std::make_shared<platform::MenuOutcome>();
    auto* window = new platform::MenuWindow(Name(), where, platform::MenuMetrics::Snapshot(this),
                                            deliversMessage, outcome);
    fWindow = BMessenger(window, window);
    window->Show();
    if (async)
        return NULL;

    int32 chosen;
    {
        std::unique_lock<std::mutex> lock(outcome->lock);
        // The predicate covers a window that closed before the wait began, as well as spurious
        // wake-ups.
        outcome->done.wait(lock, [&] { return outcome->closed; });
        chosen = outcome->chosen;
    }
    BMenuItem* item = ItemAt(chosen);
    if (item != NULL && IsRadioMode())
        item->SetMarked(true);
    return item;
}
