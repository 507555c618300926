// The Time preferences' window: the date and time as they run, fields to set them, and the
// time zone chosen from the zone database. What it sets is the session's: the clock of the
// desktop (the virtual one of a --at session, else the host's where the desktop may set it) and
// the zone every program of the desktop shows, kept for the next start.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <Window.h>

class BButton;
class BCheckBox;
class BListView;
class BMessageRunner;
class BStringView;
class BTextControl;

// Codes of the window's own messages.
enum : uint32 {
    kTimeTick = 'Ttik',       // the runner: show the time again
    kTimeEdited = 'Tedt',     // the time field changed under the user's hands
    kDateEdited = 'Tded',     // the date field did
    kTimeSet = 'Tset',        // the Set button
    kZoneSearch = 'Tfnd',     // the search field changed
    kZoneSearchDone = 'Tfn!', // Enter in the search field
    kZoneChosen = 'Tzon',     // a row of the zone list was selected
    kTimeActivate = 'Tact',   // launched again while open
};

class TimeWindow : public BWindow {
public:
    // At `leftTop` of the screen.
    explicit TimeWindow(BPoint leftTop);
    virtual ~TimeWindow();

    virtual void MessageReceived(BMessage* message);

private:
    void Refresh();
    void SetTime();
    void Search();
    void ChooseZone();
    void ShowZones();
    std::string SelectedZone() const;

    BStringView* fNow;
    BTextControl* fDate;
    BTextControl* fTime;
    BButton* fSet;
    BStringView* fTimeStatus;
    BTextControl* fSearch;
    BListView* fZones;
    BStringView* fZoneStatus;
    BCheckBox* fHostZone; // where the host's time service answers: set the computer's zone too
    std::unique_ptr<BMessageRunner> fTicker;
    std::vector<std::string> fAllZones;
    std::string fZoneInUse;
    std::string fZoneNote; // what went wrong with the last choice, after the zone in use
    bool fFollowsHost;     // the session runs in the host's zone (no zone chosen, or given up)
    // Each field holds what the user typed into it, not the clock's date or time.
    bool fDateEdited;
    bool fTimeEdited;
    time_t fShownTime; // the second the window shows
};
