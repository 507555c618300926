// Construction, archiving, attachment and the message dispatch of the replicant.
#include "replicant/LumitickReplicant.h"

#include <Autolock.h>
#include <Bitmap.h>
#include <MessageRunner.h>
#include <Messenger.h>

namespace {

constexpr bigtime_t kTickInterval = 1000; // microseconds; delivered at the platform's rate
constexpr bigtime_t kMicrosecondsPerMinute = 60000000LL;

} // namespace

// The order matters: Init builds the menu and reads the clock according to `options`, and the menu
// also reads utSettings->record, so both must be loaded before it runs.
LumitickReplicant::LumitickReplicant(BMessage* /*archive*/)
    : BView(BRect(0, 0, kPolygonWideRight, kViewBottom), kReplicantName, B_FOLLOW_NONE,
            B_WILL_DRAW),
      hour(0), minute(0), second(0), dateFirst(0), dateSecond(0), dateYear(0), offscreenView(NULL),
      offscreenBitmap(NULL), skinBitmaps(), skinned(false), skinIndices(), digits(), popUp(NULL),
      secondsItem(NULL), hour24Item(NULL), americanDateItem(NULL), gmtDateItem(NULL),
      gmtTimeItem(NULL), prefsItem(NULL), updateNowItem(NULL), dateCountdown(0), dateShown(false),
      tickRunner(NULL), syncRunner(NULL)
{
    ReadSettings();

    utSettings = std::make_shared<SharedUTSettings>();
    LoadUTSettings(utSettings->record);

    ShiftPoly(true);
    Init();
    SetUpOffscreen();

    // No updater window exists yet, so the record is read without its lock.
    if (utSettings->record.enabled && utSettings->record.updateOnBoot)
        StartBootSync();
}

// Leaves utSettings empty and the menu, runner and bitmap pointers null, so deletion finds only
// nulls. AttachedToWindow dereferences utSettings, so this view must not be attached.
LumitickReplicant::LumitickReplicant()
    : BView(BRect(0, 0, kPolygonWideRight, kViewBottom), NULL, 0, 0), hour(0), minute(0), second(0),
      dateFirst(0), dateSecond(0), dateYear(0), options(), offscreenView(NULL),
      offscreenBitmap(NULL), skinBitmaps(), skinned(false), skinIndices(), digits(), popUp(NULL),
      secondsItem(NULL), hour24Item(NULL), americanDateItem(NULL), gmtDateItem(NULL),
      gmtTimeItem(NULL), prefsItem(NULL), updateNowItem(NULL), dateCountdown(0), dateShown(false),
      tickRunner(NULL), syncRunner(NULL)
{
}

LumitickReplicant::~LumitickReplicant()
{
    // The runners go first, so that nothing more is posted to this view; a tick already queued
    // is dropped by the looper once the handler is gone.
    delete tickRunner;
    delete syncRunner;
    delete offscreenBitmap; // owns offscreenView
    for (BBitmap* bitmap : skinBitmaps)
        delete bitmap;
    DestroyPopUp();
}

BArchivable* LumitickReplicant::Instantiate(BMessage* archive)
{
    if (!validate_instantiation(archive, "LumitickReplicant"))
        return NULL;
    return new LumitickReplicant(archive);
}

status_t LumitickReplicant::Archive(BMessage* data, bool deep) const
{
    BView::Archive(data, deep);
    // Tells whoever restores the archive which add-on image holds Instantiate.
    data->AddString("add_on", kAppSignature);
    return B_OK;
}

// LoadSkin comes first because it sets `skinned`, by which FillDigitSlots fills either skinIndices
// or digits; that call in turn needs the numbers stored by GetTime and GetDate.
void LumitickReplicant::Init()
{
    LoadSkin();
    CreatePopUp();

    GetTime();
    GetDate();
    // ProcessBitmaps dereferences all twelve pictures unchecked, and in polygon mode they are
    // NULL.
    if (skinned)
        ProcessBitmaps();
    FillDigitSlots();

    // Tick counts this down to 0. ShowDate does not restart it, so a date opened with 20 left
    // stays for 20 ticks and the 21st hides it.
    dateCountdown = 50;
    dateShown = false;
}

void LumitickReplicant::AttachedToWindow()
{
    BMessage tick('Keep');
    // Made here and not in the constructor because a BMessenger can target a view only once it
    // belongs to a looper; -1 repeats the tick until the runner is deleted.
    tickRunner = new BMessageRunner(BMessenger(this), &tick, kTickInterval, -1);

    BAutolock lock(utSettings->settingsLock);
    const UTSettings& record = utSettings->record;
    if (record.enabled && record.updateEvery && record.intervalMinutes > 0) {
        BMessage sync('Utme');
        // The 64-bit factor keeps the product whole: 60 minutes are 3,600,000,000 microseconds,
        // more than an int32 holds.
        syncRunner = new BMessageRunner(BMessenger(this), &sync,
                                        record.intervalMinutes * kMicrosecondsPerMinute, -1);
    }
}

// Runs in the window's thread. 'Keep' and 'Utme' come from the two runners, the menu's codes from
// the items that CreatePopUp makes.
void LumitickReplicant::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'Keep':
        Tick();
        break;
    case 'LvSs':
        ToggleSeconds();
        break;
    case 'LvTF':
        ToggleOption(&DisplayOptions::hour24, hour24Item);
        break;
    case 'LvGT':
        ToggleOption(&DisplayOptions::gmtTime, gmtTimeItem);
        break;
    case 'LvAD':
        ToggleOption(&DisplayOptions::americanDate, americanDateItem);
        break;
    case 'LvGD':
        ToggleOption(&DisplayOptions::gmtDate, gmtDateItem);
        break;
    case 'LvFg':
        OpenColourWindow(true);
        break;
    case 'LvBg':
        OpenColourWindow(false);
        break;
    case 'CPCF':
        TakeColour(message, true);
        break;
    case 'CPCB':
        TakeColour(message, false);
        break;
    case 'LtAb':
        ShowAbout();
        break;
    case 'LtQt':
        QuitReplicant();
        break;
    case 'LvCt':
        Launch("application/x-vnd.Be-TIME");
        break;
    case 'hora':
        Launch("application/x-vnd.orvel-Horavue");
        break;
    case 'LvUP':
        OpenUpdaterPrefs();
        break;
    case 'ssss':
        UpdaterPrefsClosed();
        break;
    case 'LvUN':
        UpdateTimeNow();
        break;
    case 'Utme':
        UpdateTimePeriodically();
        break;
    default:
        BView::MessageReceived(message);
        break;
    }
}

// Neither rereads the clock nor moves the countdown, so a redraw between ticks shows the figures
// of the last tick.
void LumitickReplicant::Draw(BRect /*updateRect*/)
{
    Render();
}

void LumitickReplicant::GetPreferredSize(float* /*width*/, float* /*height*/)
{
    // The width follows the display mode alone; the caller's values stand.
}

// Empty so that BView's version cannot undo the width set by ShowDate, HideDate and ToggleSeconds.
void LumitickReplicant::ResizeToPreferred() {}

// Has the parent lay itself out again after this view's width changed. Without a parent, or if its
// looper can't be locked, nothing happens.
void LumitickReplicant::TidyDeskbar()
{
    BView* tray = Parent();
    if (tray == NULL)
        return;
    if (!tray->LockLooper())
        return;
    BMessage relayout('trfm');
    // Called directly, not posted, so the parent has handled the message before Invalidate asks
    // for the redraw.
    tray->MessageReceived(&relayout);
    tray->Invalidate();
    tray->UnlockLooper();
}
