// Controls driven through the display: check boxes, radio groups, text editing and commit, the
// colour control, buttons; their messages, states and looks.
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Clipboard.h>
#include <ColorControl.h>
#include <Message.h>
#include <RadioButton.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayFixture.h"
#include "app/ClipboardHost.h"
#include "interface/Look.h"
#include "interface/WindowState.h"

namespace platform::test {
namespace {

// A window whose messages (those its controls send it, with no target of their own) are kept.
class PanelWindow : public BWindow {
public:
    PanelWindow(BRect frame, Recorder* recorder)
        : BWindow(frame, "panel", B_TITLED_WINDOW,
                  B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS),
          fRecorder(recorder)
    {
        parent = new BView(Bounds(), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
        parent->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        AddChild(parent);
    }
    // Passes on codes from 'a' (97) upwards, which takes in the multi-character codes of these
    // tests: 'etu' is 0x657475. Smaller codes and the menu's closing message stay with BWindow,
    // which needs them for its own work.
    void MessageReceived(BMessage* message) override
    {
        if (message->what >= 'a' && message->what != platform::kCloseMenuMessage) {
            BMessenger(fRecorder).SendMessage(message);
            return;
        }
        BWindow::MessageReceived(message);
    }
    // Public because ShowPanel and some tests add their views here. It fills the window from its
    // top left corner, so a view's frame in it is also its frame in the window.
    BView* parent;

private:
    // Not owned: the window only sends to it, so the recorder has to outlive the window.
    Recorder* fRecorder;
};

class ControlsTest : public DisplayFixture {
protected:
    // A shown panel window at (100, 100) with the views added to its parent view.
    PanelWindow* ShowPanel(std::vector<BView*> views)
    {
        // The tests compute screen positions from this corner: a view at (10, 10) in the parent
        // stands at (110, 110) on the screen. Moving the window breaks the fixed coordinates used
        // further down.
        PanelWindow* window = new PanelWindow(BRect(100, 100, 430, 240), recorder);
        for (BView* view : views)
            window->parent->AddChild(view);
        window->Show();
        // Waits for the display after Show, so that a test can look up entries and click as soon
        // as it has the window.
        display.Settle();
        return window;
    }
    // Reads the value under the window's lock, since the window's own thread changes it when it
    // handles a click or a key.
    int32 ValueOf(BWindow* window, BControl* control)
    {
        window->Lock();
        const int32 value = control->Value();
        window->Unlock();
        return value;
    }
};

// Follows one box through clicks, an abandoned press, the disabled state and the keyboard. The
// message count runs on through all of it: two after the clicks, still two after the refused
// attempts, three after the space.
TEST_F(ControlsTest, ACheckBoxTogglesAndInvokesItsWindowUnlessDisabled)
{
    auto* box =
        new BCheckBox(BRect(10, 10, 200, 30), "check", "Enable Time Updater", new BMessage('etu'));
    PanelWindow* window = ShowPanel({box});
    EXPECT_TRUE(Find("Enable Time Updater", "check box").enabled);

    ClickOn("Enable Time Updater");
    EXPECT_EQ(ValueOf(window, box), B_CONTROL_ON);
    EXPECT_TRUE(Find("Enable Time Updater").checked);
    ClickOn("Enable Time Updater");
    EXPECT_EQ(ValueOf(window, box), B_CONTROL_OFF);
    const std::vector<BMessage> sent = recorder->Messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].what, static_cast<uint32>('etu'));
    // Starts at a value that is neither on nor off, so a message without the field cannot pass.
    int32 value = -1;
    // The message carries the state after the change: the first click turned the box on, so its
    // value is on although the box is off again by now.
    EXPECT_EQ(sent[0].FindInt32("be:value", &value), B_OK);
    EXPECT_EQ(value, B_CONTROL_ON);

    // Pressed inside, released outside: nothing happens.
    const BRect frame = Find("Enable Time Updater").frame;
    // The window ends at (430, 240), so the release at (600, 500) is outside the box and outside
    // the window too.
    display.InjectMouse(Centre(frame), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(BPoint(600, 500), 0);
    EXPECT_EQ(ValueOf(window, box), B_CONTROL_OFF);

    // The test runs outside the window's thread, so it takes the lock before it changes a view of
    // a shown window.
    window->Lock();
    box->SetEnabled(false);
    window->Unlock();
    EXPECT_FALSE(Find("Enable Time Updater").enabled);
    ClickOn("Enable Time Updater");
    EXPECT_EQ(ValueOf(window, box), B_CONTROL_OFF);
    // Neither the abandoned press nor the click on the disabled box added a message.
    EXPECT_EQ(recorder->Messages().size(), 2u);

    // Space toggles the focused box.
    window->Lock();
    box->SetEnabled(true);
    // Injected keys go to the view with the focus, so without this the space would not reach the
    // box.
    box->MakeFocus(true);
    window->Unlock();
    display.InjectKey(" ");
    EXPECT_EQ(ValueOf(window, box), B_CONTROL_ON);
    EXPECT_EQ(recorder->Messages().size(), 3u);
}

// The group is formed by the parent view: `boot` and `manual` share the BBox and switch each other
// off, while `other` sits directly in the window's parent view and must stay on throughout.
TEST_F(ControlsTest, RadioButtonsOfOneParentKeepExactlyOneOn)
{
    BBox* group = new BBox(BRect(10, 10, 320, 60), "group");
    auto* boot = new BRadioButton(BRect(10, 10, 130, 30), "boot", "Update Time on Boot",
                                  new BMessage('utob'));
    auto* manual = new BRadioButton(BRect(140, 10, 300, 30), "manual", "Update Time Manually",
                                    new BMessage('utmy'));
    group->AddChild(boot);
    group->AddChild(manual);
    // A button of another parent is a group of its own.
    auto* other =
        new BRadioButton(BRect(10, 80, 130, 100), "other", "Elsewhere", new BMessage('othr'));
    PanelWindow* window = ShowPanel({group, other});
    window->Lock();
    // Set by the program, these values send no message: the first click below is expected to bring
    // the count to one, not three.
    manual->SetValue(B_CONTROL_ON);
    other->SetValue(B_CONTROL_ON);
    window->Unlock();

    // The state after a click: both values of the group and the messages received since the start
    // of the test, not by that click alone.
    struct Step {
        const char* click;
        int32 boot, manual;
        size_t messages;
    };
    const Step steps[] = {
        {"Update Time on Boot", 1, 0, 1},
        {"Update Time on Boot", 1, 0, 1}, // already on: no message
        {"Update Time Manually", 0, 1, 2},
        {"Update Time on Boot", 1, 0, 3},
    };
    for (const Step& step : steps) {
        ClickOn(step.click);
        EXPECT_EQ(ValueOf(window, boot), step.boot) << step.click;
        EXPECT_EQ(ValueOf(window, manual), step.manual) << step.click;
        EXPECT_EQ(ValueOf(window, other), B_CONTROL_ON);
        EXPECT_EQ(recorder->Messages().size(), step.messages);
    }
    // A button that is switched off by its neighbour sends nothing, so three changes give three
    // codes, each from the button that was clicked on.
    EXPECT_EQ(recorder->Codes(), (std::vector<uint32>{'utob', 'utmy', 'utob'}));
}

// The recorder's count tells editing and committing apart: typing sends nothing, while Enter or
// leaving the field sends the control's message once if the text was edited since the last commit.
TEST_F(ControlsTest, TextIsEditedAtTheCaretAndCommittedOnceChanged)
{
    auto* server = new BTextControl(BRect(10, 20, 280, 40), "server", "NTP Server: ", nullptr,
                                    new BMessage('ntps'));
    // The divider is measured from the control's own left edge, and splits it into 60 pixels of
    // label and the field after them.
    server->SetDivider(60);
    auto* interval =
        new BTextControl(BRect(10, 60, 100, 80), "inteval", nullptr, "60", new BMessage('utit'));
    PanelWindow* window = ShowPanel({server, interval});
    // Copies the text into a string while the lock is held, because the pointer from Text()
    // belongs to the control and the window's thread may edit it afterwards.
    auto text = [&](BTextControl* control) {
        window->Lock();
        const std::string value = control->Text();
        window->Unlock();
        return value;
    };

    const AccessibleEntry field = Find("NTP Server: ", "text field");
    // The 110 is the window's 100 plus the control's 10.
    EXPECT_EQ(field.frame.left, 110 + 60); // the field starts at the divider
    display.Click(Centre(field.frame));
    // The X at the end is there for Backspace to remove.
    display.TypeText("pool.ntp.orgX");
    display.InjectKey("\x08"); // Backspace
    EXPECT_EQ(text(server), "pool.ntp.org");
    EXPECT_TRUE(recorder->Messages().empty());
    display.InjectKey("\n");
    EXPECT_EQ(recorder->Codes(), std::vector<uint32>{'ntps'});
    display.InjectKey("\n"); // nothing changed since
    EXPECT_EQ(recorder->Messages().size(), 1u);

    // A null ends the keys, since the loop below stops at it; four places therefore hold at most
    // three keys.
    struct Edit {
        const char* keys[4];
        const char* result;
    };
    // Each row goes on from the text and caret the row before left. After Home and "1" the caret
    // is behind the 1, so Right passes the p and Delete takes the first o. End and Left then put
    // it before the g, where Backspace takes the r.
    const Edit edits[] = {
        {{"\x01", "1", nullptr}, "1pool.ntp.org"},          // Home, type
        {{"\x1d", "\x7f", nullptr}, "1pol.ntp.org"},        // Right, Delete
        {{"\x04", "\x1c", "\x08", nullptr}, "1pol.ntp.og"}, // End, Left, Backspace
    };
    for (const Edit& edit : edits) {
        for (const char* const* key = edit.keys; *key != nullptr; key++)
            display.InjectKey(*key);
        EXPECT_EQ(text(server), edit.result);
    }
    // Leaving a changed field commits it; Tab goes on to the next field.
    display.InjectKey("\t");
    // The second code comes from Tab: the three rows of edits count as one uncommitted change.
    EXPECT_EQ(recorder->Codes(), (std::vector<uint32>{'ntps', 'ntps'}));
    window->Lock();
    EXPECT_TRUE(interval->IsFocus());
    // Changes the focused field from the program, so the next Tab leaves a field whose text is new
    // but was not edited by the user.
    interval->SetText("15");
    window->Unlock();
    display.InjectKey("\t");
    EXPECT_EQ(recorder->Messages().size(), 2u); // SetText is no edit
    EXPECT_EQ(Find("", "text field").value, "15");
}

// A window that closes takes the focus away first: a field edited but not committed reports
// its text, and the window handles that before it goes.
// What a clipboard of the session holds as text.
std::string ClipboardText(const char* name)
{
    // A failed lock is returned as a text of its own, so the comparison in the caller fails and
    // names the reason.
    BClipboard clipboard(name);
    if (!clipboard.Lock())
        return "not locked";
    // The qualified name picks the platform's function, which takes the clipboard's message; the
    // local one of the same name takes a clipboard's name. The text is copied out before the
    // unlock.
    const std::string text = platform::ClipboardText(*clipboard.Data());
    clipboard.Unlock();
    return text;
}

// Runs one field through a long chain of keys and mouse actions, and checks after each step both
// its text and the clipboard. Every step builds on the text, caret and selection left by the one
// before, so steps cannot be reordered or removed alone.
TEST_F(ControlsTest, SelectionsComeFromShiftShortcutsAndTheMouseAndGoThroughTheClipboard)
{
    auto* server = new BTextControl(BRect(10, 20, 280, 40), "server",
                                    "NTP Server: ", "pool.ntp.org", new BMessage('ntps'));
    server->SetDivider(60);
    PanelWindow* window = ShowPanel({server});
    auto text = [&] {
        window->Lock();
        const std::string value = server->Text();
        window->Unlock();
        return value;
    };
    const BRect field = Find("NTP Server: ", "text field").frame;
    display.Click(BPoint(field.right - 4, Centre(field).y)); // the caret after the text
    // A known content to start with, so that a step which writes the clipboard too early shows:
    // selecting "org" must leave "before" in place until Ctrl+C.
    platform::SetClipboardTextFromHost(platform::kSystemClipboard, "before");

    constexpr uint32 kShift = B_SHIFT_KEY, kCtrl = B_CONTROL_KEY, kCmd = B_COMMAND_KEY;
    // Both texts are compared once, after the key has been sent `times` times.
    struct Step {
        const char* bytes;
        uint32 modifiers;
        int times;
        const char* text;      // the field's text afterwards
        const char* clipboard; // be_clipboard's afterwards
    };
    // Some steps change neither text and are proved by the next one: Shift+End by the cut that
    // empties the field, the command key's "a" by the typing that replaces everything. Near the
    // end, two Lefts from behind "time." put the caret before the e, which Delete removes.
    const Step steps[] = {
        {"\x1c", kShift, 3, "pool.ntp.org", "before"}, // Shift+Left thrice selects "org"
        {"c", kCtrl, 1, "pool.ntp.org", "org"},
        {"net", 0, 1, "pool.ntp.net", "org"},       // typing replaces the selection
        {"\x01", 0, 1, "pool.ntp.net", "org"},      // Home
        {"\x04", kShift, 1, "pool.ntp.net", "org"}, // Shift+End selects all of it
        {"x", kCtrl, 1, "", "pool.ntp.net"},        // cut
        {"v", kCtrl, 2, "pool.ntp.netpool.ntp.net", "pool.ntp.net"},
        {"a", kCmd, 1, "pool.ntp.netpool.ntp.net", "pool.ntp.net"}, // the command key's own
        {"time.example", 0, 1, "time.example", "pool.ntp.net"},
        {"\x1c", kCtrl | kShift, 1, "time.example", "pool.ntp.net"}, // the word "example"
        {"\x08", 0, 1, "time.", "pool.ntp.net"},                     // Backspace removes it
        {"\x1c", 0, 2, "time.", "pool.ntp.net"},
        {"\x7f", 0, 1, "tim.", "pool.ntp.net"}, // Delete after the caret
    };
    for (const Step& step : steps) {
        for (int n = 0; n < step.times; n++) {
            // Several bytes without modifiers are text to be typed; a single byte, such as \x01
            // for Home, or a key with modifiers is sent as one key press.
            if (step.modifiers == 0 && strlen(step.bytes) > 1)
                display.TypeText(step.bytes);
            else
                display.InjectKey(step.bytes, 0, step.modifiers);
        }
        EXPECT_EQ(text(), step.text) << step.bytes << " with " << step.modifiers;
        EXPECT_EQ(ClipboardText(platform::kSystemClipboard), step.clipboard) << step.bytes;
    }

    // Pasted text is one line, and pasting replaces the selection.
    platform::SetClipboardTextFromHost(platform::kSystemClipboard, "a\tb\nc\x07");
    // Selects what the steps left, "tim.", so that the paste replaces it. In the pasted text the
    // tab and the line break become spaces and the control character \x07 is dropped.
    display.InjectKey("a", 0, kCtrl);
    display.InjectKey("v", 0, kCtrl);
    EXPECT_EQ(text(), "a b c");

    // A double click selects the word under it, a drag what it passes over; both become the
    // primary selection, which the middle button pastes where it presses.
    window->Lock();
    server->SetText("alpha beta gamma");
    // The text starts a little inside the field's edge. The points below add the width of a
    // leading part of the text to this, so they fall between two letters whatever the font: after
    // "alpha be" and after "alpha beta ga".
    const float left = field.left + 3;
    const float betaMiddle = left + server->StringWidth("alpha be");
    const float gammaMiddle = left + server->StringWidth("alpha beta ga");
    window->Unlock();
    const float y = Centre(field).y;
    // The last argument is the click count: 2 makes this press a double click, and the release
    // carries the same count.
    display.InjectMouse(BPoint(betaMiddle, y), B_PRIMARY_MOUSE_BUTTON, 2);
    display.InjectMouse(BPoint(betaMiddle, y), 0, 2);
    display.InjectKey("c", 0, kCtrl);
    EXPECT_EQ(ClipboardText(platform::kSystemClipboard), "beta");
    // Ctrl+C filled the system clipboard, but the primary one was filled by selecting alone.
    EXPECT_EQ(ClipboardText(platform::kPrimaryClipboard), "beta");
    // A drag is a press, a move with the button still held and a release. It runs from the text's
    // start to the middle of "beta", which selects "alpha be".
    display.InjectMouse(BPoint(left, y), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(BPoint(betaMiddle, y), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(BPoint(betaMiddle, y), 0);
    EXPECT_EQ(ClipboardText(platform::kPrimaryClipboard), "alpha be") << "dragged over";
    display.InjectMouse(BPoint(gammaMiddle, y), B_TERTIARY_MOUSE_BUTTON);
    display.InjectMouse(BPoint(gammaMiddle, y), 0);
    // The eight letters of the primary selection went in after "alpha beta ga", where the button
    // was pressed, and "mma" follows them. The earlier selection was not replaced.
    EXPECT_EQ(text(), "alpha beta gaalpha bemma");
    // A click places the caret: typing goes there.
    display.Click(BPoint(left + server->StringWidth("alpha") + 1, y));
    // The click was one pixel beyond the width of "alpha", nearest to the gap behind it, so the
    // mark lands before the space.
    display.TypeText("!");
    EXPECT_EQ(text(), "alpha! beta gaalpha bemma");
}

// A text longer than its field is drawn inside the field only, scrolled to keep the caret in
// sight, also when Home takes the caret back to the start.
TEST_F(ControlsTest, ALongTextStaysInsideItsFieldAndScrollsWithTheCaret)
{
    auto* server = new BTextControl(BRect(10, 20, 280, 40), "server", "NTP Server: ", "",
                                    new BMessage('ntps'));
    server->SetDivider(60);
    PanelWindow* window = ShowPanel({server});
    const BRect field = Find("NTP Server: ", "text field").frame;
    // The 60 pixels left of the field hold the label. Text drawn without clipping to the field
    // would spill into them once it scrolls left.
    const BRect label(field.left - 60, field.top, field.left - 1, field.bottom);
    auto dark = [](rgb_color c) {
        return c.red < 100 && c.green < 100 && c.blue < 100;
    };
    const int32 labelInk = CountPixels(label, dark);
    // Makes sure that there is label ink to count, since comparing zero with zero later would
    // prove nothing.
    ASSERT_GT(labelInk, 10);
    display.Click(Centre(field));
    std::string name;
    // Six parts of 26 characters make 156, far more than fit in a control 270 pixels wide that
    // gives 60 of them to its label.
    for (int i = 0; i < 6; i++)
        name += "a-very-long-server-name-" + std::to_string(i) + ".";
    display.TypeText(name.c_str());
    EXPECT_EQ(CountPixels(label, dark), labelInk) << "the text painted over the label";
    // Beside the caret (at the text's start once Home took it there), left of the field's end.
    const BRect start(field.left + 5, field.top + 2, field.left + 60, field.bottom - 2);
    // Taken with the caret at the text's end, so this strip shows some middle part of the name; it
    // is compared at the end of the test.
    const int32 scrolledInk = CountPixels(start, dark);
    display.InjectKey("\x01"); // Home
    EXPECT_EQ(CountPixels(label, dark), labelInk);
    // Back at the start, the field shows what an unscrolled one of that text shows.
    auto* fresh =
        new BTextControl(BRect(10, 60, 280, 80), "fresh", "Fresh: ", name.c_str(), nullptr);
    // The same width and divider as the first field, 40 pixels lower, so the strip moved down by
    // 40 covers the same part of the text. It never had the focus or a caret, so it was never
    // scrolled.
    fresh->SetDivider(60);
    window->Lock();
    window->parent->AddChild(fresh);
    window->Unlock();
    const int32 freshInk = CountPixels(start.OffsetByCopy(0, 40), dark);
    EXPECT_EQ(CountPixels(start, dark), freshInk) << "Home scrolled back";
    // Without this the check above could pass for a field that never scrolled at all.
    EXPECT_NE(scrolledInk, freshInk) << "the end of the text was shown before";
}

TEST_F(ControlsTest, AFieldEditedWhenItsWindowClosesReportsBeforeTheWindowGoes)
{
    // A panel that announces its own end, by a message to the recorder and by a promise the test
    // can wait for. The message is sent first, so it is on its way to the recorder before the test
    // goes on.
    class ClosingPanel : public PanelWindow {
    public:
        using PanelWindow::PanelWindow;
        ~ClosingPanel() override
        {
            BMessenger(told).SendMessage('gone');
            gone.set_value();
        }
        // Must be set before the window closes, since the destructor sends to it.
        Recorder* told = nullptr;
        std::promise<void> gone;
    };
    // The codes are compared in order: the field's message has to come before the one from the
    // window's destructor.
    const struct {
        const char* what;
        const char* typed;
        std::vector<uint32> codes;
    } cases[] = {
        {"edited", "pool", {'ntps', 'gone'}},
        {"left as it was", "", {'gone'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder keeps its messages from one case to the next, so each case compares only
        // those after this count.
        const size_t before = recorder->Messages().size();
        auto* window = new ClosingPanel(BRect(100, 100, 430, 240), recorder);
        window->told = recorder;
        // Taken while the window still exists: closing deletes the window and the promise in it,
        // but the future keeps the result. The window pointer must not be used after the click on
        // the close box.
        std::future<void> gone = window->gone.get_future();
        window->parent->AddChild(new BTextControl(BRect(10, 20, 280, 40), "server",
                                                  "NTP Server: ", nullptr, new BMessage('ntps')));
        window->Show();
        display.Settle();
        display.Click(Centre(Find("NTP Server: ", "text field").frame));
        display.TypeText(c.typed);
        EXPECT_EQ(recorder->Messages().size(), before) << "nothing committed while typing";
        ClickOn("panel", "close box");
        // The window goes in its own thread, so the test waits for it. The limit turns a window
        // that never closes into a failure instead of a hang.
        ASSERT_EQ(gone.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_FALSE(FindAccessible("panel", nullptr, "window"));
        const std::vector<uint32> codes = recorder->Codes();
        EXPECT_EQ(std::vector<uint32>(codes.begin() + static_cast<long>(before), codes.end()),
                  c.codes);
    }
}

// The two messages answer different questions: 'edit' goes out for each change of the text by the
// user, 'done' only when the text is committed.
TEST_F(ControlsTest, EveryEditSendsTheModificationMessageAndTheCommitItsOwn)
{
    auto* field =
        new BTextControl(BRect(10, 20, 280, 40), "find", "Find: ", nullptr, new BMessage('done'));
    field->SetModificationMessage(new BMessage('edit'));
    PanelWindow* window = ShowPanel({field});
    display.Click(Centre(Find("Find: ", "text field").frame));
    display.TypeText("ab");
    display.InjectKey("\x08");
    display.InjectKey("\x1c"); // Left moves the caret and changes nothing
    // Two letters and one Backspace make three changes; the Left after them adds none.
    EXPECT_EQ(recorder->Codes(), (std::vector<uint32>{'edit', 'edit', 'edit'}));
    display.InjectKey("\n");
    EXPECT_EQ(recorder->Codes(), (std::vector<uint32>{'edit', 'edit', 'edit', 'done'}));
    window->Lock();
    // Called while the modification message is still set, so its silence shows that the program's
    // own changes are not reported. Only then is the message removed, and the "c" typed next is an
    // edit with nothing to send.
    field->SetText("set by the program");
    field->SetModificationMessage(nullptr);
    window->Unlock();
    display.TypeText("c");
    EXPECT_EQ(recorder->Messages().size(), 4u) << "neither SetText nor edits without a message";
}

// Checks the ways to invoke a button and those that must not: a release elsewhere, a disabled
// button and any other key.
TEST_F(ControlsTest, AButtonInvokesOnAReleaseInsideItOrOnSpaceAndEnter)
{
    auto* set = new BButton(BRect(10, 20, 90, 44), "set", "Set", new BMessage('set!'));
    auto* off = new BButton(BRect(100, 20, 180, 44), "off", "Off", new BMessage('off!'));
    off->SetEnabled(false);
    PanelWindow* window = ShowPanel({set, off});
    const AccessibleEntry button = Find("Set", "button");
    EXPECT_FALSE(Find("Off", "button").enabled);
    display.Click(Centre(button.frame));
    EXPECT_EQ(recorder->Codes(), std::vector<uint32>{'set!'});
    // Pressed inside, released outside: no.
    display.InjectMouse(Centre(button.frame), B_PRIMARY_MOUSE_BUTTON);
    // This point is (230, 184): right of the button and below it, and below the neighbouring
    // disabled button too, so the release is on neither.
    display.InjectMouse(BPoint(button.frame.right + 40, button.frame.bottom + 40), 0);
    display.Click(Centre(Find("Off", "button").frame));
    EXPECT_EQ(recorder->Messages().size(), 1u);
    window->Lock();
    // Gives the button the focus so that the keys below reach it.
    set->MakeFocus(true);
    window->Unlock();
    display.InjectKey(" ");
    display.InjectKey("\n");
    display.InjectKey("x");
    // One from the click, one each from space and Enter, none from the x.
    EXPECT_EQ(recorder->Codes(), (std::vector<uint32>{'set!', 'set!', 'set!'}));
}

// Covers the packed value, the size for each layout, and picking with the mouse, where a drag
// reports each new cell while the button is still down.
TEST_F(ControlsTest, TheColourControlPacksItsValueAndReportsEveryPick)
{
    auto* control = new BColorControl(BPoint(10, 10), B_CELLS_32x8, 4.0f, "ctrlbox",
                                      new BMessage('ClrP'), true);
    // The size is columns and rows times the cell size, plus one: 32 * 4 + 1 = 129 across and 8 *
    // 4 + 1 = 33 down from the corner at (10, 10).
    EXPECT_EQ(control->Frame(), BRect(10, 10, 10 + 32 * 4 + 1, 10 + 8 * 4 + 1));
    control->SetValue(make_color(200, 100, 50, 0));
    // Red is in the top byte, then green and blue: 200, 100 and 50 are 0xC8, 0x64 and 0x32. The
    // low byte stays zero, and the alpha of 0 given here reads back as 255.
    EXPECT_EQ(static_cast<uint32>(control->Value()), 0xC8643200u);
    EXPECT_EQ(control->ValueAsColor(), make_color(200, 100, 50, 255));
    control->SetValue(static_cast<int32>(0x0A141EFFu)); // the low byte is not kept
    EXPECT_EQ(static_cast<uint32>(control->Value()), 0x0A141E00u);

    // `size` is the bottom right corner of the bounds, by the same rule: 4 columns and 64 rows of
    // 2 pixels give (4 * 2 + 1, 64 * 2 + 1) = (9, 129).
    struct Layout {
        color_control_layout layout;
        float cell;
        BPoint size;
    };
    const Layout layouts[] = {
        {B_CELLS_4x64, 2, BPoint(9, 129)},
        {B_CELLS_16x16, 3, BPoint(49, 49)},
        {B_CELLS_64x4, 5, BPoint(321, 21)},
        {B_CELLS_32x8, 0, BPoint(33, 9)}, // a cell is at least a pixel
    };
    for (const Layout& l : layouts) {
        BColorControl sized(BPoint(0, 0), l.layout, l.cell, "sized");
        EXPECT_EQ(sized.Bounds().RightBottom(), l.size) << l.layout;
    }

    BView* swatch = new BView(BRect(287, 10, 339, 62), "clrbox", B_FOLLOW_ALL, B_WILL_DRAW);
    swatch->SetViewColor(make_color(10, 20, 30));
    PanelWindow* window = ShowPanel({control, swatch});
    window->Lock();
    control->MakeFocus(true);
    window->Unlock();
    display.Snapshot(PathOf("colour.png").c_str());
    // The control's place on the screen: the window's 100 plus its own 10 each way.
    const BPoint origin = BPoint(110, 110);
    // CellFrame is in the control's own coordinates, so the origin is added to get a screen point.
    // The lock is released before the mouse is injected, since the window's thread needs it to
    // handle the event.
    auto cellCentre = [&](int32 index) {
        window->Lock();
        const BRect frame = control->CellFrame(index);
        window->Unlock();
        return origin + Centre(frame);
    };
    // Press on a cell, drag over two more (and back over the last), release.
    display.InjectMouse(cellCentre(5), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(cellCentre(6), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(cellCentre(6), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(cellCentre(40), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(cellCentre(40), 0);
    const std::vector<BMessage> picks = recorder->Messages();
    // Four events with the button down gave three messages: the second one over cell 6 changed
    // nothing.
    ASSERT_EQ(picks.size(), 3u);
    for (const BMessage& pick : picks)
        EXPECT_EQ(pick.what, static_cast<uint32>('ClrP'));
    window->Lock();
    const rgb_color c = control->CellColor(40);
    // The last cell dragged over decides the value, not the one pressed first.
    EXPECT_EQ(control->ValueAsColor(), c);
    window->Unlock();
    // Moving without the button picks nothing.
    display.InjectMouse(cellCentre(41), 0);
    EXPECT_EQ(recorder->Messages().size(), 3u);
    // Room for the #, six digits and the terminating zero; the picker's accessible value is
    // written the same way, in lower case.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
    EXPECT_EQ(Find("ctrlbox", "colour picker").value, hex);
}

TEST_F(ControlsTest, ControlsShowTheirStatesInPixels)
{
    auto* on = new BCheckBox(BRect(10, 10, 150, 30), "on", "Checked", new BMessage('on  '));
    auto* off = new BCheckBox(BRect(10, 40, 150, 60), "off", "Unchecked", new BMessage('off '));
    // Carries the same label as the first box, so it is not looked up by name below but counted in
    // its screen rectangle, (260, 110) to (400, 130), which is this frame moved by the window's
    // corner.
    auto* dim = new BCheckBox(BRect(160, 10, 300, 30), "dim", "Checked", new BMessage('dim '));
    auto* label = new BStringView(BRect(160, 40, 300, 60), "min", "minutes");
    // No lock is needed yet: the views join a window only in ShowPanel.
    on->SetValue(B_CONTROL_ON);
    dim->SetValue(B_CONTROL_ON);
    dim->SetEnabled(false);
    label->SetHighColor(128, 128, 128);
    ShowPanel({on, off, dim, label});
    display.Snapshot(PathOf("controls.png").c_str());

    const rgb_color highlight = ui_color(B_CONTROL_HIGHLIGHT_COLOR);
    EXPECT_GT(CountPixels(Find("Checked").frame, highlight), 3);
    EXPECT_EQ(CountPixels(Find("Unchecked").frame, highlight), 0);
    EXPECT_EQ(CountPixels(BRect(260, 110, 400, 130), highlight), 0); // disabled: greyed mark
    // Enabled labels are black, disabled ones grey; the string view uses its high colour.
    auto dark = [](rgb_color c) {
        return c.red < 60 && c.green < 60 && c.blue < 60;
    };
    // Equal channels from 128, the colour set above, to 149, which leaves some room for the
    // lighter edges of smoothed letters.
    auto midGrey = [](rgb_color c) {
        return c.red == c.green && c.green == c.blue && c.red >= 128 && c.red < 150;
    };
    EXPECT_GT(CountPixels(Find("Unchecked").frame, dark), 10);
    EXPECT_EQ(CountPixels(BRect(260, 110, 400, 130), dark), 0);
    EXPECT_GT(CountPixels(Find("minutes", "text").frame, midGrey), 5);
    // The label's own colour replaces the default black completely, so no dark pixel may be left.
    EXPECT_EQ(CountPixels(Find("minutes", "text").frame, dark), 0);
}

// Uses a whole view as a box's label, with a check box inside it, and then replaces it by a text.
TEST_F(ControlsTest, ABoxPlacesItsLabelViewInItsTopEdge)
{
    BBox* box = new BBox(BRect(10, 10, 320, 130), "box", 0,
                         B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
    BView* labelView = new BView(BRect(0, 0, 135, 20), "label", 0, B_WILL_DRAW);
    labelView->AddChild(new BCheckBox(BRect(5, 0, 135, 20), "bcbEnableMP", "Enable Time Updater",
                                      new BMessage('etu'), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                      B_WILL_DRAW | B_NAVIGABLE));
    EXPECT_EQ(box->SetLabel(labelView), B_OK);
    EXPECT_EQ(box->LabelView(), labelView);
    EXPECT_EQ(labelView->Parent(), box);
    // SetLabel moves the view: it was made at (0, 0) and now starts at the box's label position.
    EXPECT_EQ(labelView->Frame().LeftTop(), BPoint(BBox::kLabelLeft, 0));
    EXPECT_EQ(box->Border(), B_FANCY_BORDER);
    ShowPanel({box});
    const AccessibleEntry check = Find("Enable Time Updater");
    // The sum follows the nesting: window, box, label view and the check box's own 5 pixels.
    // Downwards only the window and the box count.
    EXPECT_EQ(check.frame.LeftTop(), BPoint(100 + 10 + BBox::kLabelLeft + 5, 100 + 10));
    // The border runs along the box's top half-way down the label, and not under the label.
    const rgb_color line = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT);
    // The label is 20 high and the box's top is at 110, so the line runs at 120. The three points
    // are left of the label, right of it and within it.
    EXPECT_EQ(ScreenPixel(113, 120), line);
    EXPECT_EQ(ScreenPixel(300, 120), line);
    EXPECT_NE(ScreenPixel(200, 120), line);

    // A text label replaces the view, which goes.
    const BMessenger window = display.ActiveWindow();
    // Deletes the label view with its check box, so `labelView` must not be used from here on.
    WithWindow(window, [&](BWindow*) { box->SetLabel("Text"); });
    EXPECT_FALSE(FindAccessible("Enable Time Updater", nullptr));
    EXPECT_EQ(Find("Text", "group").role, "group");
}

// Compares a focused field with a disabled one in the same panel, first by their pixels and then
// by what a click and a key do to the disabled one.
TEST_F(ControlsTest, FocusAndDisabledStatesShowInTextFields)
{
    // The layout of a small preferences panel, for the snapshot too.
    BBox* box = new BBox(BRect(10, 10, 320, 130), "box");
    box->SetLabel("Updater");
    auto* server = new BTextControl(BRect(10, 20, 280, 40), "server",
                                    "NTP Server: ", "pool.ntp.org", new BMessage('ntps'));
    server->SetDivider(60);
    auto* boot = new BRadioButton(BRect(10, 50, 130, 70), "updateonboot", "Update Time on Boot",
                                  new BMessage('utob'));
    auto* manual = new BRadioButton(BRect(140, 50, 280, 70), "updatemanually",
                                    "Update Time Manually", new BMessage('utmy'));
    auto* every = new BCheckBox(BRect(10, 80, 130, 100), "updateevery",
                                "Update Time every: ", new BMessage('utey'));
    auto* interval =
        new BTextControl(BRect(140, 80, 200, 100), "inteval", nullptr, "60", new BMessage('utit'));
    auto* minutes = new BStringView(BRect(210, 80, 280, 100), "min", "minutes");
    for (BView* view : std::vector<BView*>{server, boot, manual, every, interval, minutes})
        box->AddChild(view);
    // The values and states are set before the window is shown, so no lock is taken and the first
    // drawing already has them.
    manual->SetValue(B_CONTROL_ON);
    interval->SetEnabled(false);
    minutes->SetHighColor(128, 128, 128);
    BWindow* window = ShowPanel({box});
    window->Lock();
    server->MakeFocus(true);
    window->Unlock();
    display.Snapshot(PathOf("panel.png").c_str());

    const BRect serverField = Find("NTP Server: ").frame;
    const BRect intervalField = Find("", "text field").frame;
    EXPECT_FALSE(Find("", "text field").enabled);
    // The focus colour has to appear around the focused field and nowhere in the disabled one.
    EXPECT_GT(CountPixels(serverField, look::FocusColor()), 20);
    EXPECT_EQ(CountPixels(intervalField, look::FocusColor()), 0);
    const rgb_color white = ui_color(B_DOCUMENT_BACKGROUND_COLOR);
    // Two pixels are taken off each side to leave out the frame, so only the field's inside is
    // counted: white when enabled, with no white pixel when disabled.
    EXPECT_GT(CountPixels(serverField.InsetByCopy(2, 2), white), 100);
    EXPECT_EQ(CountPixels(intervalField.InsetByCopy(2, 2), white), 0);
    // Clicking a disabled field neither focuses nor edits it.
    display.Click(Centre(intervalField));
    display.TypeText("5");
    window->Lock();
    // The text is compared under the lock, because the pointer is read directly here and not
    // copied first.
    EXPECT_STREQ(interval->Text(), "60");
    EXPECT_FALSE(interval->IsFocus());
    window->Unlock();
}

} // namespace
} // namespace platform::test
