/*
 * Shows the updater record as a small form and writes every edit straight into the shared record.
 * The constructor fills the controls from the record; after that a control's message arrives in
 * MessageReceived, which reads the control's current value and stores it under settingsLock. There
 * is no apply or cancel step, so other holders of the record see an edit as soon as the lock is
 * released. SetStatus and ShowIntervalEnabled keep the greying in step with the two check boxes.
 * Closing the window sends 'ssss' to the target.
 */
#include "timesync/TUPrefs.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <Autolock.h>
#include <Box.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <RadioButton.h>
#include <StringView.h>
#include <TextControl.h>

namespace {

constexpr uint32 kWindowFlags = B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
const rgb_color kEnabledText = {0, 0, 0, 255};
const rgb_color kDisabledText = {128, 128, 128, 255};

// The text as a decimal number the way strtol reads it, held to 32 bits.
int32 ParseInterval(const char* text)
{
    // Text that doesn't start with a number gives 0, and "15abc" gives 15.
    const long value = strtol(text, NULL, 10);
    // These bounds matter where long has 64 bits: 5000000000 becomes 2147483647 instead of losing
    // its upper bits in the cast.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32>(value);
}

} // namespace

// `shared` is empty once it has been moved from, so the body must go through the member
// `settings`.
TUPrefs::TUPrefs(BMessenger messenger, BRect frame, std::shared_ptr<SharedUTSettings> shared)
    : BWindow(frame, "RoviDuridid Prefs", B_TITLED_WINDOW, kWindowFlags, B_CURRENT_WORKSPACE),
      settings(std::move(shared)), target(messenger)
{
    // Views belong to the window once attached and are deleted with it, so the pointers kept in
    // the members are never deleted here.
    parentView = new BView(Bounds(), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
    AddChild(parentView, NULL);
    parentView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

    box = new BBox(Bounds().InsetByCopy(10, 10), "box", B_FOLLOW_NONE,
                   B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
    parentView->AddChild(box, NULL);

    labelView = new BView(BRect(0, 0, 135, 20), "label", B_FOLLOW_NONE, B_WILL_DRAW);
    // Copies the parent's colour, which therefore has to be set first; the label then blends with
    // the panel where it interrupts the box's border.
    labelView->SetViewColor(parentView->ViewColor());
    enableCheckBox = new BCheckBox(BRect(5, 0, 135, 20), "bcbEnableMP", "Enable Time Updater",
                                   new BMessage('etu'), kFollowLeftTop, kControlFlags);
    labelView->AddChild(enableCheckBox, NULL);
    // The check box serves as the box's title, so the switch for the updater heads the controls it
    // governs.
    box->SetLabel(labelView);

    serverControl = new BTextControl(BRect(10, 20, 280, 40), "server", "NTP Server: ", NULL,
                                     new BMessage('ntps'), kFollowLeftTop, kControlFlags);
    serverControl->SetDivider(60);
    box->AddChild(serverControl, NULL);

    onBootRadio = new BRadioButton(BRect(10, 50, 130, 70), "updateonboot", "Update Time on Boot",
                                   new BMessage('utob'), kFollowLeftTop, kControlFlags);
    // Both radio buttons must be children of the same view: turning one on turns off its siblings,
    // and that is what keeps the choice exclusive.
    box->AddChild(onBootRadio, NULL);
    manuallyRadio =
        new BRadioButton(BRect(140, 50, 280, 70), "updatemanually", "Update Time Manually",
                         new BMessage('utmy'), kFollowLeftTop, kControlFlags);
    box->AddChild(manuallyRadio, NULL);

    everyCheckBox =
        new BCheckBox(BRect(10, 80, 130, 100), "updateevery",
                      "Update Time every: ", new BMessage('utey'), kFollowLeftTop, kControlFlags);
    box->AddChild(everyCheckBox, NULL);
    intervalControl = new BTextControl(BRect(140, 80, 200, 100), "inteval", NULL, NULL,
                                       new BMessage('utit'), kFollowLeftTop, kControlFlags);
    box->AddChild(intervalControl, NULL);
    minutesView =
        new BStringView(BRect(210, 80, 280, 100), "min", "minutes", kFollowLeftTop, B_WILL_DRAW);
    box->AddChild(minutesView, NULL);

    // Carried out of the locked block for the SetStatus call at the end, which takes the lock
    // itself.
    bool enabled;
    {
        BAutolock lock(settings->settingsLock);
        const UTSettings& record = settings->record;
        enabled = record.enabled != 0;
        // SetValue sends no message, so filling in the form does not come back through
        // MessageReceived as an edit.
        if (enabled)
            enableCheckBox->SetValue(B_CONTROL_ON);
        serverControl->SetText(record.serverName);
        if (record.updateOnBoot)
            onBootRadio->SetValue(B_CONTROL_ON);
        else
            manuallyRadio->SetValue(B_CONTROL_ON);
        if (record.updateEvery)
            everyCheckBox->SetValue(B_CONTROL_ON);
        intervalControl->SetText(IntToString(record.intervalMinutes).String());
    }
    // Must come after everyCheckBox has its value, because the state of the interval field is
    // derived from it. It also writes `enabled` back as 0 or 1.
    SetStatus(enabled);
}

TUPrefs::~TUPrefs()
{
    // The replicant saves the record now; it may be gone, and then nothing more is saved.
    BMessage closed('ssss');
    // The message stays the caller's, so it can live on the stack. With an infinite timeout a full
    // queue at the target delays the closing instead of losing the notice.
    target.SendMessage(&closed, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}

BString TUPrefs::IntToString(int32 value)
{
    BString text;
    text << value;
    return text;
}

void TUPrefs::SetStatus(bool on)
{
    {
        // Held for the write alone, so no thread waiting for the record also waits for the
        // controls to redraw.
        BAutolock lock(settings->settingsLock);
        settings->record.enabled = on ? 1 : 0;
    }
    serverControl->SetEnabled(on);
    onBootRadio->SetEnabled(on);
    manuallyRadio->SetEnabled(on);
    everyCheckBox->SetEnabled(on);
    // Switching the updater on does not by itself open the interval field: with "Update Time
    // every" unchecked it stays grey.
    ShowIntervalEnabled(on && everyCheckBox->Value() == B_CONTROL_ON);
}

void TUPrefs::ShowIntervalEnabled(bool enabled)
{
    intervalControl->SetEnabled(enabled);
    // A string view has no disabled state, so grey text stands in for it; the new colour shows
    // only after the redraw requested below.
    minutesView->SetHighColor(enabled ? kEnabledText : kDisabledText);
    minutesView->Invalidate();
}

void TUPrefs::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'etu':
        SetStatus(enableCheckBox->Value() == B_CONTROL_ON);
        break;
    case 'ntps': {
        // Longer text is cut: the record holds at most 255 characters and the NUL.
        BAutolock lock(settings->settingsLock);
        char* name = settings->record.serverName;
        // Clearing the whole field first leaves its last byte zero, and strncpy writes at most 255
        // bytes, so even cut text ends in a NUL.
        memset(name, 0, sizeof(settings->record.serverName));
        strncpy(name, serverControl->Text(), sizeof(settings->record.serverName) - 1);
        break;
    }
    // Only the button that was clicked sends its message, though the click changes both, so either
    // message stores both values.
    case 'utob':
    case 'utmy': {
        BAutolock lock(settings->settingsLock);
        settings->record.updateOnBoot = onBootRadio->Value() == B_CONTROL_ON;
        settings->record.updateManually = manuallyRadio->Value() == B_CONTROL_ON;
        break;
    }
    case 'utey': {
        const bool every = everyCheckBox->Value() == B_CONTROL_ON;
        {
            BAutolock lock(settings->settingsLock);
            settings->record.updateEvery = every;
        }
        // The updater's own state needs no test here: SetStatus disables this check box while the
        // updater is off.
        ShowIntervalEnabled(every);
        break;
    }
    case 'utit': {
        const int32 minutes = ParseInterval(intervalControl->Text());
        BAutolock lock(settings->settingsLock);
        // Zero and negative numbers are stored as typed; UpdateTimePeriodically starts no sync for
        // them. The field keeps the user's text, even where the parsed value differs.
        settings->record.intervalMinutes = minutes;
        break;
    }
    default:
        BWindow::MessageReceived(message);
        break;
    }
}
