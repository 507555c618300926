// What the presenters take as changed on the screen: the whole screen when a window comes, goes,
// moves or changes its decorator, else the flushed pixels of every window in screen coordinates.
#include <gtest/gtest.h>

#include <View.h>
#include <Window.h>

#include "present/ScreenChanges.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {
namespace {

// Each test changes a live window, lets the display settle, then calls Take(), which returns what
// changed since the previous Take() and leaves nothing pending. A change not taken would therefore
// show up in a later check. The right and bottom edges are inclusive, hence the - 1.
constexpr PixelRect kWholeScreen{0, 0, Screen::kDefaultWidth - 1, Screen::kDefaultHeight - 1};

class ScreenChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new BWindow(BRect(100, 50, 199, 149), "changes", B_TITLED_WINDOW, 0);
        view = new BView(BRect(0, 0, 99, 99), "view", B_FOLLOW_ALL, B_WILL_DRAW);
        window->AddChild(view);
        window->Show();
        Display::Default().Settle();
    }
    void TearDown() override
    {
        // Quit() needs the window locked and destroys it, its child view too, so no Unlock()
        // follows.
        if (window->Lock())
            window->Quit();
        Display::Default().Settle();
    }

    BWindow* window = nullptr;
    BView* view = nullptr;
    // Built before SetUp() runs, so a test's first Take() has no earlier one to compare with and
    // gives the whole screen.
    ScreenChanges changes{Screen::Default()};
};

TEST_F(ScreenChangesTest, FirstTheWholeScreenThenOnlyWhatWasDrawn)
{
    EXPECT_EQ(changes.Take(), kWholeScreen);
    EXPECT_TRUE(changes.Take().IsEmpty());

    ASSERT_TRUE(window->Lock());
    // The view's corner is at (100, 50) on the screen, so (10, 20)-(14, 29) becomes (110,
    // 70)-(114, 79).
    view->Invalidate(BRect(10, 20, 14, 29));
    window->Unlock();
    Display::Default().Settle();
    EXPECT_EQ(changes.Take(), (PixelRect{110, 70, 114, 79}));
    EXPECT_TRUE(changes.Take().IsEmpty());

    // Nothing is drawn here: the call alone makes the next Take() whole again.
    changes.Invalidate();
    EXPECT_EQ(changes.Take(), kWholeScreen);
}

TEST_F(ScreenChangesTest, AWindowThatMovesComesOrGoesChangesTheWholeScreen)
{
    // Uses up the initial whole screen, which would otherwise satisfy the check after the move
    // even if the move went unnoticed.
    changes.Take();
    ASSERT_TRUE(window->Lock());
    window->MoveTo(120, 60);
    window->Unlock();
    Display::Default().Settle();
    EXPECT_EQ(changes.Take(), kWholeScreen);

    BWindow* other = new BWindow(BRect(300, 300, 340, 340), "other", B_TITLED_WINDOW, 0);
    other->Show();
    Display::Default().Settle();
    EXPECT_EQ(changes.Take(), kWholeScreen);
    // With nothing left pending, the whole screen taken after Quit() can come only from the window
    // going.
    EXPECT_TRUE(changes.Take().IsEmpty());

    ASSERT_TRUE(other->Lock());
    other->Quit();
    Display::Default().Settle();
    EXPECT_EQ(changes.Take(), kWholeScreen);
}

} // namespace
} // namespace platform
