// The updater preferences window on screen: its start state, the rules by which its controls
// are usable, what typing and clicking store in the record, and closing it, first with a
// recorder in place of the replicant, then opened from the clock's menu.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <AppDefs.h>
#include <Autolock.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "../platform/interface/DisplayFixture.h"
#include "ClockOnScreen.h"
#include "timesync/TUPrefs.h"

namespace {

using platform::AccessibleEntry;
using platform::FindAccessible;

// These tests work the real window with injected clicks and keys, then check it from two sides:
// the accessibility tree tells what is shown, and the shared settings record tells what is stored.
// Tests that use Open() preset the record before the window exists and afterwards read it through
// Record(). Effects of a click or a committed field are checked after display.Settle(), which lets
// the input take effect first. The last two tests take another route: the clock is started, its
// menu opens the window, and the results are read back from the settings files after host->Sync().
constexpr char kTitle[] = "RoviDuridid Prefs";
constexpr char kEnable[] = "Enable Time Updater";
constexpr char kServer[] = "NTP Server: ";
constexpr char kOnBoot[] = "Update Time on Boot";
constexpr char kManually[] = "Update Time Manually";
constexpr char kEvery[] = "Update Time every: ";

class UpdaterWindow : public ClockOnScreen {
protected:
    void SetUp() override
    {
        ClockOnScreen::SetUp();
        // The recorder runs its own message loop, so it must be running before a window gets a
        // messenger to it.
        recorder = new platform::test::Recorder();
        recorder->Run();
        shared = std::make_shared<SharedUTSettings>();
        // No window exists yet, so the record can be filled without taking settingsLock. The
        // defaults leave the updater disabled, with "manually" chosen.
        SetDefaultUTSettings(shared->record);
    }
    void TearDown() override
    {
        // The base is torn down first, while the recorder still runs, so a notice sent during that
        // phase has a live target.
        ClockOnScreen::TearDown();
        // Quit() must be called with the looper locked, and it deletes the looper. That is why
        // there is no delete, and why the pointer must not be used afterwards.
        recorder->Lock();
        recorder->Quit();
    }

    // Shows a window on `shared` that reports to the recorder.
    TUPrefs* Open()
    {
        // The window deletes itself when it quits, so callers must not delete the returned pointer
        // or use it after closing.
        auto* window = new TUPrefs(BMessenger(recorder), BRect(100, 100, 430, 240), shared);
        window->Show();
        display.Settle();
        return window;
    }

    // Returns a copy taken under the lock, because the window's thread may write the record at the
    // same time. The copy does not follow later changes, so call this again after each step.
    UTSettings Record()
    {
        BAutolock lock(shared->settingsLock);
        return shared->record;
    }

    // The interval field (no label) is the only text field but the server's.
    AccessibleEntry Interval()
    {
        for (const AccessibleEntry& e : platform::AccessibilityTree()) {
            if (e.role == "text field" && e.label.empty() && e.window == kTitle)
                return e;
        }
        ADD_FAILURE() << "no interval field\n" << platform::DescribeAccessibilityTree();
        // ADD_FAILURE does not stop the test, so callers go on with an empty entry and may report
        // further failures that follow from this one.
        return AccessibleEntry();
    }

    // The high colour "minutes" is drawn in.
    rgb_color MinutesColour(BWindow* window)
    {
        // The view belongs to the window's thread, so its colour is read only with the window
        // locked.
        EXPECT_TRUE(window->Lock());
        const rgb_color colour = window->FindView("min")->HighColor();
        window->Unlock();
        return colour;
    }

    // Replaces the text of the field at `field` (screen) by `text`, typed key by key.
    void Retype(const AccessibleEntry& field, const std::string& text)
    {
        // The click gives the field the focus but may put the caret anywhere in the text. Moving
        // to the end first lets one backspace per old character empty the field: "60" takes two.
        // The entry must therefore be freshly looked up, since its value sets the count.
        display.Click(Centre(field.frame));
        display.InjectKey("\x04"); // end
        for (size_t i = 0; i < field.value.size(); i++)
            display.InjectKey("\x08");
        display.TypeText(text.c_str());
    }

    // Packs the state of five controls into one string, '+' for usable and '-' for greyed, in the
    // order server, on boot, manually, every, interval. "++++-" means that only the interval is
    // greyed. The enable box is left out and checked separately.
    std::string Enabled()
    {
        std::string states;
        for (const char* label : {kServer, kOnBoot, kManually, kEvery})
            states += Find(label, nullptr, kTitle).enabled ? '+' : '-';
        states += Interval().enabled ? '+' : '-';
        return states;
    }

    platform::test::Recorder* recorder = nullptr;
    // The fixture holds its own reference, so the record can still be read after the window is
    // gone.
    std::shared_ptr<SharedUTSettings> shared;
};

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kGrey = {128, 128, 128, 255};

bool Same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

TEST_F(UpdaterWindow, OpensShowingTheRecord)
{
    // The negative interval shows that the value is displayed as it stands, neither clamped nor
    // replaced.
    const struct {
        int32 minutes;
        const char* shown;
    } cases[] = {{60, "60"}, {-5, "-5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Safe without the lock: the first pass runs before any window is open, and the second
        // after the previous one has quit.
        shared->record.intervalMinutes = c.minutes;
        TUPrefs* window = Open();
        EXPECT_EQ(Find(kTitle, "window").frame, BRect(100, 100, 430, 240));
        const AccessibleEntry enable = Find(kEnable, "check box", kTitle);
        EXPECT_FALSE(enable.checked);
        EXPECT_TRUE(enable.enabled);
        EXPECT_EQ(Find(kServer, "text field", kTitle).value, "Enter a local NTP Server");
        EXPECT_TRUE(Find(kManually, "radio button", kTitle).checked);
        EXPECT_FALSE(Find(kOnBoot, "radio button", kTitle).checked);
        EXPECT_FALSE(Find(kEvery, "check box", kTitle).checked);
        EXPECT_EQ(Interval().value, c.shown);
        EXPECT_EQ(Enabled(), "-----");
        EXPECT_TRUE(Same(MinutesColour(window), kGrey));
        // Quit() needs the window locked and ends it. Lookups go by title, so this window must be
        // gone before the next pass opens another with the same one.
        window->Lock();
        window->Quit();
        display.Settle();
    }
    EXPECT_EQ(Record().intervalMinutes, -5) << "opening stores nothing but the enabled flag";
}

TEST_F(UpdaterWindow, ControlsAreUsableByTheEnableAndEveryBoxes)
{
    TUPrefs* window = Open();
    // The steps build on each other in one window, so their order matters. Four controls follow
    // the enable box alone, while the interval and the colour of "minutes" need both boxes. The
    // third step greys everything yet leaves updateEvery at 1, so the fourth brings back all five
    // with a single click.
    const struct {
        const char* click;
        const char* usable; // server, on boot, manually, every, interval
        bool black;
        uint8 enabled;
        uint8 every;
    } steps[] = {
        {kEnable, "++++-", false, 1, 0}, // every is off: the interval stays shut
        {kEvery, "+++++", true, 1, 1},
        {kEnable, "-----", false, 0, 1}, // every stays set in the record
        {kEnable, "+++++", true, 1, 1},
        {kEvery, "++++-", false, 1, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.click) + " -> " + s.usable);
        ClickOn(s.click, "check box", kTitle);
        display.Settle();
        EXPECT_EQ(Enabled(), s.usable);
        EXPECT_TRUE(Same(MinutesColour(window), s.black ? kBlack : kGrey));
        EXPECT_EQ(Record().enabled, s.enabled);
        EXPECT_EQ(Record().updateEvery, s.every);
    }
    EXPECT_TRUE(Find(kEnable, "check box", kTitle).enabled) << "never greyed itself";
}

TEST_F(UpdaterWindow, TypedIntervalsAreReadAsDecimalNumbers)
{
    // Both flags are needed before the interval field accepts typing.
    shared->record.enabled = 1;
    shared->record.updateEvery = 1;
    Open();
    const struct {
        const char* typed;
        bool byEnter; // else by leaving the field
        // Leading blanks are skipped and reading stops at the first character that is no digit, so
        // "15min" gives 15 and "abc" gives 0. Numbers beyond the int32 range stop at its nearest
        // limit.
        int32 stored;
    } cases[] = {{"15min", true, 15},
                 {"abc", false, 0},
                 {" 30", true, 30},
                 {"-5", false, -5},
                 {"99999999999", true, INT32_MAX},
                 {"-99999999999", false, INT32_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Retype(Interval(), c.typed);
        // This works only if the value left by the previous case differs from the one expected
        // now: before "abc" is committed the record holds 15, not 0. Keep neighbouring cases
        // different when adding one.
        EXPECT_NE(Record().intervalMinutes, c.stored) << "nothing is stored while typing";
        display.InjectKey(c.byEnter ? "\n" : "\t");
        display.Settle();
        EXPECT_EQ(Record().intervalMinutes, c.stored);
        EXPECT_EQ(Interval().value, c.typed) << "the text stays as typed";
    }
}

TEST_F(UpdaterWindow, RadioButtonsStoreTheirPair)
{
    shared->record.enabled = 1;
    Open();
    const struct {
        const char* click;
        uint8 onBoot, manually;
    } cases[] = {{kOnBoot, 1, 0}, {kManually, 0, 1}, {kOnBoot, 1, 0}};
    // "Manually" is the default, so the first click is a real change. The later ones switch back
    // and forth, and each must clear one flag as it sets the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        ClickOn(c.click, "radio button", kTitle);
        display.Settle();
        EXPECT_EQ(Record().updateOnBoot, c.onBoot);
        EXPECT_EQ(Record().updateManually, c.manually);
        EXPECT_TRUE(Find(c.click, "radio button", kTitle).checked);
    }
}

TEST_F(UpdaterWindow, AServerNameIsStoredAndCutTo255Characters)
{
    shared->record.enabled = 1;
    Open();
    const std::string name = "ntp.example.org";
    Retype(Find(kServer, "text field", kTitle), name);
    display.InjectKey("\n");
    display.Settle();
    EXPECT_STREQ(Record().serverName, name.c_str());

    const std::string longName(300, 'a');
    // The field is looked up again because it now holds the 15 characters of the first name, and
    // Retype has to erase exactly those.
    Retype(Find(kServer, "text field", kTitle), longName);
    display.InjectKey("\t");
    display.Settle();
    const UTSettings record = Record();
    // The bounded count cannot run past the array: with no terminator it would return the array's
    // size.
    EXPECT_EQ(strnlen(record.serverName, sizeof record.serverName), 255u);
    EXPECT_EQ(std::string(record.serverName), longName.substr(0, 255));
}

TEST_F(UpdaterWindow, ClosingSendsOneClosedNoticeAndStoresNothingMore)
{
    Open();
    ClickOn(kEnable, "check box", kTitle);
    display.Settle();
    // Taken after the click has settled, so a difference found later can only come from closing.
    const UTSettings before = Record();
    ClickOn(kTitle, "close box");
    display.Settle();
    EXPECT_FALSE(FindAccessible(kTitle, nullptr, "window"));
    const std::vector<uint32> codes = recorder->Codes();
    // Fatal on purpose, since the next lines index the first entry.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], static_cast<uint32>('ssss'));
    EXPECT_TRUE(recorder->Messages()[0].IsEmpty());
    const UTSettings after = Record();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_FALSE(HostFileExists(SettingsPath("LumitickUTSettings"))) << "the window saves nothing";
}

// Text typed into a field is kept when the window is closed before Enter or Tab: the closing
// window takes the focus away, and the field reports its text first.
TEST_F(UpdaterWindow, TextTypedAndNotCommittedIsKeptWhenTheWindowCloses)
{
    shared->record.enabled = 1;
    shared->record.updateEvery = 1;
    const struct {
        const char* field;
        const char* typed;
    } cases[] = {{kServer, "pool.ntp.example"}, {nullptr, "15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Open();
        // The interval field has no label to search for, so a null name selects it.
        Retype(c.field != nullptr ? Find(c.field, "text field", kTitle) : Interval(), c.typed);
        // No Enter, Tab or settling comes in between, so closing itself has to bring about the
        // commit.
        ClickOn(kTitle, "close box");
        display.Settle();
        EXPECT_FALSE(FindAccessible(kTitle, nullptr, "window"));
    }
    EXPECT_STREQ(Record().serverName, "pool.ntp.example");
    EXPECT_EQ(Record().intervalMinutes, 15);
    // One notice for each of the two windows; both wrote to the same record, so the server name
    // from the first pass is still there after the second.
    EXPECT_EQ(recorder->Codes(), (std::vector<uint32>{'ssss', 'ssss'}));
}

TEST_F(UpdaterWindow, FromTheMenuATypedServerIsSavedWhenTheWindowCloses)
{
    Start();
    Choose("RoviDuridid Prefs...");
    ClickOn(kEnable, "check box", kTitle);
    display.Settle();
    Retype(Find(kServer, "text field", kTitle), "ntp.example.org");
    ClickOn(kTitle, "close box");
    display.Settle();
    // The file is written on the clock's side after the window closes, so the host is synchronised
    // before the settings are loaded.
    host->Sync();
    UTSettings stored;
    LoadUTSettings(stored);
    EXPECT_EQ(stored.enabled, 1);
    EXPECT_STREQ(stored.serverName, "ntp.example.org");
}

TEST_F(UpdaterWindow, FromTheMenuOneAtATimeAndClosingSavesBothFiles)
{
    Start();
    Choose("RoviDuridid Prefs...");
    ASSERT_TRUE(FindAccessible(kTitle, nullptr, "window"));
    ClickClock(B_SECONDARY_MOUSE_BUTTON);
    EXPECT_FALSE(Find("RoviDuridid Prefs...", "menu item").enabled) << "one window at a time";
    // Greyed because the updater is still disabled at this point.
    EXPECT_FALSE(Find("Update Time Now", "menu item").enabled);
    CloseMenu();

    ClickOn(kEnable, "check box", kTitle);
    display.Settle();
    ClickClock(B_SECONDARY_MOUSE_BUTTON);
    EXPECT_FALSE(Find("Update Time Now", "menu item").enabled) << "follows only on closing";
    CloseMenu();
    // The enable click has already changed the setting, yet neither file appears while the window
    // is open.
    EXPECT_FALSE(HostFileExists(SettingsPath("LumitickUTSettings")));
    EXPECT_FALSE(HostFileExists(SettingsPath("Lumitick")));

    ClickOn(kTitle, "close box");
    display.Settle();
    host->Sync();
    ClickClock(B_SECONDARY_MOUSE_BUTTON);
    // Closing frees the menu item for another window, and only now does "Update Time Now" follow
    // the enabled flag.
    EXPECT_TRUE(Find("RoviDuridid Prefs...", "menu item").enabled);
    EXPECT_TRUE(Find("Update Time Now", "menu item").enabled);
    CloseMenu();
    UTSettings stored;
    LoadUTSettings(stored);
    EXPECT_EQ(stored.enabled, 1);
    EXPECT_TRUE(HostFileExists(SettingsPath("Lumitick")));
}

} // namespace
