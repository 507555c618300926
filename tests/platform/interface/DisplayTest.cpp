// The display server: decorators, the close box, input routed by screen point, raising and
// activation, focus navigation, GetMouse with the queue, drag and drop.
#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayFixture.h"
#include "interface/WindowState.h"
#include "server/Decorator.h"

namespace platform::test {
namespace {

// Records what reaches it.
class InputView : public BView {
public:
    // Without `B_NAVIGABLE` in the default flags, Tab passes over such a view; tests that want it
    // in the Tab order pass the flag themselves.
    InputView(BRect frame, const char* name, uint32 flags = B_WILL_DRAW)
        : BView(frame, name, B_FOLLOW_NONE, flags)
    {
    }
    void MouseDown(BPoint where) override
    {
        downs.push_back(where);
        // The click count and the modifiers aren't arguments of `MouseDown`, so they are read from
        // the message the window is dispatching at this moment.
        BMessage* current = Window()->CurrentMessage();
        current->FindInt32("clicks", &clicks);
        current->FindInt32("modifiers", &modifiers);
        // Passing true lets `GetMouse` look at messages still waiting in the window's queue, so
        // `queued` can differ from `where`. With an empty queue it gives the state of this press.
        GetMouse(&queued, &queuedButtons, true);
        // The drag has to begin here, while the button is still down. Views whose `drag` is left
        // null only record the press.
        if (drag != nullptr)
            DragMessage(drag, Bounds());
    }
    void MouseUp(BPoint where) override { ups.push_back(where); }
    // The length is ignored, so `bytes` must end in a null. A character of several bytes is
    // appended whole.
    void KeyDown(const char* bytes, int32) override { keys += bytes; }
    void MessageReceived(BMessage* message) override
    {
        if (message->WasDropped()) {
            // Stored as a copy, because the looper deletes the original once it has been
            // dispatched.
            dropped.push_back(*message);
            dropPoint = message->DropPoint();
            return;
        }
        BView::MessageReceived(message);
    }

    // Filled in the window's thread; the tests read them after an injecting call or `Settle` has
    // returned. Points are in the view's own coordinates, and a release can lie outside its
    // bounds.
    std::vector<BPoint> downs, ups;
    int32 clicks = 0, modifiers = 0;
    BPoint queued;
    uint32 queuedButtons = 0;
    std::string keys;
    // Not owned: the test that sets it must keep the message alive for as long as the view can be
    // pressed.
    BMessage* drag = nullptr;
    std::vector<BMessage> dropped;
    // In screen coordinates, unlike the points in `downs` and `ups`.
    BPoint dropPoint;
};

// A window that says no to quitting when asked.
class StubbornWindow : public BWindow {
public:
    StubbornWindow(BRect frame) : BWindow(frame, "stubborn", B_TITLED_WINDOW, 0) {}
    // Refuses only when asked. The fixture's `TearDown` calls `Quit()` directly, which doesn't
    // ask, so this window still goes away at the end of the test.
    bool QuitRequested() override { return false; }
};

using DisplayTest = DisplayFixture;

TEST_F(DisplayTest, TitledWindowsGetATabAndBorderlessOnesNothing)
{
    ShowWindow(BRect(100, 100, 299, 199), nullptr, "Tabbed");
    ShowWindow(BRect(400, 100, 499, 199), nullptr, "Bare", B_NO_BORDER_WINDOW);
    const BRect tab = Decorator::TabFrame(BRect(100, 100, 299, 199), "Tabbed", FrameLook::kTab);
    // The frame starts at y = 100 and the border takes row 99, so the tab's last row is 98.
    EXPECT_EQ(tab.bottom, 98);
    EXPECT_GT(tab.Width(), be_bold_font->StringWidth("Tabbed"));

    const rgb_color desktop = ui_color(B_DESKTOP_COLOR);
    const rgb_color tabColour = ui_color(B_WINDOW_TAB_COLOR);
    // The last window shown is the active one; the first has the inactive tab.
    EXPECT_EQ(ScreenPixel(static_cast<int32>(tab.right) - 3, 90),
              ui_color(B_WINDOW_INACTIVE_TAB_COLOR));
    EXPECT_NE(ScreenPixel(99, 150), desktop); // border
    // Column 100 is the first one inside the frame; column 99, checked above, belongs to the
    // border.
    EXPECT_EQ(ScreenPixel(100, 150), ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_EQ(ScreenPixel(static_cast<int32>(tab.right) + 2, 90), desktop);
    // One pixel left of the borderless window's frame, and below one pixel above it: both show the
    // desktop, so nothing is drawn around it.
    EXPECT_EQ(ScreenPixel(399, 150), desktop);
    EXPECT_EQ(ScreenPixel(450, 99), desktop);
    // The title is drawn into the tab.
    EXPECT_GT(CountPixels(tab, tabColour) + CountPixels(tab, ui_color(B_WINDOW_INACTIVE_TAB_COLOR)),
              0);
    // The edges of a `BRect` are inclusive, so a width of 199 spans 200 pixels, hence the + 1.
    // Taking the plain tab pixels from the area leaves those drawn in other colours, the title's
    // among them.
    const int32 titleInk = static_cast<int32>((tab.Width() + 1) * (tab.Height() + 1)) -
                           CountPixels(tab, ui_color(B_WINDOW_INACTIVE_TAB_COLOR));
    EXPECT_GT(titleInk, 40);
}

TEST_F(DisplayTest, TheCloseBoxQuitsAWindowThatAgrees)
{
    BWindow* window = ShowWindow(BRect(100, 100, 299, 199), nullptr, "Closable");
    // Taken while the window exists: after the click `window` may point to a deleted object,
    // whereas a messenger can still be asked whether its target is there.
    const BMessenger messenger(window);
    const BRect box = Decorator::CloseBoxFrame(window->Frame(), "Closable", FrameLook::kTab, true);
    ASSERT_TRUE(box.IsValid());
    EXPECT_EQ(Find("Closable", "close box").frame, box);
    display.Click(Centre(box));
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_FALSE(FindAccessible("Closable", nullptr));

    StubbornWindow* stubborn = new StubbornWindow(BRect(100, 100, 299, 199));
    stubborn->Show();
    // This window has the same frame as the one just closed, so the same box is clicked again.
    display.Click(Centre(box));
    EXPECT_TRUE(BMessenger(stubborn).IsValid());
    // Windows that cannot be closed have no close box.
    ShowWindow(BRect(400, 100, 499, 199), nullptr, "Fixed", B_TITLED_WINDOW, B_NOT_CLOSABLE);
    EXPECT_FALSE(FindAccessible("Fixed", nullptr, "close box"));
    // Shows that the window itself is listed, so the missing close box above isn't down to a
    // missing window.
    EXPECT_TRUE(FindAccessible("Fixed", nullptr, "window"));
}

TEST_F(DisplayTest, TheServerFollowsAShownWindowsFlagsAndSize)
{
    const BRect frame(100, 100, 199, 149);
    BWindow* window = ShowWindow(frame, nullptr, "Changing");
    const BMessenger messenger(window);
    // Worked out before the flag changes, to click later where the close box used to be.
    const BRect box = Decorator::CloseBoxFrame(frame, "Changing", FrameLook::kTab, true);
    // The window's own thread is already running, so changes from the test's thread are made under
    // its lock.
    ASSERT_TRUE(window->Lock());
    window->SetFlags(B_NOT_CLOSABLE);
    window->Unlock();
    EXPECT_FALSE(FindAccessible("Changing", nullptr, "close box"));
    display.Click(Centre(box));
    EXPECT_TRUE(messenger.IsValid());

    // Grown, its new pixels are what the screen shows, out to the new corner.
    ASSERT_TRUE(window->Lock());
    window->ResizeBy(100, 50);
    window->Unlock();
    display.Settle();
    // The right edge goes from 199 to 299 and the bottom from 149 to 199, so this is the last
    // pixel inside the new frame. The next check, two pixels further on both axes, is past the
    // border.
    EXPECT_EQ(ScreenPixel(299, 199), ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_EQ(ScreenPixel(301, 201), ui_color(B_DESKTOP_COLOR));
}

TEST_F(DisplayTest, PressesReachTheViewUnderThePointerAndRaiseItsWindow)
{
    // View frames are relative to their window. On screen this view covers 100 to 199 on both axes
    // and the upper one 160 to 199, so both contain (170, 170).
    InputView* lowerView = new InputView(BRect(0, 0, 99, 99), "lower");
    InputView* upperView = new InputView(BRect(10, 10, 49, 49), "upper");
    BWindow* lower = ShowWindow(BRect(100, 100, 199, 199), lowerView, "lower");
    BWindow* upper = ShowWindow(BRect(150, 150, 249, 249), upperView, "upper");
    EXPECT_TRUE(upper->IsActive());

    // (170, 170) is in both windows: the upper one, on top, takes it.
    display.InjectMouse(BPoint(170, 170), B_SECONDARY_MOUSE_BUTTON, 2, B_SHIFT_KEY);
    display.InjectMouse(BPoint(500, 500), 0); // released far away: still the pressed window's
    ASSERT_EQ(upperView->downs.size(), 1u);
    // 170 less the window's 150 and the view's 10 gives 10.
    EXPECT_EQ(upperView->downs[0], BPoint(10, 10));
    EXPECT_EQ(upperView->clicks, 2);
    EXPECT_EQ(upperView->modifiers, static_cast<int32>(B_SHIFT_KEY));
    EXPECT_EQ(upperView->queuedButtons, static_cast<uint32>(B_SECONDARY_MOUSE_BUTTON));
    ASSERT_EQ(upperView->ups.size(), 1u);
    // 500 - 150 - 10 = 340, far outside the view's bounds: the release is still converted to the
    // coordinates of the view that was pressed.
    EXPECT_EQ(upperView->ups[0], BPoint(340, 340));
    EXPECT_TRUE(lowerView->downs.empty());

    // Only the lower window contains (120, 120), so this press reaches it without any contest and
    // brings it forward.
    display.Click(BPoint(120, 120));
    ASSERT_EQ(lowerView->downs.size(), 1u);
    EXPECT_EQ(lowerView->downs[0], BPoint(20, 20));
    // `Messengers()` lists the windows from back to front, so the last one is on top.
    EXPECT_EQ(Screen::Default().Messengers().back(), BMessenger(lower));
    EXPECT_TRUE(lower->IsActive());
    EXPECT_FALSE(upper->IsActive());
    // Now the lower window covers the overlap.
    display.Click(BPoint(170, 170));
    EXPECT_EQ(lowerView->downs.size(), 2u);
    EXPECT_EQ(upperView->downs.size(), 1u);
}

TEST_F(DisplayTest, AnActivatedWindowComesToTheFrontAndTakesTheKeys)
{
    InputView* lowerView = new InputView(BRect(0, 0, 99, 99), "lower");
    BWindow* lower = ShowWindow(BRect(100, 100, 199, 199), lowerView, "lower");
    BWindow* upper = ShowWindow(BRect(150, 150, 249, 249), nullptr, "upper");
    ASSERT_TRUE(upper->IsActive());
    lower->Lock();
    // Focus is kept per window: this picks the view that will get the keys, but the window
    // receives none until it is active.
    lowerView->MakeFocus(true);
    lower->Unlock();
    lower->Activate();
    display.Settle();
    EXPECT_EQ(Screen::Default().Messengers().back(), BMessenger(lower));
    EXPECT_TRUE(lower->IsActive());
    EXPECT_FALSE(upper->IsActive());
    display.InjectKey("k");
    EXPECT_EQ(lowerView->keys, "k");
    // A hidden window stays hidden.
    upper->Hide();
    // Activating must neither show the window nor take the activation away from `lower`.
    upper->Activate();
    display.Settle();
    EXPECT_TRUE(upper->IsHidden());
    EXPECT_TRUE(lower->IsActive());
}

TEST_F(DisplayTest, GetMouseTakesQueuedMovesIntoAccountOnlyWhenAsked)
{
    InputView* view = new InputView(BRect(0, 0, 99, 99), "view");
    BWindow* window = ShowWindow(BRect(100, 100, 199, 199), view);
    // Posted together, as a fast hand would: the press, then a move with the button let go.
    BMessage down(B_MOUSE_DOWN);
    // The view sits at the window's origin, so these points read the same in window and view
    // coordinates.
    down.AddPoint("where", BPoint(5, 5));
    down.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
    BMessage moved(B_MOUSE_MOVED);
    moved.AddPoint("where", BPoint(7, 8));
    // The second button sets this message apart from the press, so the check on `queuedButtons`
    // shows which of the two was used.
    moved.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    BMessage up(B_MOUSE_UP);
    up.AddPoint("where", BPoint(9, 9));
    up.AddInt32("buttons", 0);
    // Locked, so that all three are queued before the press is handled.
    window->Lock();
    window->PostMessage(&down);
    window->PostMessage(&moved);
    window->PostMessage(&up);
    // From here the looper can run. It handles the press first, with the move and the release
    // still queued behind it.
    window->Unlock();
    display.Settle();
    // Neither the press at (5, 5) nor the release at (9, 9): `GetMouse` stopped at the first
    // queued mouse message, the move.
    EXPECT_EQ(view->queued, BPoint(7, 8));
    EXPECT_EQ(view->queuedButtons,
              static_cast<uint32>(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON));
    // The release stays queued for its own turn.
    EXPECT_EQ(view->ups.size(), 1u);

    window->Lock();
    BPoint where;
    // Starts at a value that no check expects, so the 0 below must have been written by
    // `GetMouse`.
    uint32 buttons = 99;
    view->GetMouse(&where, &buttons, false);
    window->Unlock();
    EXPECT_EQ(where, BPoint(9, 9));
    EXPECT_EQ(buttons, 0u);
}

TEST_F(DisplayTest, KeysGoToTheFocusAndTabMovesItAlongNavigableViews)
{
    BView* root = new BView(BRect(0, 0, 199, 99), "root", B_FOLLOW_ALL, B_WILL_DRAW);
    InputView* a = new InputView(BRect(0, 0, 9, 9), "a", B_WILL_DRAW | B_NAVIGABLE);
    // Lies between the two navigable views, so the steps below would stop on it if Tab ignored the
    // flag.
    InputView* plain = new InputView(BRect(20, 0, 29, 9), "plain");
    InputView* b = new InputView(BRect(40, 0, 49, 9), "b", B_WILL_DRAW | B_NAVIGABLE);
    root->AddChild(a);
    root->AddChild(plain);
    root->AddChild(b);
    BWindow* window = ShowWindow(BRect(100, 100, 299, 199), root);

    struct Step {
        const char* bytes;
        uint32 modifiers;
        const char* focus;
    };
    // Nothing has the focus at first, so the first Tab takes "a". The third wraps from "b" back to
    // "a", and the first Shift-Tab wraps the other way, from "a" to "b".
    const Step steps[] = {
        {"\t", 0, "a"},           {"\t", 0, "b"},           {"\t", 0, "a"},
        {"\t", B_SHIFT_KEY, "b"}, {"\t", B_SHIFT_KEY, "a"},
    };
    for (const Step& step : steps) {
        display.InjectKey(step.bytes, 0, step.modifiers);
        window->Lock();
        const BView* focus = window->CurrentFocus();
        window->Unlock();
        ASSERT_NE(focus, nullptr);
        EXPECT_STREQ(focus->Name(), step.focus);
    }
    // The last step left the focus on "a". The é takes two bytes in UTF-8, so this also checks
    // that a longer character arrives unbroken.
    display.TypeText("hé!");
    EXPECT_EQ(a->keys, "hé!");
    EXPECT_TRUE(b->keys.empty());
    EXPECT_TRUE(plain->keys.empty());
}

TEST_F(DisplayTest, ADraggedMessageIsDeliveredDroppedWhereTheButtonIsReleased)
{
    InputView* source = new InputView(BRect(0, 0, 49, 49), "source");
    InputView* target = new InputView(BRect(10, 10, 89, 89), "target");
    ShowWindow(BRect(100, 100, 199, 199), source, "source");
    ShowWindow(BRect(300, 100, 399, 199), target, "target");
    BMessage colour('drag');
    const rgb_color dragged = {10, 20, 30, 255};
    colour.AddData("RGBColor", B_RGB_COLOR_TYPE, &dragged, sizeof dragged);
    // Stays set to the end of the test, so the later press on the source starts another drag with
    // the same message.
    source->drag = &colour;

    display.InjectMouse(BPoint(120, 120), B_PRIMARY_MOUSE_BUTTON);
    EXPECT_TRUE(display.IsDragging());
    // x = 250 lies between the two windows, so the drag has to survive crossing the bare desktop.
    display.InjectMouse(BPoint(250, 150), B_PRIMARY_MOUSE_BUTTON);
    display.InjectMouse(BPoint(330, 140), 0);
    EXPECT_FALSE(display.IsDragging());
    ASSERT_EQ(target->dropped.size(), 1u);
    EXPECT_EQ(target->dropped[0].what, 'drag');
    EXPECT_TRUE(target->dropped[0].WasDropped());
    // In the view's own coordinates the same point would be (20, 30).
    EXPECT_EQ(target->dropPoint, BPoint(330, 140));
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(target->dropped[0].FindData("RGBColor", B_RGB_COLOR_TYPE, &data, &size), B_OK);
    EXPECT_EQ(*static_cast<const rgb_color*>(data), dragged);
    EXPECT_TRUE(source->dropped.empty());

    // A drop injected without a drag lands the same way.
    display.InjectDrop(colour, BPoint(380, 180));
    ASSERT_EQ(target->dropped.size(), 2u);
    EXPECT_TRUE(target->dropped[1].WasDropped());
    EXPECT_EQ(target->dropPoint, BPoint(380, 180));

    // Released over the desktop, the drag ends with nothing delivered.
    display.InjectMouse(BPoint(120, 120), B_PRIMARY_MOUSE_BUTTON);
    // Outside both windows. The press before it began a new drag, as `source->drag` is still set.
    display.InjectMouse(BPoint(600, 500), 0);
    EXPECT_FALSE(display.IsDragging());
    // Still the two from before: the first drag and the injected drop.
    EXPECT_EQ(target->dropped.size(), 2u);
    EXPECT_TRUE(source->dropped.empty());
}

} // namespace
} // namespace platform::test
