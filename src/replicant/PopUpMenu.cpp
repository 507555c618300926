// The popup menu and the commands it sends.
#include "replicant/LumitickReplicant.h"

#include <Alert.h>
#include <Autolock.h>
#include <Deskbar.h>
#include <MenuItem.h>
#include <Messenger.h>
#include <PopUpMenu.h>
#include <Roster.h>

#include "colour/ColourPrefs.h"

namespace {

constexpr char kAboutText[] = "Lumitick 2.8\n"
                              "Written by the Lumitick authors.\n"
                              "News and source: see the project's home page.";

// The item takes ownership of the new message, whose `what` is `code`; the two zeros mean no
// shortcut key and no modifiers.
BMenuItem* NewItem(const char* label, uint32 code)
{
    return new BMenuItem(label, new BMessage(code), 0, 0);
}

} // namespace

// Needs `options` and `utSettings` filled in beforehand, since the marks and the enabled state are
// taken from them. Items whose state is set from the settings are kept in fields; the plain
// commands are left to the menu alone.
void LumitickReplicant::CreatePopUp()
{
    // Radio mode and label-from-marked are both off, so marking one option leaves the other marks
    // alone.
    popUp = new BPopUpMenu("LVPopUp", false, false, B_ITEMS_IN_COLUMN);

    secondsItem = NewItem("Show Seconds", 'LvSs');
    hour24Item = NewItem("24 Hour Clock", 'LvTF');
    gmtTimeItem = NewItem("GMT Time", 'LvGT');
    updateNowItem = NewItem("Update Time Now", 'LvUN');
    prefsItem = NewItem("RoviDuridid Prefs...", 'LvUP');
    americanDateItem = NewItem("American Date", 'LvAD');
    gmtDateItem = NewItem("GMT Date", 'LvGD');

    popUp->AddItem(secondsItem);
    popUp->AddItem(hour24Item);
    popUp->AddItem(gmtTimeItem);
    popUp->AddSeparatorItem();
    popUp->AddItem(NewItem("Change Time...", 'LvCt'));
    popUp->AddItem(updateNowItem);
    // Construction: no updater window can exist yet.
    updateNowItem->SetEnabled(utSettings->record.enabled != 0);
    popUp->AddItem(prefsItem);
    popUp->AddSeparatorItem();
    popUp->AddItem(americanDateItem);
    popUp->AddItem(gmtDateItem);
    popUp->AddSeparatorItem();
    popUp->AddItem(NewItem("Launch Horavue...", 'hora'));
    popUp->AddItem(NewItem("Foreground Colour...", 'LvFg'));
    popUp->AddItem(NewItem("Background Colour...", 'LvBg'));
    popUp->AddSeparatorItem();
    popUp->AddItem(NewItem("About...", 'LtAb'));
    popUp->AddItem(NewItem("Quit", 'LtQt'));

    // New items start unmarked, so only options that are on need a call. ToggleSeconds decides by
    // the mark, not the flag, so the two must agree from here on.
    if (options.showSeconds)
        secondsItem->SetMarked(true);
    if (options.hour24)
        hour24Item->SetMarked(true);
    if (options.americanDate)
        americanDateItem->SetMarked(true);
    if (options.gmtDate)
        gmtDateItem->SetMarked(true);
    if (options.gmtTime)
        gmtTimeItem->SetMarked(true);
}

// The item fields keep their old addresses after this and must not be used until CreatePopUp has
// run again.
void LumitickReplicant::DestroyPopUp()
{
    delete popUp; // owns its items
    popUp = NULL;
}

void LumitickReplicant::OpenPopUp(BPoint where)
{
    ConvertToScreen(&where);
    // Targeted before every opening: only an attached replicant can be a target.
    popUp->SetTargetForItems(this);
    // Delivers the chosen item's message to the target, and runs asynchronously: the call returns
    // while the menu is still open, so the window's thread is not held up.
    popUp->Go(where, true, false, true);
}

// The pointer to member lets one body serve all the plain on/off options; flag and mark change
// together.
void LumitickReplicant::ToggleOption(bool DisplayOptions::*flag, BMenuItem* item)
{
    if (options.*flag) {
        item->SetMarked(false);
        options.*flag = false;
    } else {
        item->SetMarked(true);
        options.*flag = true;
    }
    SaveSettings();
}

void LumitickReplicant::ToggleSeconds()
{
    // 30 pixels with a skin (79 - 49), 27 with polygons (70 - 43).
    const float change = skinned ? kSecondsWidthSkin : kSecondsWidthPolygon;
    // While the date is shown the view is wide already; HideDate applies the new width later.
    if (secondsItem->IsMarked()) {
        if (!dateShown)
            ResizeBy(-change, 0);
        secondsItem->SetMarked(false);
        options.showSeconds = false;
    } else {
        if (!dateShown)
            ResizeBy(change, 0);
        secondsItem->SetMarked(true);
        options.showSeconds = true;
    }
    TidyDeskbar();
    SaveSettings();
}

// The two windows open 40 pixels apart, one above the other, so both can be seen at once.
void LumitickReplicant::OpenColourWindow(bool foreground)
{
    const BMessenger self(this, NULL, NULL);
    ColourPrefs* window =
        foreground ? new ColourPrefs(self, BRect(100, 100, 451, 170), options.fgColor, true)
                   : new ColourPrefs(self, BRect(100, 210, 451, 280), options.bgColor, false);
    window->Show();
}

void LumitickReplicant::TakeColour(BMessage* message, bool foreground)
{
    // A reference, so either branch below writes straight into the option. The changed colour
    // makes the next frame's inputs differ from the settled ones, so Render composes again.
    rgb_color& colour = foreground ? options.fgColor : options.bgColor;
    const void* data = NULL;
    ssize_t size = 0;
    if (message->FindData(foreground ? "fgcolor" : "bgcolor", B_RGB_COLOR_TYPE, &data, &size) ==
            B_OK &&
        size >= static_cast<ssize_t>(sizeof(rgb_color))) {
        // `data` points into the message's own storage, so the bytes are copied out here.
        const uint8* bytes = static_cast<const uint8*>(data);
        colour.set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
    } else {
        // A missing or short field does not keep the old colour: the foreground turns white, the
        // background red.
        colour = foreground ? BeWhite : BeRed;
    }
    SaveSettings();
}

void LumitickReplicant::ShowAbout()
{
    BAlert* about =
        new BAlert("about", kAboutText, "I Love BeOS!", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    // Without an invoker Go returns at once, and the alert deletes itself when closed.
    about->Go(NULL);
}

void LumitickReplicant::QuitReplicant()
{
    // Saved first, while the view is certain to exist: removing the item makes the Deskbar drop
    // this replicant.
    SaveSettings();
    BDeskbar deskbar;
    deskbar.RemoveItem(kReplicantName);
}

void LumitickReplicant::Launch(const char* signature)
{
    // The cast picks the overload taking a message; a bare NULL would also fit the one taking a
    // BList.
    be_roster->Launch(signature, static_cast<BMessage*>(NULL), NULL);
}
