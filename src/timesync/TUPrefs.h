// The time updater's preferences window "RoviDuridid Prefs": edits the updater settings record
// in place, from its own thread, under the record's lock. Saves nothing itself: when it closes
// it tells the replicant with 'ssss', which saves.
#pragma once

#include <memory>

#include <Messenger.h>
#include <String.h>
#include <Window.h>

#include "timesync/RoviDuridid.h"

class BBox;
class BCheckBox;
class BRadioButton;
class BStringView;
class BTextControl;

class TUPrefs : public BWindow {
public:
    TUPrefs(BMessenger target, BRect frame, std::shared_ptr<SharedUTSettings> settings);
    virtual ~TUPrefs();

    virtual void MessageReceived(BMessage* message);

    // Switches the updater on or off and the controls that depend on it.
    void SetStatus(bool on);
    static BString IntToString(int32 value);

private:
    // The interval field and the word after it follow whether periodic updates can be set.
    void ShowIntervalEnabled(bool enabled);

    std::shared_ptr<SharedUTSettings> settings;
    BView* parentView;
    BBox* box;
    BView* labelView;
    BCheckBox* enableCheckBox;
    BTextControl* serverControl;
    BRadioButton* onBootRadio;
    BRadioButton* manuallyRadio;
    BCheckBox* everyCheckBox;
    BTextControl* intervalControl;
    BStringView* minutesView;
    BMessenger target;
};
