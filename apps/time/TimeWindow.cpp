#include "TimeWindow.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <LocaleRoster.h>
#include <Message.h>
#include <MessageRunner.h>
#include <OS.h>
#include <StringItem.h>
#include <StringView.h>
#include <TextControl.h>
#include <TimeZone.h>

#include "DateTimeText.h"
#include "ZoneFilter.h"
#include "kernel/HostTimeService.h"
#include "kernel/PlatformClock.h"

namespace {

constexpr uint32 kWindowFlags = B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS;
constexpr uint32 kLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
// The window looks again twenty times a second, so that its seconds turn with the tray's.
constexpr bigtime_t kTickInterval = 50000;
// The zone list's first row: the session follows the host's zone.
constexpr char kHostZoneRow[] = "The host's zone";

BStringView* AddText(BView* parent, BRect frame, const char* name)
{
    auto* view = new BStringView(frame, name, "", kLeftTop);
    parent->AddChild(view);
    return view;
}

// Refresh writes the same texts again and again; one that has not changed is left alone, so it is
// not drawn anew.
void SetTextIfNew(BStringView* view, const std::string& text)
{
    if (text != view->Text())
        view->SetText(text.c_str());
}

void SetTextIfNew(BTextControl* control, const std::string& text)
{
    if (text != control->Text())
        control->SetText(text.c_str());
}

// Whether the desktop shows the host's clock, which the host's time service may keep.
bool OnTheHostsClock()
{
    return platform::CurrentClockBackend() == platform::ClockBackend::kSystem;
}

// Why "Set" left the clock as it was, short enough for the status line; the platform has said
// the whole of it on standard error.
std::string WhyNotSet(int error)
{
    switch (platform::LastHostClockSet().answer) {
    case platform::TimeServiceAnswer::kNotAuthorised:
        return "The clock was not set: not authorised.";
    case platform::TimeServiceAnswer::kKeptByNtp:
        return "Not set: the system's NTP keeps the clock.";
    case platform::TimeServiceAnswer::kNoService:
        return "The clock was not set: setting it needs root.";
    case platform::TimeServiceAnswer::kFailed:
        return "The clock was not set: the time service refused.";
    case platform::TimeServiceAnswer::kDone:
        break;
    }
    return std::string("The clock was not set: ") +
           (error == EPERM ? "setting it needs root." : strerror(error));
}

// What became of setting the computer's zone too, after the zone in use.
std::string HostZoneNote(const platform::TimeServiceReply& reply)
{
    switch (reply.answer) {
    case platform::TimeServiceAnswer::kDone:
        return "; the computer's too";
    case platform::TimeServiceAnswer::kNotAuthorised:
        return "; the computer's: not authorised";
    default:
        return "; the computer's: not set";
    }
}

} // namespace

TimeWindow::TimeWindow(BPoint leftTop)
    : BWindow(BRect(leftTop.x, leftTop.y, leftTop.x + 399, leftTop.y + 351), "Time",
              B_TITLED_WINDOW, kWindowFlags),
      fHostZone(NULL), fFollowsHost(false), fDateEdited(false), fTimeEdited(false), fShownTime(-1)
{
    // Asked once: where the host's time service answers, NTP may keep the clock, and the
    // computer's zone may be set from here too.
    const platform::HostTimeStatus host =
        OnTheHostsClock() ? platform::AskHostTimeService() : platform::HostTimeStatus();
    auto* panel = new BView(Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(panel);

    auto* clock = new BBox(BRect(10, 10, 389, 120), "clock");
    clock->SetLabel("Date and time");
    panel->AddChild(clock);
    fNow = AddText(clock, BRect(10, 20, 369, 38), "now");
    fDate = new BTextControl(BRect(10, 46, 140, 66), "date", "Date:", "", NULL, kLeftTop);
    fDate->SetModificationMessage(new BMessage(kDateEdited));
    clock->AddChild(fDate);
    fTime = new BTextControl(BRect(150, 46, 270, 66), "time", "Time:", "", NULL, kLeftTop);
    fTime->SetModificationMessage(new BMessage(kTimeEdited));
    clock->AddChild(fTime);
    fSet = new BButton(BRect(289, 44, 369, 68), "set", "Set", new BMessage(kTimeSet));
    clock->AddChild(fSet);
    fTimeStatus = AddText(clock, BRect(10, 78, 369, 96), "time status");
    if (host.KeptByNtp())
        fTimeStatus->SetText("Kept by the system's NTP: a time set here would not hold.");

    auto* zone = new BBox(BRect(10, 130, 389, 341), "zone");
    zone->SetLabel("Time zone");
    panel->AddChild(zone);
    fSearch = new BTextControl(BRect(10, 20, 369, 40), "search", "Find:", "",
                               new BMessage(kZoneSearchDone), kLeftTop);
    fSearch->SetModificationMessage(new BMessage(kZoneSearch));
    zone->AddChild(fSearch);
    fZones = new BListView(BRect(10, 48, 369, host.answers ? 153 : 175), "zones");
    fZones->SetSelectionMessage(new BMessage(kZoneChosen));
    zone->AddChild(fZones);
    if (host.answers) {
        fHostZone = new BCheckBox(BRect(10, 160, 369, 178), "host zone",
                                  "Also set the computer's zone", NULL, kLeftTop);
        zone->AddChild(fHostZone);
    }
    fZoneStatus = AddText(zone, BRect(10, 184, 369, 202), "zone status");

    BMessage zones;
    BLocaleRoster::Default()->GetAvailableTimeZones(&zones);
    const char* name = NULL;
    for (int32 i = 0; zones.FindString("timeZone", i, &name) == B_OK; i++)
        fAllZones.push_back(name);
    BTimeZone current;
    BLocaleRoster::Default()->GetDefaultTimeZone(&current);
    fZoneInUse = current.ID().String();
    ShowZones();
    Refresh();
    fTicker =
        std::make_unique<BMessageRunner>(BMessenger(this), BMessage(kTimeTick), kTickInterval);
}

// Defined here because the header only declares BMessageRunner, and unique_ptr needs the whole
// class to delete it.
TimeWindow::~TimeWindow() = default;

void TimeWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kTimeTick:
        Refresh();
        break;
    case kDateEdited:
        fDateEdited = true;
        break;
    case kTimeEdited:
        fTimeEdited = true;
        break;
    case kTimeSet:
        SetTime();
        break;
    case kZoneSearch:
        ShowZones();
        break;
    case kZoneSearchDone:
        // Enter takes the first zone found.
        if (fZones->CurrentSelection() < 0 && !fZones->IsEmpty())
            fZones->Select(0);
        break;
    case kZoneChosen:
        ChooseZone();
        break;
    case kTimeActivate:
        Activate();
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

// The running time, and the fields while the user has not typed into them.
void TimeWindow::Refresh()
{
    const time_t now = time(NULL);
    if (now == fShownTime)
        return;
    fShownTime = now;
    SetTextIfNew(fNow, LongDateTime(now));
    // Each field follows the clock until it is typed into: a date typed alone leaves the time
    // running.
    if (!fDateEdited)
        SetTextIfNew(fDate, DateText(now));
    if (!fTimeEdited)
        SetTextIfNew(fTime, TimeText(now));
    const std::string inUse = fFollowsHost ? "the host's zone, " + fZoneInUse : fZoneInUse;
    SetTextIfNew(fZoneStatus, "In use: " + inUse + " (" + ZoneState(now) + ")" + fZoneNote);
}

void TimeWindow::SetTime()
{
    // Only what was typed is taken; the other field is the clock's now, as Set is pressed.
    const time_t now = time(NULL);
    const std::string date = fDateEdited ? fDate->Text() : DateText(now);
    const std::string timeOfDay = fTimeEdited ? fTime->Text() : TimeText(now);
    const TypedTime typed = ReadTypedTime(date.c_str(), timeOfDay.c_str());
    if (!typed.valid) {
        fTimeStatus->SetText(typed.problem.c_str());
        return;
    }
    // The desktop's own clock (a --at session) always takes the time; the host's needs a
    // privilege the desktop may not have. Not every system returns a status from the call: a
    // refusal leaves errno set.
    errno = 0;
    set_real_time_clock(static_cast<uint32>(typed.instant));
    if (errno != 0) {
        fTimeStatus->SetText(WhyNotSet(errno).c_str());
        return;
    }
    fDateEdited = fTimeEdited = false;
    fShownTime = -1;
    Refresh();
    const std::string shown = DateText(typed.instant) + " " + TimeText(typed.instant);
    fTimeStatus->SetText(typed.adjusted.empty()
                             ? ("Set to " + shown + ".").c_str()
                             : ("Set to " + shown + ": the zone skips the time typed.").c_str());
}

std::string TimeWindow::SelectedZone() const
{
    // With no selection the index is -1, ItemAt gives NULL, the cast keeps it NULL, and the result
    // is empty.
    auto* row = dynamic_cast<BStringItem*>(fZones->ItemAt(fZones->CurrentSelection()));
    return row != NULL ? row->Text() : "";
}

// The zones the search finds, the one in use selected among them; the host's zone first, while
// no search narrows the list.
void TimeWindow::ShowZones()
{
    fZones->MakeEmpty();
    int32 inUse = -1;
    if (fSearch->Text()[0] == '\0') {
        if (fFollowsHost)
            inUse = 0;
        fZones->AddItem(new BStringItem(kHostZoneRow));
    }
    for (const std::string& name : MatchingZones(fAllZones, fSearch->Text())) {
        if (name == fZoneInUse && !fFollowsHost)
            inUse = fZones->CountItems();
        fZones->AddItem(new BStringItem(name.c_str()));
    }
    if (inUse >= 0) {
        fZones->Select(inUse);
        // In the middle of the rows shown, with its neighbours around it: so many whole rows
        // above it.
        const BRect row = fZones->ItemFrame(inUse);
        const float height = row.Height() + 1;
        const float above = std::floor(fZones->Bounds().Height() / height / 2);
        fZones->ScrollTo(BPoint(0, row.top - fZones->ItemFrame(0).top - above * height));
    }
}

void TimeWindow::ChooseZone()
{
    const std::string zone = SelectedZone();
    if (zone == kHostZoneRow) {
        if (fFollowsHost)
            return;
        // Back to following the host: no zone is kept any more.
        const status_t status = BLocaleRoster::Default()->FollowHostTimeZone();
        BTimeZone host;
        BLocaleRoster::Default()->GetDefaultTimeZone(&host);
        fZoneInUse = host.ID().String();
        fFollowsHost = true;
        fZoneNote = status == B_OK ? "" : "; the zone chosen before is still kept";
        fShownTime = -1;
        Refresh();
        return;
    }
    if (zone.empty() || (zone == fZoneInUse && !fFollowsHost))
        return;
    fFollowsHost = false;
    const status_t status = BLocaleRoster::Default()->SetDefaultTimeZone(BTimeZone(zone.c_str()));
    if (status == B_NAME_NOT_FOUND) {
        fZoneNote = "; " + zone + " is gone from the zone database";
    } else {
        fZoneInUse = zone;
        fZoneNote = status == B_OK ? "" : "; not kept for the next start";
        // The user chose it just now: the system's policy may ask for a password.
        if (fHostZone != NULL && fHostZone->Value() == B_CONTROL_ON) {
            const platform::TimeServiceReply reply =
                platform::SetHostZoneThroughService(zone, true);
            if (reply.answer != platform::TimeServiceAnswer::kDone)
                fprintf(stderr, "The computer's zone was not set: %s\n", reply.words.c_str());
            fZoneNote += HostZoneNote(reply);
        }
    }
    fShownTime = -1;
    Refresh();
}
