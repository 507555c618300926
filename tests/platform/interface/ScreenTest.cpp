// The virtual screen: compositing shown windows, PNG snapshots, windows coming and going.
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <View.h>
#include <Window.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "graphics/Png.h"
#include "interface/BitmapAccess.h"
#include "interface/ViewAccess.h"
#include "interface/WindowState.h"
#include "server/Screen.h"

namespace platform::test {
namespace {

constexpr rgb_color kOrange = {250, 120, 10, 255};
constexpr rgb_color kTeal = {10, 160, 150, 255};

// Pixels lie four bytes each in the order blue, green, red, alpha, with rows packed at width * 4,
// so p[2] is red. Nothing checks x and y, so they must be inside the image.
rgb_color At(const DecodedImage& image, int32 x, int32 y)
{
    const uint8* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return rgb_color{p[2], p[1], p[0], p[3]};
}

class ScreenTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/screen-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDirectory = pattern;
    }
    void TearDown() override
    {
        // The fixture's own teardown runs first, and the directory with its PNG files goes last.
        WindowFixture::TearDown();
        std::filesystem::remove_all(fDirectory);
    }
    std::string PathOf(const char* name) const { return (fDirectory / name).string(); }

    // A shown borderless window whose one view covers it in `colour`, drawn by the time this
    // returns.
    BWindow* ShowFilled(BRect frame, rgb_color colour)
    {
        // Without a border the view's pixels reach the edges of `frame`, so tests can reckon
        // colours straight from the rectangle. BRect edges are inclusive: 10 to 59 is 50 columns.
        BWindow* window = NewWindow(frame, "test", B_NO_BORDER_WINDOW);
        BView* view = new BView(window->Bounds(), "fill", B_FOLLOW_ALL, B_WILL_DRAW);
        view->SetViewColor(colour);
        window->AddChild(view);
        window->Show();
        // Show only starts the drawing, which the window's own thread does; waiting here lets
        // callers read pixels or change notes at once.
        Settle(window);
        return window;
    }

    Screen& screen = Screen::Default();

private:
    std::filesystem::path fDirectory;
};

TEST_F(ScreenTest, SnapshotShowsTheDesktopAndWindowsInTheOrderShown)
{
    // The two frames share columns 40 to 59 and rows 30 to 49. The teal window is shown second, so
    // it must win there.
    ShowFilled(BRect(10, 20, 59, 49), kOrange);
    ShowFilled(BRect(40, 30, 89, 69), kTeal);
    const std::string path = PathOf("screen.png");
    ASSERT_EQ(screen.Snapshot(path.c_str()), B_OK);

    DecodedImage image;
    ASSERT_EQ(ReadImage(path.c_str(), &image), B_OK);
    EXPECT_EQ(image.width, Screen::kDefaultWidth);
    EXPECT_EQ(image.height, Screen::kDefaultHeight);
    struct Case {
        int32 x, y;
        rgb_color expected;
    };
    // The points sit on both sides of the edges. (39, 30) is the last orange column before the
    // teal window, while (59, 49) is the orange window's own bottom right corner and still reads
    // teal. (90, 69) is one column past teal.
    const Case cases[] = {
        {0, 0, ui_color(B_DESKTOP_COLOR)},
        {9, 20, ui_color(B_DESKTOP_COLOR)},
        {10, 20, kOrange},
        {59, 20, kOrange},
        {39, 30, kOrange},
        {40, 30, kTeal},
        {59, 49, kTeal},
        {89, 69, kTeal},
        {90, 69, ui_color(B_DESKTOP_COLOR)},
        {799, 599, ui_color(B_DESKTOP_COLOR)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(image, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(ScreenTest, HiddenWindowsAreNotCompositedAndShowBringsThemOnTop)
{
    BWindow* below = ShowFilled(BRect(0, 0, 19, 19), kOrange);
    BWindow* above = ShowFilled(BRect(10, 10, 29, 29), kTeal);
    BBitmap out(screen.Frame(), B_RGB32);
    // `out` is captured by reference, so a call reads whatever the latest Composite left in the
    // bitmap.
    auto pixel = [&](int32 x, int32 y) {
        const uint8* p = static_cast<uint8*>(out.Bits()) + y * out.BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], p[3]};
    };

    // (15, 15) lies in both windows and (25, 25) in `above` alone, so hiding it must uncover
    // orange at one and the desktop at the other. There is no Settle in between: Hide has to have
    // taken effect on the screen when it returns.
    above->Hide();
    ASSERT_EQ(screen.Composite(BitmapAccess::SurfaceOf(out)), B_OK);
    EXPECT_EQ(pixel(15, 15), kOrange);
    EXPECT_EQ(pixel(25, 25), ui_color(B_DESKTOP_COLOR));

    // Hiding and showing `below` again puts it last in the order, so it now covers the shared
    // pixel although it was created first.
    above->Show();
    below->Hide();
    below->Show();
    ASSERT_EQ(screen.Composite(BitmapAccess::SurfaceOf(out)), B_OK);
    EXPECT_EQ(pixel(15, 15), kOrange);
    EXPECT_EQ(pixel(25, 25), kTeal);
    // The list runs from bottom to top, with the topmost window at the back.
    EXPECT_EQ(screen.Messengers().back(), BMessenger(below));
}

TEST_F(ScreenTest, SnapshotViewWritesOnlyThatViewsPixels)
{
    BWindow* window = NewWindow(BRect(100, 100, 139, 119));
    // Inclusive edges make this view 10 wide (5 to 14) and 6 high (4 to 9), the size the image
    // must have. Its left top becomes pixel (0, 0) of the image, wherever the window is.
    BView* view = new BView(BRect(5, 4, 14, 9), "swatch", B_FOLLOW_NONE, B_WILL_DRAW);
    view->SetViewColor(kTeal);
    window->AddChild(view);
    window->Show();
    Settle(window);

    const std::string path = PathOf("view.png");
    ASSERT_EQ(ViewAccess::Snapshot(view, path.c_str()), B_OK);
    DecodedImage image;
    ASSERT_EQ(ReadImage(path.c_str(), &image), B_OK);
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 6);
    EXPECT_EQ(At(image, 0, 0), kTeal);
    EXPECT_EQ(At(image, 9, 5), kTeal);

    // A view that is in no window has no pixels to save and is refused like a null one. The path
    // is a good one here, so the error comes from the view argument.
    BView loose(BRect(0, 0, 3, 3), "loose", B_FOLLOW_NONE, 0);
    EXPECT_EQ(ViewAccess::Snapshot(&loose, path.c_str()), B_BAD_VALUE);
    EXPECT_EQ(ViewAccess::Snapshot(nullptr, path.c_str()), B_BAD_VALUE);
    // Snapshot does not create directories; a path it cannot open is reported as an I/O error.
    EXPECT_EQ(screen.Snapshot(PathOf("missing/dir/x.png").c_str()), B_IO_ERROR);
}

TEST_F(ScreenTest, CompositingSurvivesWindowsComingAndGoing)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread compositor([&] {
        // The surface is smaller than the screen, yet covers the windows' frames, which end at
        // (69, 59) in the last round. The compositor therefore keeps reading the windows that are
        // being made and destroyed.
        BBitmap out(BRect(0, 0, 99, 99), B_RGB32);
        while (!stop) {
            if (screen.Composite(BitmapAccess::SurfaceOf(out)) != B_OK)
                failures++;
        }
    });
    for (int i = 0; i < 30; i++) {
        BWindow* window = new BWindow(BRect(i, i, i + 40, i + 30), "churn", B_TITLED_WINDOW, 0);
        window->AddChild(new BView(window->Bounds(), "v", B_FOLLOW_ALL, B_WILL_DRAW));
        window->Show();
        // Even rounds let the window finish drawing before it goes; odd rounds may quit it with
        // its first drawing still under way.
        if (i % 2 == 0)
            Settle(window);
        // Quit must be called with the window locked. It destroys the window and its lock, so no
        // Unlock follows and the pointer is dead afterwards.
        ASSERT_TRUE(window->Lock());
        window->Quit();
    }
    stop = true;
    // Joining comes before the last checks, so no failure can still be added and the thread no
    // longer uses these locals.
    compositor.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(screen.Messengers().empty());
}

// Whether the screen's change descriptor is readable now.
bool ChangeNoted(Screen& screen)
{
    // A timeout of 0 makes poll return at once. Asking does not use up the note; that is left to
    // TakeChangeNote.
    pollfd fd{screen.ChangeFd(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1;
}

TEST_F(ScreenTest, ChangesAreNotedUntilTakenAndARepeatedPictureIsNoChange)
{
    ASSERT_GE(screen.ChangeFd(), 0);
    BWindow* window = ShowFilled(BRect(0, 0, 19, 19), kOrange);
    BView* view = window->ChildAt(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(ChangeNoted(screen));
    // The note left by showing the window is taken here, so that a later one can only come from
    // the redraw.
    screen.TakeChangeNote();
    EXPECT_FALSE(ChangeNoted(screen));

    // Drawn again as it was: nothing for the screen to take, nobody woken.
    ASSERT_TRUE(window->Lock());
    // The old dirty area is thrown away under the same lock that asks for the redraw. What
    // TakeDirty returns afterwards then comes from that redraw alone.
    PixelRect taken = WindowAccess::TakeDirty(window);
    view->Invalidate();
    window->Unlock();
    Settle(window);
    EXPECT_FALSE(ChangeNoted(screen));
    ASSERT_TRUE(window->Lock());
    taken = WindowAccess::TakeDirty(window);
    window->Unlock();
    EXPECT_TRUE(taken.IsEmpty());

    // Drawn differently: noted, and it stays noted through more changes until taken.
    ASSERT_TRUE(window->Lock());
    // Setting the colour does not repaint by itself, so Invalidate has to follow. One lock around
    // both keeps the window's thread from drawing in between.
    view->SetViewColor(kTeal);
    view->Invalidate();
    window->Unlock();
    Settle(window);
    EXPECT_TRUE(ChangeNoted(screen));
    ASSERT_TRUE(window->Lock());
    view->SetViewColor(kOrange);
    view->Invalidate();
    window->Unlock();
    Settle(window);
    EXPECT_TRUE(ChangeNoted(screen));
    // Two changes were noted by now, and one take clears them both: the note is a flag and not a
    // count.
    screen.TakeChangeNote();
    EXPECT_FALSE(ChangeNoted(screen));

    // What no view draws is noted too: the decorator and the place change.
    const struct {
        // The entries run in order on the same window, so "show" depends on "hide" having come
        // just before it.
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"move",
         [&] {
             window->MoveTo(5, 5);
         }},
        {"resize",
         [&] {
             window->ResizeTo(30, 30);
         }},
        {"title",
         [&] {
             window->SetTitle("retitled");
         }},
        {"hide",
         [&] {
             window->Hide();
         }},
        {"show",
         [&] {
             window->Show();
         }},
    };
    for (const auto& c : changes) {
        ASSERT_TRUE(window->Lock());
        c.change();
        window->Unlock();
        Settle(window);
        EXPECT_TRUE(ChangeNoted(screen)) << c.what;
        // The note is taken in each round; otherwise the next change would pass on the strength of
        // this one's note.
        screen.TakeChangeNote();
    }
}

} // namespace
} // namespace platform::test
