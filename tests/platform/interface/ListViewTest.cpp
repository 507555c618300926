// The list view driven through the display: selecting with clicks and keys, the messages it
// sends, scrolling that follows the selection, the rows the accessibility tree shows, pixels.
#include <AppDefs.h>
#include <ListView.h>
#include <Message.h>
#include <StringItem.h>
#include <View.h>
#include <Window.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayFixture.h"

namespace platform::test {
namespace {

// Call ShowList first in each test: it sets `list` and `window`, which Locked and the tests use.
// Sent and Rows then give what the list reported and what it shows as plain strings to compare.
class ListViewTest : public DisplayFixture {
protected:
    // A window at (100, 100) with a list of `rows` rows named "row 0" ... that sends its
    // selection ('sel') and invocation ('inv') messages to the recorder.
    BListView* ShowList(int32 rows, float height = 100)
    {
        // Both edges belong to a BRect, so the - 1 makes the list exactly `height` pixels high.
        list = new BListView(BRect(10, 10, 200, 10 + height - 1), "rows");
        for (int32 i = 0; i < rows; i++)
            list->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
        // The list owns both messages from here on.
        list->SetSelectionMessage(new BMessage('sel'));
        list->SetInvocationMessage(new BMessage('inv'));
        list->SetTarget(BMessenger(recorder));
        window = ShowWindow(BRect(100, 100, 320, 340), list, "list");
        return list;
    }

    // What the recorder got: each message's code and its "index" fields, as "sel 3".
    std::vector<std::string> Sent()
    {
        std::vector<std::string> sent;
        for (const BMessage& message : recorder->Messages()) {
            // Only these two codes are set up in ShowList, so whatever is not 'sel' is written as
            // "inv".
            std::string line = message.what == 'sel' ? "sel" : "inv";
            int32 index = 0;
            // Stops at the first index that is not there. A selection message without any index,
            // sent when the selection is lost, becomes a bare "sel".
            for (int32 i = 0; message.FindInt32("index", i, &index) == B_OK; i++)
                line += " " + std::to_string(index);
            sent.push_back(line);
        }
        return sent;
    }

    // The labels of the rows the accessibility tree has now.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        // Only rows in view have entries, so the result changes with scrolling; a "*" marks the
        // selected row.
        for (const AccessibleEntry& e : AccessibilityTree()) {
            if (e.role == "list item")
                rows.push_back(e.label + (e.checked ? "*" : ""));
        }
        return rows;
    }

    // Runs `f` with the window locked, as the test's thread must before it touches the list. The
    // result is stored until after the unlock, so `f` has to return a value; callers with nothing
    // to give return 0.
    template <typename F> auto Locked(F f)
    {
        window->Lock();
        auto result = f();
        window->Unlock();
        return result;
    }

    BListView* list = nullptr;
    BWindow* window = nullptr;
};

TEST_F(ListViewTest, ClicksAndKeysSelectAndTheMessagesSayWhich)
{
    ShowList(20);
    const AccessibleEntry row = Find("row 2", "list item");
    display.Click(Centre(row.frame));
    EXPECT_EQ(Find("rows", "list").value, "row 2");
    display.Click(Centre(row.frame)); // the same again changes nothing
    const struct {
        const char* key;
        const char* sent;
    } keys[] = {
        {"\x1f", "sel 3"},  // Down
        {"\x1e", "sel 2"},  // Up
        {"\x0c", nullptr},  // Page Down: by the rows shown
        {"\x04", "sel 19"}, // End
        {"\x1f", nullptr},  // Down at the end: nothing
        {"\x01", "sel 0"},  // Home
        {"\n", "inv 0"},    // Enter invokes
    };
    // Both clicks above hit row 2, but only the first changed the selection, so there is one
    // message.
    std::vector<std::string> expected = {"sel 2"};
    // A null `sent` means no message, except for Page Down, whose step depends on the row height.
    // With rows 20 pixels high, 100 / 20 = 5 rows fit, and the selection goes from 2 to 7.
    for (const auto& k : keys) {
        display.InjectKey(k.key);
        if (k.sent != nullptr)
            expected.push_back(k.sent);
        else if (std::string(k.key) == "\x0c")
            expected.push_back("sel " +
                               std::to_string(2 + 100 / static_cast<int>(row.frame.Height() + 1)));
    }
    EXPECT_EQ(Sent(), expected);
    // A double click invokes what it selects.
    display.Click(Centre(Find("row 1", "list item").frame));
    // The second press of a double click, with a count of 2. Row 1 is already selected by the
    // click before it, so only the invocation is added.
    display.InjectMouse(Centre(Find("row 1", "list item").frame), B_PRIMARY_MOUSE_BUTTON, 2);
    display.InjectMouse(Centre(Find("row 1", "list item").frame), 0, 2);
    expected.push_back("sel 1");
    expected.push_back("inv 1");
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Locked([&] { return list->CurrentSelection(); }), 1);
    // Asks for a second selected row; there is none, hence -1.
    EXPECT_EQ(Locked([&] { return list->CurrentSelection(1); }), -1);
}

TEST_F(ListViewTest, AListThatShowsSomeRowsScrollsToFollowTheSelection)
{
    ShowList(20);
    const std::vector<std::string> top = Rows();
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(top.front(), "row 0");
    EXPECT_LT(top.size(), 20u) << "only the rows that show are in the tree";
    // The click gives the list the focus, so that End reaches it.
    display.Click(Centre(Find("rows", "list").frame));
    display.InjectKey("\x04"); // End
    std::vector<std::string> bottom = Rows();
    EXPECT_EQ(bottom.back(), "row 19*");
    const BRect frame = Find("rows", "list").frame;
    // A row cut off by the frame must not stick out of it in the tree either.
    for (const AccessibleEntry& e : AccessibilityTree()) {
        if (e.role == "list item") {
            EXPECT_GE(e.frame.top, frame.top) << e.label;
            EXPECT_LE(e.frame.bottom, frame.bottom) << e.label;
        }
    }
    // The wheel scrolls without selecting; the list stops at its ends.
    BMessage wheel(B_MOUSE_WHEEL_CHANGED);
    wheel.AddFloat("be:wheel_delta_y", -100);
    // Addressed to the list itself, so the pointer's position plays no part. A delta of -100 is
    // far more than 20 rows and must stop at the top.
    BMessenger(list, window).SendMessage(&wheel);
    display.Settle();
    // Equal to the first reading, without any "*": the selected row 19 is out of view, though the
    // list still gives it as its value below.
    EXPECT_EQ(Rows(), top);
    EXPECT_EQ(Locked([&] { return list->ItemFrame(0).top; }), 1) << "the top row under the frame";
    EXPECT_EQ(Find("rows", "list").value, "row 19");
    Locked([&] {
        // Far past the last row: the list has to stop where End left it.
        list->ScrollTo(BPoint(0, 1e6));
        return 0;
    });
    display.Settle();
    EXPECT_EQ(Rows(), bottom);
}

// The wheel as a person turns it: through the display to the view under the pointer.
TEST_F(ListViewTest, TheWheelScrollsTheListUnderThePointer)
{
    ShowList(20);
    const std::vector<std::string> top = Rows();
    // ItemFrame moves with the scrolling, so a row's top tells how far the list has gone.
    auto topOf = [&](int32 index) {
        return Locked([&] { return list->ItemFrame(index).top; });
    };
    const float first = topOf(0);
    const BPoint onList = Centre(Find("rows", "list").frame);
    // The list's middle is at x = 205 and the window ends at 320, so 505 is well outside it.
    display.InjectWheel(onList + BPoint(300, 0), 0, 5); // beside the window
    EXPECT_EQ(topOf(0), first);
    display.InjectWheel(onList, 0, 1);
    // Row 3 now stands where row 0 stood.
    EXPECT_EQ(topOf(3), first) << "a notch is three rows";
    EXPECT_NE(Rows(), top);
    EXPECT_EQ(Sent(), std::vector<std::string>{}) << "the wheel selects nothing";
    display.InjectWheel(onList, 0, -1);
    EXPECT_EQ(Rows(), top);
}

TEST_F(ListViewTest, DisabledRowsAreNotSelectedAndKeysPassThemOver)
{
    ShowList(5);
    Locked([&] {
        list->ItemAt(1)->SetEnabled(false);
        list->ItemAt(2)->SetEnabled(false);
        return 0;
    });
    display.Click(Centre(Find("row 1", "list item").frame));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Find("row 1", "list item").enabled);
    display.Click(Centre(Find("row 0", "list item").frame));
    display.InjectKey("\x1f");
    display.InjectKey("\x1e");
    // The click on row 1 sent nothing. From row 0, Down passes rows 1 and 2 and lands on 3, and Up
    // passes them again on the way back.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"sel 0", "sel 3", "sel 0"}));
}

TEST_F(ListViewTest, RowsComeAndGoAndALostSelectionIsSent)
{
    ShowList(3);
    Locked([&] {
        BStringItem* spare = new BStringItem("spare");
        // Added at the front, so the list is now spare, row 0, row 1, row 2, and index 2 is "row
        // 1".
        EXPECT_TRUE(list->AddItem(spare, 0));
        EXPECT_FALSE(list->AddItem(spare)) << "already in the list";
        EXPECT_FALSE(list->AddItem(nullptr));
        // On the stack, which works only because the list refuses it: index 9 is past the end of
        // four rows.
        BStringItem far("far");
        EXPECT_FALSE(list->AddItem(&far, 9)) << "past the end";
        EXPECT_EQ(list->IndexOf(spare), 0);
        list->Select(2);
        BListItem* removed = list->RemoveItem(2);
        EXPECT_STREQ(static_cast<BStringItem*>(removed)->Text(), "row 1");
        EXPECT_FALSE(removed->IsSelected());
        // RemoveItem hands the row back, so deleting it is up to the caller.
        delete removed;
        list->Select(0);
        list->MakeEmpty();
        EXPECT_TRUE(list->IsEmpty());
        return 0;
    });
    // Removing the selected row and emptying the list each lose the selection, and each sends a
    // "sel" with no index.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"sel 2", "sel", "sel 0", "sel"}));
}

TEST_F(ListViewTest, TheSelectedRowIsDrawnHighlighted)
{
    ShowList(4);
    const BRect row = Find("row 1", "list item").frame;
    const rgb_color highlight = ui_color(B_MENU_SELECTION_BACKGROUND_COLOR);
    // The count before selecting, so that pixels which happen to have this colour anyway do not
    // matter.
    const int32 before = CountPixels(row, highlight);
    display.Click(Centre(row));
    const int32 after = CountPixels(row, highlight);
    // More than half of the row's pixels must have changed to the highlight; the text and any
    // edges account for the rest.
    EXPECT_GT(after, before + (row.IntegerWidth() + 1) * (row.IntegerHeight() + 1) / 2);
    display.Click(Centre(Find("row 2", "list item").frame));
    // Selecting another row has to repaint this one without the highlight, down to the same count
    // as at the start.
    EXPECT_EQ(CountPixels(row, highlight), before);
}

} // namespace
} // namespace platform::test
