// The popup menu and its commands, driven as a user drives them: clicks on the clock in the
// tray, clicks on menu items, picks in the windows the menu opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <ColorControl.h>
#include <Deskbar.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "ClockOnScreen.h"
#include "ReplicantTestAccess.h"
#include "TestSkin.h"
#include "app/AppRegistry.h"
#include "graphics/Png.h"
#include "render/RenderDefs.h"
#include "server/Screen.h"

namespace {

using platform::AccessibilityTree;
using platform::AccessibleEntry;
using platform::AppRegistry;
using platform::FindAccessible;

// Picks carry the colour control's colour, whose alpha the control does not hold: red, green
// and blue are compared, alpha is not.
bool SameRgb(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Adds to the clock fixture a way into the replicant's options and a way to pick a colour by
// clicking. ShowSeconds derives from it to run the same clock with a parameter.
class Menu : public ClockOnScreen {
protected:
    void TearDown() override
    {
        // Registrations go through static calls and are not held by the fixture, so without this a
        // later test in the same process would still find the applications.
        AppRegistry::Clear();
        ClockOnScreen::TearDown();
    }

    // The reference leads into the running replicant, so writing through it changes the live
    // clock. It is fetched anew at each call and needs a host that still has its replicant, which
    // is no longer so after Quit.
    DisplayOptions& Options() { return ReplicantTestAccess(host->Replicant()).Options(); }

    // Clicks the first cell of the topmost colour window titled so and returns its colour.
    rgb_color PickFirstCell(const char* title)
    {
        const AccessibleEntry picker = Find("ctrlbox", "colour picker", title);
        // One pixel in from the corner of the control, so that the click falls inside the first
        // cell and not on the edge.
        display.Click(picker.frame.LeftTop() + BPoint(1, 1));
        // The pick reaches the replicant as a message from the colour window. Settling the display
        // and then syncing the host lets the caller read the options right after this method
        // returns.
        display.Settle();
        host->Sync();
        // An entry is a copy of what the tree held when it was asked for, so the control is looked
        // up again to get the value it has after the click.
        const AccessibleEntry after = Find("ctrlbox", "colour picker", title);
        // The value is one leading character and six hex digits. For "#0a141e", substr(1) leaves
        // "0a141e", and the shifts and masks below split it into red 10, green 20 and blue 30. The
        // alpha of 0 is a filler that SameRgb ignores.
        const uint32 rgb = static_cast<uint32>(std::stoul(after.value.substr(1), nullptr, 16));
        return make_color(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 0);
    }
};

TEST_F(Menu, ThePrimaryButtonAloneShowsTheDateAndAnyOtherClickOpensTheMenuWhereItIs)
{
    Start();
    const int32 width = host->Width();
    // Primary together with secondary is a row of its own because the choice depends on the whole
    // button mask: the primary bit being set is not enough to show the date. The row that shows
    // the date comes last, so the rows before it can expect the date to be hidden.
    const struct {
        uint32 buttons;
        const char* what;
        bool opensMenu; // else it shows the date
    } clicks[] = {
        {B_SECONDARY_MOUSE_BUTTON, "secondary", true},
        {B_TERTIARY_MOUSE_BUTTON, "tertiary", true},
        {B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON, "primary and secondary", true},
        {B_PRIMARY_MOUSE_BUTTON, "primary alone", false}};
    // The clicks land at x 3, 10, 17 and 24, so a menu that opened at a fixed place would fail the
    // position check below.
    float x = 3;
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        const BPoint where = ClickClock(c.buttons, BPoint(x, 4));
        // Fatal, because the steps below look for the menu and close it, which makes sense only if
        // it opened as expected.
        ASSERT_EQ(MenuOpen(), c.opensMenu);
        EXPECT_EQ(ReplicantTestAccess(host->Replicant()).DateShown(), !c.opensMenu);
        EXPECT_EQ(host->Width(), width) << "the view with seconds is as wide as the date";
        if (c.opensMenu) {
            EXPECT_EQ(Find("LVPopUp", "menu").frame.LeftTop(), where)
                << "at the click point on screen";
            CloseMenu();
            EXPECT_FALSE(MenuOpen());
        }
        x += 7;
    }
}

TEST_F(Menu, ItemsComeInOrderMarkedFromTheSettings)
{
    // The flags alternate between on and off so that an item tied to the wrong key shows a wrong
    // mark. The file has to be written before Start, which is when the clock takes its settings
    // from it.
    BMessage settings(static_cast<uint32>(0));
    settings.AddBool("seconds", true);
    settings.AddBool("24hr", false);
    settings.AddBool("crazydate", true);
    settings.AddBool("gmt_date", false);
    settings.AddBool("gmt_time", true);
    WriteDisplaySettings(settings);
    Start(); // the updater is off by default

    ClickClock(B_SECONDARY_MOUSE_BUTTON);
    std::vector<std::string> shown;
    // Each entry becomes one string, so that a single comparison covers order, mark and enabled
    // state: a checked "GMT Time" gives "GMT Time [x]", a disabled "Update Time Now" gives "Update
    // Time Now (off)". Entries with other roles are passed over.
    for (const AccessibleEntry& e : AccessibilityTree()) {
        if (e.role == "separator")
            shown.push_back("--");
        else if (e.role == "menu item")
            shown.push_back(e.label + (e.checked ? " [x]" : "") + (e.enabled ? "" : " (off)"));
    }
    const std::vector<std::string> expected = {"Show Seconds [x]",
                                               "24 Hour Clock",
                                               "GMT Time [x]",
                                               "--",
                                               "Change Time...",
                                               "Update Time Now (off)",
                                               "RoviDuridid Prefs...",
                                               "--",
                                               "American Date [x]",
                                               "GMT Date",
                                               "--",
                                               "Launch Horavue...",
                                               "Foreground Colour...",
                                               "Background Colour...",
                                               "--",
                                               "About...",
                                               "Quit"};
    EXPECT_EQ(shown, expected);
}

TEST_F(Menu, UpdateTimeNowIsUsableWithTheUpdaterOn)
{
    UTSettings record;
    // Starting from the defaults leaves the enabled flag as the one thing this test decides. The
    // record is saved before Start so that the clock comes up with it.
    SetDefaultUTSettings(record);
    record.enabled = 1;
    SaveUTSettings(record);
    Start();
    ClickClock(B_SECONDARY_MOUSE_BUTTON);
    EXPECT_TRUE(Find("Update Time Now", "menu item").enabled);
}

TEST_F(Menu, EachOptionTogglesFlagMarkAndFileAndTwiceRestores)
{
    Start();
    // Each row ties a menu label to its key in the settings file and to its member in
    // DisplayOptions; the names need not agree, as "American Date" is stored under "crazydate".
    // Show Seconds is not here because it also changes the width, which the ShowSeconds tests
    // cover.
    const struct {
        const char* label;
        const char* key;
        bool DisplayOptions::*flag;
    } options[] = {{"24 Hour Clock", "24hr", &DisplayOptions::hour24},
                   {"GMT Time", "gmt_time", &DisplayOptions::gmtTime},
                   {"American Date", "crazydate", &DisplayOptions::americanDate},
                   {"GMT Date", "gmt_date", &DisplayOptions::gmtDate}};
    for (const auto& c : options) {
        SCOPED_TRACE(c.label);
        const bool before = Options().*c.flag;
        // Two rounds for each option: one that starts out false is expected to be true after the
        // first choice and false again after the second, whatever its default is.
        for (const bool expected : {!before, before}) {
            Choose(c.label);
            EXPECT_EQ(Options().*c.flag, expected);
            // The file is read back straight after the choice, so the option has to be saved by
            // the command itself and not only at Quit.
            EXPECT_EQ(StoredFlag(c.key), expected);
            // Choose opens a menu of its own, so the mark is read from a newly opened one. It must
            // be closed again before the next Choose.
            ClickClock(B_SECONDARY_MOUSE_BUTTON);
            EXPECT_EQ(Find(c.label, "menu item").checked, expected);
            CloseMenu();
        }
    }
    EXPECT_TRUE(StoredFlag("seconds")) << "the other options are left alone";
}

// Show Seconds in polygon mode (false) and in skin mode (true).
class ShowSeconds : public Menu, public ::testing::WithParamInterface<bool> {};

TEST_P(ShowSeconds, ResizesByItsModesStepOnlyWhileTheTimeIsShown)
{
    const bool skinned = GetParam();
    if (skinned) {
        // The skin has to be on the boot volume before Start. The check of Skinned() after it
        // makes sure that the clock runs in the mode whose step is expected below.
        ASSERT_TRUE(WriteTestSkin(root));
    }
    Start();
    ASSERT_EQ(ReplicantTestAccess(host->Replicant()).Skinned(), skinned);
    const int32 wide = host->Width();
    const int32 wideTray = host->TrayWidth();
    // The widths are written out here and then compared with the constants, so a changed constant
    // fails on the next line and does not quietly shift what the test expects.
    const int32 step = skinned ? 30 : 27;
    ASSERT_EQ(step, static_cast<int32>(skinned ? kSecondsWidthSkin : kSecondsWidthPolygon));

    Choose("Show Seconds");
    EXPECT_EQ(host->Width(), wide - step);
    EXPECT_EQ(host->TrayWidth(), wideTray - step) << "the tray is laid out again";
    EXPECT_FALSE(Options().showSeconds);
    EXPECT_FALSE(StoredFlag("seconds"));
    Choose("Show Seconds");
    EXPECT_EQ(host->Width(), wide);
    EXPECT_EQ(host->TrayWidth(), wideTray);
    EXPECT_TRUE(StoredFlag("seconds"));

    // The date has the width of the time with seconds already: only mark, flag and file change.
    ClickClock(B_PRIMARY_MOUSE_BUTTON);
    ASSERT_TRUE(ReplicantTestAccess(host->Replicant()).DateShown());
    // The second choice above left the seconds on, so the first round here turns them off and the
    // second turns them on again.
    for (const bool expected : {false, true}) {
        Choose("Show Seconds");
        EXPECT_EQ(host->Width(), wide);
        EXPECT_EQ(host->TrayWidth(), wideTray);
        EXPECT_EQ(Options().showSeconds, expected);
        EXPECT_EQ(StoredFlag("seconds"), expected);
        ClickClock(B_SECONDARY_MOUSE_BUTTON);
        EXPECT_EQ(Find("Show Seconds", "menu item").checked, expected);
        CloseMenu();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ShowSeconds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             // Gives the test names the endings /Polygons and /Skin in place of /0
                             // and /1.
                             return mode.param ? "Skin" : "Polygons";
                         });

TEST_F(Menu, ColourWindowsOpenAtTheirFramesAndTheLastPickWins)
{
    Start();
    Choose("Foreground Colour...");
    // Chosen twice on purpose: the second choice has to open another window, not bring the first
    // one forward.
    Choose("Foreground Colour...");
    Choose("Background Colour...");
    std::vector<BRect> foreground, background;
    for (const AccessibleEntry& e : AccessibilityTree()) {
        if (e.role == "window" && e.label == "Foreground Colour")
            foreground.push_back(e.frame);
        if (e.role == "window" && e.label == "Background Colour")
            background.push_back(e.frame);
    }
    // Both foreground windows have the very same frame, so one hides the other. The background
    // window sits 110 pixels lower: the upper content ends at 170 and the lower one starts at 210,
    // which leaves both colour controls free to be clicked.
    EXPECT_EQ(foreground, std::vector<BRect>(2, BRect(100, 100, 451, 170)));
    EXPECT_EQ(background, std::vector<BRect>(1, BRect(100, 210, 451, 280)));
    EXPECT_FALSE(HostFileExists(SettingsPath("Lumitick"))) << "opening reports nothing";

    const rgb_color back = PickFirstCell("Background Colour");
    EXPECT_TRUE(SameRgb(Options().bgColor, back));
    EXPECT_TRUE(SameRgb(StoredColour("bgcolor"), back));

    // Each foreground window reports on its own; the one picked last wins.
    const rgb_color first = PickFirstCell("Foreground Colour");
    EXPECT_TRUE(SameRgb(Options().fgColor, first));
    // The two windows share a title and a frame, so closing one uncovers the other, and the later
    // clicks reach the one that is left.
    ClickOn("Foreground Colour", "close box");
    display.Settle();
    ASSERT_TRUE(FindAccessible("Foreground Colour", nullptr, "window")) << "one is left";
    const AccessibleEntry picker = Find("ctrlbox", "colour picker", "Foreground Colour");
    // A point further into the control than the first pick, to hit another colour. The test relies
    // on that: with the same colour twice, nothing would show that the second window's report was
    // taken.
    display.Click(picker.frame.LeftTop() + BPoint(12, 6));
    display.Settle();
    host->Sync();
    const rgb_color second = Options().fgColor;
    EXPECT_FALSE(SameRgb(second, first));
    EXPECT_TRUE(SameRgb(StoredColour("fgcolor"), second));
    // The colour in the options is turned back into the control's notation, so (10, 20, 30)
    // becomes "0a141e", and compared with what the remaining window shows. This ties the stored
    // colour to that window. Six digits and the final null fit into the eight bytes.
    EXPECT_EQ(Find("ctrlbox", "colour picker", "Foreground Colour").value.substr(1), [&] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", second.red, second.green, second.blue);
        return std::string(hex);
    }());
}

TEST_F(Menu, AReportWithoutItsColourSetsTheFallback)
{
    Start();
    const rgb_color white = make_color(255, 255, 255, 0), red = make_color(223, 0, 50, 0);
    const rgb_color three = make_color(1, 2, 3, 4);
    // The ways a report can fail to carry its colour: no field at all, a field of another type,
    // and a field of the right type with too few bytes.
    enum Field { kNone, kWrongType, kShort };
    const struct {
        uint32 code;
        const char* key;
        Field field;
        // Each message code has its own fallback, white for the foreground and a red for the
        // background, so swapped handling would show.
        rgb_color fallback;
    } cases[] = {{'CPCF', "fgcolor", kNone, white},
                 {'CPCF', "fgcolor", kShort, white},
                 {'CPCB', "bgcolor", kNone, red},
                 {'CPCB', "bgcolor", kWrongType, red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.field));
        // Something else first, so that the fallback shows.
        host->Window()->Lock();
        // The window's thread also works with these options, so they are changed under the
        // window's lock. The value 9, 9, 9, 9 is neither of the fallbacks and cannot pass for one.
        Options().fgColor = Options().bgColor = make_color(9, 9, 9, 9);
        host->Window()->Unlock();
        BMessage report(c.code);
        if (c.field == kWrongType)
            report.AddInt32(c.key, 7);
        // Three of the four bytes of a colour under the correct type code: a handler that looked
        // at the type alone would take it.
        if (c.field == kShort)
            report.AddData(c.key, B_RGB_COLOR_TYPE, &three, 3);
        // Sent as a colour window would report, but without one. Delivery is asynchronous, so the
        // options and the file are read only after Sync.
        BMessenger(&host->Replicant()).SendMessage(&report);
        host->Sync();
        const DisplayOptions& options = Options();
        EXPECT_EQ(c.code == 'CPCF' ? options.fgColor : options.bgColor, c.fallback);
        EXPECT_EQ(StoredColour(c.key), c.fallback);
    }
}

TEST_F(Menu, AboutShowsOneButtonAndGoesWhenDismissed)
{
    Start();
    Choose("About...");
    const AccessibleEntry about = Find("about", "alert");
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix and leaves the rest of the text open.
    EXPECT_EQ(about.value.rfind("Lumitick 2.8\n", 0), 0u) << about.value;
    int32 buttons = 0;
    // Each comparison adds 0 or 1. The window name keeps buttons of other windows out of the
    // count.
    for (const AccessibleEntry& e : AccessibilityTree())
        buttons += e.role == "button" && e.window == "about";
    EXPECT_EQ(buttons, 1);
    ClickOn("I Love BeOS!", "button", "about");
    display.Settle();
    EXPECT_FALSE(FindAccessible("about", nullptr, "alert"));
    EXPECT_FALSE(HostFileExists(SettingsPath("Lumitick")));
}

TEST_F(Menu, LaunchersStartRegisteredApplicationsAndNothingElse)
{
    Start();
    const char* const time = "application/x-vnd.Be-TIME";
    const char* const horavue = "application/x-vnd.orvel-Horavue";
    // Stands in for starting a program: it reports success and runs nothing, so only the
    // registry's launch count tells that a launch took place.
    const auto started = [](const BMessage*, team_id*) {
        return B_OK;
    };
    ASSERT_EQ(AppRegistry::Register(time, "/boot/preferences/Time", started), B_OK);
    ASSERT_EQ(AppRegistry::Register(horavue, "/boot/apps/Horavue", started), B_OK);
    Choose("Change Time...");
    EXPECT_EQ(AppRegistry::LaunchCount(time), 1);
    EXPECT_EQ(AppRegistry::LaunchCount(horavue), 0);
    Choose("Launch Horavue...");
    EXPECT_EQ(AppRegistry::LaunchCount(horavue), 1);

    // With the registry empty, both commands have nothing to start. The number of windows is taken
    // before they are chosen, so an alert about the failure would raise it.
    AppRegistry::Clear();
    const size_t windows = platform::Screen::Default().Messengers().size();
    Choose("Change Time...");
    Choose("Launch Horavue...");
    EXPECT_TRUE(host->HasReplicant());
    EXPECT_EQ(platform::Screen::Default().Messengers().size(), windows) << "nothing is shown";
    EXPECT_FALSE(HostFileExists(SettingsPath("Lumitick")));
}

TEST_F(Menu, QuitSavesThenLeavesTheTrayWhileItsWindowsLiveOn)
{
    Start();
    // Starts out false, so the check after Quit also fails if the callback is never run.
    bool savedFirst = false;
    // The callback notes whether the settings file is already there at the moment the item is
    // removed. A look after Quit could not tell the order of the two steps.
    host->JoinDeskbar([&] { savedFirst = HostFileExists(SettingsPath("Lumitick")); });
    ASSERT_TRUE(BDeskbar().HasItem("LtReplicant"));
    Choose("Foreground Colour...");
    Choose("RoviDuridid Prefs...");
    // Holding a share of the record keeps it alive after the replicant is gone, so the test can
    // still see what the updater window does to it.
    const std::shared_ptr<SharedUTSettings> record =
        ReplicantTestAccess(host->Replicant()).SharedRecord();

    Choose("Quit");
    display.Settle();
    EXPECT_TRUE(savedFirst) << "the settings are written before the item is removed";
    EXPECT_FALSE(host->HasReplicant());
    EXPECT_FALSE(BDeskbar().HasItem("LtReplicant"));
    // Both files are kept as they are right after Quit, to be compared at the end once the
    // remaining windows have been used and closed.
    const std::string saved = ReadHostFile(SettingsPath("Lumitick"));
    const std::string savedRecord = ReadHostFile(SettingsPath("LumitickUTSettings"));
    // ReadHostFile returns an empty string for a missing file, so without this check two missing
    // files would count as unchanged.
    ASSERT_FALSE(savedRecord.empty());

    // The colour window still picks; its report finds nobody. The updater window covers its
    // control: a click on its uncovered edge brings it to the front first.
    display.Click(BPoint(445, 135));
    // Read before the pick, as the value that the pick has to change.
    const AccessibleEntry picker = Find("ctrlbox", "colour picker", "Foreground Colour");
    display.Click(picker.frame.LeftTop() + BPoint(12, 6));
    display.Settle();
    EXPECT_NE(Find("ctrlbox", "colour picker", "Foreground Colour").value, picker.value);

    // The updater window still edits the record the replicant left behind.
    display.Click(BPoint(300, 236));
    ClickOn("Enable Time Updater", "check box", "RoviDuridid Prefs");
    display.Settle();
    EXPECT_TRUE(Find("NTP Server: ", "text field", "RoviDuridid Prefs").enabled);
    // The edit is seen in the shared record in memory, while the file checked at the end stays as
    // Quit left it.
    EXPECT_EQ(record->record.enabled, 1);
    ClickOn("RoviDuridid Prefs", "close box");
    ClickOn("Foreground Colour", "close box");
    display.Settle();
    EXPECT_FALSE(FindAccessible("RoviDuridid Prefs", nullptr, "window"));
    EXPECT_EQ(ReadHostFile(SettingsPath("Lumitick")), saved) << "nothing saves after Quit";
    EXPECT_EQ(ReadHostFile(SettingsPath("LumitickUTSettings")), savedRecord)
        << "the closed window's 'ssss' is lost";
}

// Where two decoded pictures first differ, "" when they are alike.
std::string FirstDifference(const platform::DecodedImage& shown,
                            const platform::DecodedImage& expected)
{
    // Comes first because the loop below uses one index for both pictures, which holds only when
    // they have the same size.
    if (shown.width != expected.width || shown.height != expected.height)
        return "the size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) +
               " instead of " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    for (size_t i = 0; i < shown.pixels.size(); i += 4) {
        // A pixel takes four bytes, of which the first three, blue, green and red, are compared. A
        // difference in the fourth is ignored.
        if (std::memcmp(&shown.pixels[i], &expected.pixels[i], 3) != 0) {
            const size_t pixel = i / 4;
            char text[96];
            // The bytes are printed in reverse, so that the text reads #rrggbb. The position comes
            // from the pixel's number: in a picture 4 wide, byte 20 starts pixel 5, which is
            // column 1 of row 1.
            std::snprintf(text, sizeof text, "(%zu, %zu): #%02x%02x%02x instead of #%02x%02x%02x",
                          pixel % shown.width, pixel / shown.width, shown.pixels[i + 2],
                          shown.pixels[i + 1], shown.pixels[i], expected.pixels[i + 2],
                          expected.pixels[i + 1], expected.pixels[i]);
            return text;
        }
    }
    return "";
}

// Pictures of the menu and the windows it opens, each cut from the screen at twice the size,
// look as the README shows them (docs/). LUMITICK_DOC_PICTURES names a folder to write them to
// instead, for a new look: then nothing is compared.
TEST_F(Menu, PicturesOfTheMenuAndItsWindows)
{
    const char* keep = std::getenv("LUMITICK_DOC_PICTURES");
    // Without the variable the pictures go to the test's own volume, which is removed after the
    // test.
    const std::string folder = keep != nullptr ? keep : root;
    Start();
    host->Ticks(1); // the clock shows the time under its menu
    // A window with its title tab above the content frame.
    const auto window = [&](const char* title) {
        // A negative inset enlarges the frame by 8 pixels on each side, and the top then goes up
        // 20 more for the tab. A frame of (100, 100, 451, 170) becomes (92, 72, 459, 178).
        BRect area = Find(title, "window").frame.InsetByCopy(-8, -8);
        area.top -= 20;
        return area;
    };
    const struct {
        const char* item; // opens what the picture shows; nullptr: the menu itself
        const char* title;
        const char* file;
    } pictures[] = {{nullptr, "LVPopUp", "menu.png"},
                    {"Foreground Colour...", "Foreground Colour", "foreground.png"},
                    {"Background Colour...", "Background Colour", "background.png"},
                    {"RoviDuridid Prefs...", "RoviDuridid Prefs", "updater.png"}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.file);
        BRect area;
        if (p.item == nullptr) {
            ClickClock(B_SECONDARY_MOUSE_BUTTON);
            // The union of the two frames, so that the picture holds the clock as well as the menu
            // opened from it.
            area = (Find("LVPopUp", "menu").frame | Find("Deskbar", "window").frame)
                       .InsetByCopy(-8, -8);
        } else {
            Choose(p.item);
            area = window(p.title);
        }
        const std::string path = folder + "/" + p.file;
        ASSERT_EQ(SnapshotArea(area, 2, path.c_str()), B_OK);
        platform::DecodedImage image;
        ASSERT_EQ(platform::ReadImage(path.c_str(), &image), B_OK);
        // SnapshotArea cuts the area to the screen, so the expected size has to come from the same
        // intersection. An area reaching past the edge gives a smaller picture.
        const BRect cut = area & platform::Screen::Default().Frame();
        // The integer width of a rectangle is one less than the pixels it covers: from 0 to 9 it
        // is 9, for 10 pixels, which makes 20 at twice the size.
        EXPECT_EQ(image.width, 2 * (cut.IntegerWidth() + 1));
        EXPECT_EQ(image.height, 2 * (cut.IntegerHeight() + 1));
        if (keep == nullptr) {
            platform::DecodedImage expected;
            const std::string docs = std::string(DOCS_DIR) + "/" + p.file;
            ASSERT_EQ(platform::ReadImage(docs.c_str(), &expected), B_OK) << docs;
            const std::string difference = FirstDifference(image, expected);
            if (!difference.empty()) {
                const std::string shown = ::testing::TempDir() + p.file;
                // The picture in the test's volume goes away with it, so a copy is left in the
                // temporary folder to be looked at. Overwriting is allowed because an earlier run
                // may have left a copy there.
                std::filesystem::copy_file(path, shown,
                                           std::filesystem::copy_options::overwrite_existing);
                // Not fatal, so the window is still closed below and the remaining pictures are
                // compared too.
                ADD_FAILURE() << "unlike " << docs << " at " << difference
                              << "; the picture shown is " << shown;
            }
        }
        // What was opened for one picture is closed before the next, or it could show up in that
        // picture.
        if (p.item == nullptr)
            CloseMenu();
        else
            ClickOn(p.title, "close box");
        display.Settle();
    }
}

} // namespace
