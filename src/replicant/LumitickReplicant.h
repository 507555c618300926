// The clock's replicant: the view that the Deskbar shows in its tray.
#pragma once

#include <memory>

#include <Message.h>
#include <Polygon.h>
#include <String.h>
#include <View.h>

#include "render/RenderDefs.h"
#include "render/SettledFrame.h"
#include "replicant/DisplayOptions.h"
#include "timesync/RoviDuridid.h"

class BBitmap;
class BMenuItem;
class BMessageRunner;
class BPopUpMenu;

inline constexpr char kReplicantName[] = "LtReplicant";
inline constexpr char kAppSignature[] = "application/x-vnd.orvel-Lumitick";

class LumitickReplicant : public BView {
public:
    // Restores a replicant from the Deskbar's archive. The archive is not read: every bit of
    // state comes from the settings files and the skin folder.
    LumitickReplicant(BMessage* archive);
    // The bare view handed out by the add-on entry point; it supports only Archive and deletion.
    LumitickReplicant();
    virtual ~LumitickReplicant();

    virtual status_t Archive(BMessage* data, bool deep = true) const;
    virtual void MessageReceived(BMessage* message);
    virtual void AttachedToWindow();
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();

    static BArchivable* Instantiate(BMessage* archive);

    // The entry of a sync thread: runs one Updater for the request message ('uptm' with
    // "server" and "wait"), deletes the message and returns 0.
    static int32 thread_func(BMessage* message);

private:
    friend class ReplicantTestAccess;

    void Init();
    void TidyDeskbar();

    // The clock model.
    void Tick();
    void GetTime();
    void GetDate();
    void FillDigitSlots();
    void ShowDate();
    void HideDate();

    // Display settings.
    void ReadSettings();
    void SaveSettings();
    void LoadSettings(BMessage* message);
    void SetFGColor(rgb_color colour);
    void SetBGColor(rgb_color colour);

    // Figures and frames.
    Digit GetDigit(char c);
    void DrawDigit(Digit digit);
    void ShiftPoly(bool reset);
    void SetUpOffscreen();
    void Render();
    // Draws the next frame into the offscreen bitmap: the background, then one layout.
    void Compose();
    // Compose's steps, used by it alone (src/render/FrameRenderer.cpp).
    inline void FadeBackground();
    inline void ClearBackground();
    inline void ComposeTime();
    inline void ComposeDate();
    inline void ComposeSkinned(const int32* first, int32 separator);
    inline void DrawFigurePair(int first);
    inline void StepOverSeparator();
    FrameInputs CurrentFrameInputs() const;

    // Skins.
    void LoadSkin();
    void ProcessBitmaps();
    void DrawSkinnedDigit(int index);

    // The popup menu and its commands.
    void CreatePopUp();
    void DestroyPopUp();
    void OpenPopUp(BPoint where);
    void ToggleOption(bool DisplayOptions::*flag, BMenuItem* item); // 'LvTF' 'LvGT' 'LvAD' 'LvGD'
    void ToggleSeconds();                                           // 'LvSs'
    void OpenColourWindow(bool foreground);                         // 'LvFg' 'LvBg'
    void TakeColour(BMessage* message, bool foreground);            // 'CPCF' 'CPCB'
    void ShowAbout();                                               // 'LtAb'
    void QuitReplicant();                                           // 'LtQt'
    void Launch(const char* signature);                             // 'LvCt' 'hora'

    // The time updater: its window and the syncs.
    void OpenUpdaterPrefs();   // 'LvUP'
    void UpdaterPrefsClosed(); // 'ssss'
    void StartBootSync();
    void UpdateTimeNow();          // 'LvUN'
    void UpdateTimePeriodically(); // 'Utme'

    int32 hour;
    int32 minute;
    int32 second;
    std::shared_ptr<SharedUTSettings> utSettings;
    BString hourText;
    BString minuteText;
    BString secondText;
    int32 dateFirst;
    int32 dateSecond;
    int32 dateYear;
    DisplayOptions options;
    BView* offscreenView;
    BBitmap* offscreenBitmap;
    BBitmap* skinBitmaps[12];
    bool skinned;
    int32 skinIndices[12];
    Digit digits[12];
    BPolygon segments[7];
    SettledFrame settledFrame;
    BPopUpMenu* popUp;
    BMenuItem* secondsItem;
    BMenuItem* hour24Item;
    BMenuItem* americanDateItem;
    BMenuItem* gmtDateItem;
    BMenuItem* gmtTimeItem;
    BMenuItem* prefsItem;
    BMenuItem* updateNowItem;
    BString dateFirstText;
    BString dateSecondText;
    BString dateYearText;
    int32 dateCountdown;
    bool dateShown;
    BMessageRunner* tickRunner;
    BMessageRunner* syncRunner;
};

// Skin files "0" to "9", then the two separators, in this folder.
inline constexpr char kSkinFolder[] = "/boot/home/config/settings/Lumitick_skins/bitmaps/";
