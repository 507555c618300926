// The screen as the presenters see it: every window with what it flushed, and the area of the
// composite that changed — what a window flushed, what a window that came, went, moved or
// changed its decorator covered before and covers now, and all of it at the first look.
#include <gtest/gtest.h>

#include <cstring>

#include <Bitmap.h>
#include <View.h>
#include <Window.h>

#include "interface/BitmapAccess.h"
#include "present/ScreenChanges.h"
#include "server/Decorator.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {
namespace {

// Takes successive looks at the screen through one ScreenChanges and compares the reported area
// with rectangles worked out from window frames and their decoration. Each Take reports what
// differs from the one before, so the tests depend on the order of looks and often take one just
// to start from a known state. Windows draw in their own threads, so Settle comes between a change
// and the look at it. Edges of a PixelRect are inclusive, hence the 1 taken off width and height
// here.
constexpr PixelRect kWholeScreen{0, 0, Screen::kDefaultWidth - 1, Screen::kDefaultHeight - 1};

// The area a window covers with its decoration, in whole pixels. The title is passed too because
// the decorator computes the outer frame from it, so it must be the one the window has.
PixelRect Outer(BRect frame, const char* title)
{
    const BRect o = Decorator::OuterFrame(frame, title, FrameLook::kTab);
    return PixelRect{int32(o.left), int32(o.top), int32(o.right), int32(o.bottom)};
}

class ScreenChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new BWindow(kFrame, "changes", B_TITLED_WINDOW, 0);
        view = new BView(BRect(0, 0, 99, 99), "view", B_FOLLOW_ALL, B_WILL_DRAW);
        window->AddChild(view);
        window->Show();
        Display::Default().Settle();
    }
    void TearDown() override
    {
        // Quit must be called with the window locked and deletes it, so there is neither an Unlock
        // nor a delete.
        if (window->Lock())
            window->Quit();
        Display::Default().Settle();
    }

    // The area is in the view's coordinates; the fixture's view starts at the window's origin, so
    // they are the window's too.
    void Invalidate(BWindow* target, BView* in, BRect area)
    {
        ASSERT_TRUE(target->Lock());
        in->Invalidate(area);
        target->Unlock();
        Display::Default().Settle();
    }

    static inline const BRect kFrame{100, 50, 199, 149};
    BWindow* window = nullptr;
    BView* view = nullptr;
    // Made with the fixture, before SetUp opens the window, and not asked until a test calls Take.
    ScreenChanges changes{Screen::Default()};
};

TEST_F(ScreenChangesTest, FirstEverythingThenOnlyWhatWasDrawn)
{
    const ScreenUpdate first = changes.Take();
    EXPECT_EQ(first.area, kWholeScreen);
    ASSERT_EQ(first.windows.size(), 1u);
    EXPECT_EQ(first.windows[0].title, "changes");
    EXPECT_EQ(first.windows[0].frame, kFrame);
    EXPECT_EQ(first.windows[0].dirty, (PixelRect{0, 0, 99, 99})) << "a new window is all new";
    EXPECT_TRUE(changes.Take().area.IsEmpty());

    Invalidate(window, view, BRect(10, 20, 14, 29));
    const ScreenUpdate drawn = changes.Take();
    // The window's content starts at 100,50, so 10,20 to 14,29 in the window is 110,70 to 114,79
    // on the screen.
    EXPECT_EQ(drawn.area, (PixelRect{110, 70, 114, 79}));
    ASSERT_EQ(drawn.windows.size(), 1u);
    EXPECT_EQ(drawn.windows[0].dirty, (PixelRect{10, 20, 14, 29})) << "in window coordinates";
    const ScreenUpdate quiet = changes.Take();
    EXPECT_TRUE(quiet.area.IsEmpty());
    // A quiet window is still listed; only its dirty area is empty.
    EXPECT_TRUE(quiet.windows[0].dirty.IsEmpty());

    // Makes the next look report everything again, as the first one did, though nothing was drawn.
    changes.Invalidate();
    const ScreenUpdate again = changes.Take();
    EXPECT_EQ(again.area, kWholeScreen);
    EXPECT_EQ(again.windows[0].dirty, (PixelRect{0, 0, 99, 99}));
}

TEST_F(ScreenChangesTest, AWindowThatMovesComesOrGoesChangesWhatItCoveredAndCovers)
{
    // Uses up the first look, which would report the whole screen and hide the effect of the move.
    changes.Take();
    ASSERT_TRUE(window->Lock());
    window->MoveTo(120, 60);
    window->Unlock();
    Display::Default().Settle();
    const BRect moved(120, 60, 219, 159);
    ScreenUpdate update = changes.Take();
    // One rectangle around both places: the content alone spans 100,50 to 219,159, and the
    // decoration adds to that.
    EXPECT_EQ(update.area, Outer(kFrame, "changes").Union(Outer(moved, "changes")));
    EXPECT_TRUE(update.windows[0].dirty.IsEmpty()) << "its own pixels are the same";

    const BRect otherFrame(300, 300, 340, 340);
    BWindow* other = new BWindow(otherFrame, "other", B_TITLED_WINDOW, 0);
    other->Show();
    Display::Default().Settle();
    update = changes.Take();
    // It covers its own place; the first window lost the focus, so its tab changed too.
    EXPECT_EQ(update.area, Outer(otherFrame, "other").Union(Outer(moved, "changes")));
    ASSERT_EQ(update.windows.size(), 2u);
    EXPECT_EQ(update.windows[1].title, "other") << "on top";
    EXPECT_TRUE(update.windows[1].active);
    EXPECT_FALSE(update.windows[0].active);
    EXPECT_TRUE(changes.Take().area.IsEmpty());

    ASSERT_TRUE(other->Lock());
    other->Quit();
    Display::Default().Settle();
    update = changes.Take();
    // Asks only that the place given up is wholly inside the area, since the remaining window may
    // change its tab as well; the next check keeps the area from being simply everything.
    EXPECT_EQ(update.area.Intersect(Outer(otherFrame, "other")), Outer(otherFrame, "other"));
    EXPECT_NE(update.area, kWholeScreen);
    EXPECT_EQ(update.windows.size(), 1u);
}

TEST_F(ScreenChangesTest, ACompositeOfAnAreaEqualsTheWholeCompositeThereAndLeavesTheRest)
{
    Screen& screen = Screen::Default();
    BBitmap whole(screen.Frame(), B_RGB32);
    ASSERT_EQ(screen.Composite(BitmapAccess::SurfaceOf(whole)), B_OK);
    BBitmap part(screen.Frame(), B_RGB32);
    // Fills each pixel with 0x5a5a5a5a, a mark that shows afterwards whether the partial composite
    // wrote there.
    std::memset(part.Bits(), 0x5a, static_cast<size_t>(part.BitsLength()));
    // Across the window's tab, border and content, and the desktop beside it.
    const PixelRect area{90, 20, 130, 80};
    ASSERT_EQ(screen.Composite(BitmapAccess::SurfaceOf(part), area), B_OK);
    // Counted rather than expected one by one, so a fault gives a single failure and not one for
    // every pixel.
    int32 wrong = 0;
    for (int32 y = 0; y < Screen::kDefaultHeight; y++) {
        // Rows are found by BytesPerRow, as a bitmap's rows may be longer than their pixels.
        const uint32* a = reinterpret_cast<const uint32*>(static_cast<uint8*>(whole.Bits()) +
                                                          y * whole.BytesPerRow());
        const uint32* b = reinterpret_cast<const uint32*>(static_cast<uint8*>(part.Bits()) +
                                                          y * part.BytesPerRow());
        for (int32 x = 0; x < Screen::kDefaultWidth; x++) {
            const bool inside =
                x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
            // Inside the area a pixel must equal the whole composite; outside it must still carry
            // the fill. With inclusive edges, x from 90 to 130 is 41 columns.
            if (inside ? a[x] != b[x] : b[x] != 0x5a5a5a5au)
                wrong++;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace platform
