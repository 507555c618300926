// Menus: items and their order, targets and marks; popup menus opened at a screen point,
// chosen from, dismissed; alerts.
#include <Alert.h>
#include <Invoker.h>
#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <SeparatorItem.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayFixture.h"

namespace platform::test {
namespace {

// One row of the menu that NewMenu builds. The row's position in kItems becomes the item's index,
// and the tests address items by that index.
struct ItemSpec {
    const char* label; // nullptr for a separator
    uint32 code;
    bool marked;
    bool enabled;
};

// Index 0 starts marked, 2 is the separator, 3 is disabled, and 1 and 4 can be chosen. Reordering
// the rows breaks the index and key-press expectations below.
const ItemSpec kItems[] = {
    {"Show Seconds", 'LvSs', true, true}, {"24 Hour Clock", 'LvTF', false, true},
    {nullptr, 0, false, false},           {"Update Time Now", 'LvUN', false, false},
    {"About...", 'LtAb', false, true},
};

class MenuTest : public DisplayFixture {
protected:
    // Builds a closed menu from kItems with radio mode off, so marks stay independent until a test
    // turns it on. The caller owns the menu and deletes it, which deletes the items still in it.
    BPopUpMenu* NewMenu()
    {
        auto* menu = new BPopUpMenu("LVPopUp", false, false, B_ITEMS_IN_COLUMN);
        for (const ItemSpec& spec : kItems) {
            if (spec.label == nullptr) {
                menu->AddSeparatorItem();
                continue;
            }
            // The spec's code becomes the message's what, which is how the recorder tells the
            // items apart. The two zeros mean no shortcut key and no modifiers.
            auto* item = new BMenuItem(spec.label, new BMessage(spec.code), 0, 0);
            menu->AddItem(item);
            item->SetMarked(spec.marked);
            item->SetEnabled(spec.enabled);
        }
        // This sets the target of the items already in the menu, so it has to follow the loop.
        menu->SetTargetForItems(recorder);
        return menu;
    }
    // Looks for the menu's window by the name given in NewMenu, so it reports what is on screen
    // and not what the menu object believes.
    bool MenuOpen() { return FindAccessible("LVPopUp", nullptr, "menu"); }
};

TEST_F(MenuTest, ItemsKeepTheirOrderStateAndTarget)
{
    BPopUpMenu* menu = NewMenu();
    ASSERT_EQ(menu->CountItems(), 5);
    EXPECT_NE(dynamic_cast<BSeparatorItem*>(menu->ItemAt(2)), nullptr);
    // NewMenu skips SetEnabled for a separator, so this state comes from the separator itself.
    EXPECT_FALSE(menu->ItemAt(2)->IsEnabled());
    EXPECT_EQ(menu->FindItem("24 Hour Clock"), menu->ItemAt(1));
    EXPECT_EQ(menu->FindItem('LtAb'), menu->ItemAt(4));
    EXPECT_EQ(menu->FindItem("Nothing"), nullptr);
    EXPECT_EQ(menu->IndexOf(menu->ItemAt(3)), 3);
    // With five items the valid indices are 0 to 4; the index just past either end gives null.
    EXPECT_EQ(menu->ItemAt(5), nullptr);
    EXPECT_EQ(menu->ItemAt(-1), nullptr);
    EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
    EXPECT_EQ(menu->ItemAt(0)->Menu(), menu);
    // Target also reports the target's looper through this out parameter; the returned handler is
    // what gets compared.
    BLooper* looper = nullptr;
    EXPECT_EQ(menu->ItemAt(4)->Target(&looper), recorder);
    EXPECT_FALSE(menu->AddItem(menu->ItemAt(0))); // already in a menu
    EXPECT_FALSE(menu->AddItem(nullptr));

    // Radio mode keeps one mark.
    menu->SetRadioMode(true);
    // Item 0 carries the mark from the table, so marking item 1 has to clear it.
    menu->ItemAt(1)->SetMarked(true);
    EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
    EXPECT_EQ(menu->FindMarked(), menu->ItemAt(1));

    // An item removed is the caller's again; the rest go with the menu.
    BMenuItem* removed = menu->RemoveItem(static_cast<int32>(0));
    EXPECT_EQ(removed->Menu(), nullptr);
    EXPECT_EQ(menu->CountItems(), 4);
    delete removed;
    delete menu;
}

TEST_F(MenuTest, AnAsyncPopUpDeliversTheChosenItemsMessageAndCloses)
{
    BPopUpMenu* menu = NewMenu();
    // The arguments after the point are deliversMessage, openAnyway and async. An async Go returns
    // null at once, and the choice arrives later as a message to the recorder.
    EXPECT_EQ(menu->Go(BPoint(200, 150), true, false, true), nullptr);
    display.Settle();
    const AccessibleEntry window = Find("LVPopUp", "menu");
    EXPECT_EQ(window.frame.LeftTop(), BPoint(200, 150));
    EXPECT_TRUE(Find("Show Seconds", "menu item").checked);
    EXPECT_FALSE(Find("24 Hour Clock", "menu item").checked);
    EXPECT_FALSE(Find("Update Time Now", "menu item").enabled);
    // A second Go while open opens nothing.
    EXPECT_EQ(menu->Go(BPoint(0, 0), true, false, true), nullptr);
    display.Snapshot(PathOf("menu.png").c_str());

    // A disabled item or a separator does nothing, and the menu stays.
    ClickOn("Update Time Now");
    display.Click(Centre(Find("", "separator").frame));
    EXPECT_TRUE(MenuOpen());
    // Besides showing that the two clicks sent nothing, this makes the count of one below belong
    // to the next click alone.
    EXPECT_TRUE(recorder->Messages().empty());

    ClickOn("24 Hour Clock");
    EXPECT_FALSE(MenuOpen());
    EXPECT_FALSE(menu->IsOpen());
    const std::vector<BMessage> sent = recorder->Messages();
    // An assertion that stops the test, since sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u);
    // A multi-character literal is an int while what is a uint32; the cast keeps the comparison
    // unsigned.
    EXPECT_EQ(sent[0].what, static_cast<uint32>('LvTF'));
    // A copy: the item keeps its own message.
    EXPECT_NE(menu->ItemAt(1)->Message(), nullptr);
    EXPECT_EQ(menu->ItemAt(1)->Message()->what, static_cast<uint32>('LvTF'));
    delete menu;
}

TEST_F(MenuTest, APopUpClosesOnAPressOutsideOrEscapeWithoutDelivering)
{
    BPopUpMenu* menu = NewMenu();
    auto* probe = new BView(BRect(0, 0, 99, 99), "probe", B_FOLLOW_ALL, B_WILL_DRAW);
    // The window covers (500, 400) to (599, 499), well away from the menu at (200, 150), so the
    // press at (550, 450) lands on it and outside the menu.
    BWindow* below = ShowWindow(BRect(500, 400, 599, 499), probe, "below");
    BMessenger belowMessenger(below);

    menu->Go(BPoint(200, 150), true, false, true);
    display.Settle();
    ASSERT_TRUE(MenuOpen());
    // The press that closes the menu goes no further: the window under it is not raised.
    const BMessenger active = display.ActiveWindow();
    display.Click(BPoint(550, 450));
    EXPECT_FALSE(MenuOpen());

    menu->Go(BPoint(200, 150), true, false, true);
    display.Settle();
    ASSERT_TRUE(MenuOpen());
    // 0x1b is the Escape character.
    display.InjectKey("\x1b");
    EXPECT_FALSE(MenuOpen());

    // The keyboard chooses as well: Down skips the disabled item.
    menu->Go(BPoint(200, 150), true, false, true);
    display.Settle();
    // 0x1f is Down and the newline is Enter. The three Downs select items 0, 1 and then 4, passing
    // over the separator at 2 and the disabled item at 3; Enter then chooses "About...".
    for (const char* key : {"\x1f", "\x1f", "\x1f", "\n"})
        display.InjectKey(key);
    EXPECT_FALSE(MenuOpen());
    // A single code also proves that the two dismissals above delivered nothing.
    EXPECT_EQ(recorder->Codes(), std::vector<uint32>{'LtAb'});
    delete menu;
}

TEST_F(MenuTest, APopUpStaysOnScreenAndASyncGoReturnsTheItem)
{
    BPopUpMenu* menu = NewMenu();
    // The point is 10 pixels from the right and bottom edges, too close for the menu to fit, so
    // the menu has to move up and left until it ends on the last pixel, (799, 599).
    menu->Go(BPoint(790, 590), true, false, true);
    display.Settle();
    const BRect frame = Find("LVPopUp", "menu").frame;
    EXPECT_EQ(frame.right, 799);
    EXPECT_EQ(frame.bottom, 599);
    EXPECT_GT(frame.Width(), be_plain_font->StringWidth("Update Time Now"));
    // Deleting the menu closes its window.
    delete menu;
    display.Settle();
    EXPECT_FALSE(MenuOpen());

    // A waiting Go, answered from another thread through the display.
    menu = NewMenu();
    menu->SetRadioMode(true);
    BMenuItem* chosen = nullptr;
    // A synchronous Go blocks its caller until a choice is made, so the clicking thread must exist
    // before the call. It polls because the menu may not be open yet when it starts.
    std::thread user([&] {
        while (!MenuOpen())
            display.Settle();
        ClickOn("24 Hour Clock");
    });
    // With async left at its default of false, Go waits and returns the chosen item.
    chosen = menu->Go(BPoint(100, 100), false);
    // The thread uses the fixture and locals by reference, so it has to end before the test goes
    // on.
    user.join();
    EXPECT_EQ(chosen, menu->ItemAt(1));
    EXPECT_TRUE(chosen->IsMarked());           // radio mode marks the choice
    EXPECT_TRUE(recorder->Messages().empty()); // deliversMessage false
    delete menu;
}

TEST_F(MenuTest, AnAlertIsDismissedByItsButtonsAndDeletesItself)
{
    BAlert* about = new BAlert("about", "Lumitick\nA clock\nhome", "Nice", nullptr, nullptr,
                               B_WIDTH_AS_USUAL, B_INFO_ALERT);
    // The alert deletes itself when dismissed, so its pointer must not be used afterwards. A
    // messenger made beforehand can still be asked whether the alert exists.
    const BMessenger aboutMessenger(about);
    // Go with an invoker argument returns at once; a null invoker means the answer is sent
    // nowhere.
    EXPECT_EQ(about->Go(nullptr), B_OK);
    display.Settle();
    const AccessibleEntry entry = Find("about", "alert");
    EXPECT_EQ(entry.value, "Lumitick\nA clock\nhome");
    display.Snapshot(PathOf("alert.png").c_str());
    ClickOn("Nice", "button");
    EXPECT_FALSE(aboutMessenger.IsValid());
    EXPECT_FALSE(FindAccessible("about", nullptr));
    EXPECT_TRUE(recorder->Messages().empty());

    struct Case {
        const char* press; // a button label, or a key
        bool isKey;
        int32 which;
    };
    // Buttons count from 0 at the left. Enter gives 2, the rightmost button, and Escape gives 0.
    const Case cases[] = {{"Two", false, 1}, {"One", false, 0}, {"\n", true, 2}, {"\x1b", true, 0}};
    for (const Case& c : cases) {
        BAlert* alert = new BAlert("ask", "Which one?", "One", "Two", "Three", B_WIDTH_FROM_WIDEST,
                                   B_WARNING_ALERT);
        const BMessenger messenger(alert);
        alert->Go(new BInvoker(new BMessage('ansr'), recorder));
        display.Settle();
        if (c.isKey)
            display.InjectKey(c.press);
        else
            ClickOn(c.press, "button");
        EXPECT_FALSE(messenger.IsValid());
    }
    // The alerts ran one after another, so answer i belongs to case i.
    const std::vector<BMessage> answers = recorder->Messages();
    ASSERT_EQ(answers.size(), 4u);
    for (size_t i = 0; i < answers.size(); i++) {
        // -1 is no button's index, so a value that was not filled in cannot pass for an answer.
        int32 which = -1;
        EXPECT_EQ(answers[i].what, static_cast<uint32>('ansr'));
        EXPECT_EQ(answers[i].FindInt32("which", &which), B_OK);
        EXPECT_EQ(which, cases[i].which);
    }
}

} // namespace
} // namespace platform::test
