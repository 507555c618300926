// Opening the updater preferences window and taking note when it closes.
#include "replicant/LumitickReplicant.h"

#include <Autolock.h>
#include <MenuItem.h>
#include <Messenger.h>

#include "timesync/TUPrefs.h"

void LumitickReplicant::OpenUpdaterPrefs()
{
    // One such window at a time: the item comes back when the window closes.
    prefsItem->SetEnabled(false);
    TUPrefs* window =
        new TUPrefs(BMessenger(this, NULL, NULL), BRect(100, 100, 430, 240), utSettings);
    window->Show();
}

void LumitickReplicant::UpdaterPrefsClosed()
{
    prefsItem->SetEnabled(true);
    {
        BAutolock lock(utSettings->settingsLock);
        updateNowItem->SetEnabled(utSettings->record.enabled != 0);
    }
    SaveSettings();
}
