// Headless windows: their thread, updates, input routing and geometry.
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WindowFixture.h"

namespace platform::test {
namespace {

// Records what the window does to it, with the thread and lock state of each call.
class ProbeView : public BView {
public:
    // The view keeps only a pointer to the log, which must outlive it: the detach hook still
    // writes there while the window is quitting.
    ProbeView(BRect frame, const char* name, std::vector<std::string>* log,
              uint32 flags = B_WILL_DRAW)
        : BView(frame, name, B_FOLLOW_NONE, flags), fLog(log)
    {
    }

    void AttachedToWindow() override { Note("attached"); }
    void AllAttached() override { Note("all-attached"); }
    void DetachedFromWindow() override { Note("detached"); }
    // The fields set here are plain and unguarded. Tests read them after Settle(), whose reply
    // shows that the window's thread has finished the queued work.
    void Draw(BRect update) override
    {
        draws++;
        lastUpdate = update;
        drawThread = find_thread(nullptr);
        // Asked from inside the hook, so it reports the lock as held by the drawing thread, not by
        // the test.
        drawLocked = Window()->IsLocked();
        Note("draw");
    }
    void DrawAfterChildren(BRect) override { Note("after"); }
    void MouseDown(BPoint where) override
    {
        mouseDown = where;
        // Asking for the pointer while the press is being handled lets the test compare it with
        // the position passed in: both must be in this view's coordinates.
        GetMouse(&mouseLocation, &mouseButtons);
        Note("down");
    }
    void MouseUp(BPoint where) override
    {
        mouseUp = where;
        Note("up");
    }
    // Moves are kept apart from the log, so tests that compare the log exactly are not affected by
    // them.
    void MouseMoved(BPoint, uint32 transit, const BMessage*) override
    {
        transits.push_back(transit);
    }
    // Bytes are appended by count, so a key that wrongly arrived earlier would still show in the
    // final comparison.
    void KeyDown(const char* bytes, int32 numBytes) override { keys.append(bytes, numBytes); }
    void FrameResized(float width, float height) override { resized = BPoint(width, height); }
    // 'prob' stops here once the thread is noted. Everything else must go on to BView, which
    // handles the standard messages.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'prob') {
            messageThread = find_thread(nullptr);
            return;
        }
        BView::MessageReceived(message);
    }

    // The starting values stand for "hook not called": -1 is neither a thread nor a position these
    // tests expect, and 99 matches none of the button masks sent, zero included.
    int draws = 0;
    BRect lastUpdate;
    thread_id drawThread = -1;
    bool drawLocked = false;
    BPoint mouseDown{-1, -1};
    BPoint mouseUp{-1, -1};
    BPoint mouseLocation{-1, -1};
    uint32 mouseButtons = 99;
    std::vector<uint32> transits;
    std::string keys;
    BPoint resized{-1, -1};
    thread_id messageThread = -1;

private:
    void Note(const char* what) { fLog->push_back(std::string(Name()) + ":" + what); }
    std::vector<std::string>* fLog;
};

class WindowTest : public WindowFixture {
protected:
    // A 100 by 60 window at (200, 100) holding "left" (0, 0)-(49, 59) with "inner" at
    // (10, 20)-(29, 39) inside it, and "right" (50, 0)-(99, 59).
    void SetUp() override
    {
        // The new window is still locked by this thread, so the views can be added without Lock().
        // After Show() the tests have to lock it themselves.
        window = NewWindow(BRect(200, 100, 299, 159));
        left = new ProbeView(BRect(0, 0, 49, 59), "left", &log);
        inner = new ProbeView(BRect(10, 20, 29, 39), "inner", &log);
        right = new ProbeView(BRect(50, 0, 99, 59), "right", &log, B_WILL_DRAW | B_FRAME_EVENTS);
        // Inner joins left before left has a window, so its attach hooks run later, when left is
        // added to the window.
        left->AddChild(inner);
        window->AddChild(left);
        window->AddChild(right);
        window->Show();
        // Waits for the first draw. Without it the draw counts that the tests start from, one per
        // view, would depend on timing.
        Settle(window);
    }

    // The window owns the views once they are added and deletes them when it quits, so these
    // pointers are valid only until TearDown().
    BWindow* window = nullptr;
    ProbeView* left = nullptr;
    ProbeView* inner = nullptr;
    ProbeView* right = nullptr;
    std::vector<std::string> log;
};

TEST_F(WindowTest, ShowDrawsEveryViewInTheWindowsThreadWithTheWindowLocked)
{
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(inner->draws, 1);
    EXPECT_EQ(right->draws, 1);
    EXPECT_EQ(left->drawThread, window->Thread());
    EXPECT_NE(left->drawThread, find_thread(nullptr));
    EXPECT_TRUE(left->drawLocked);
    // The update rectangle arrives in the view's own coordinates: (0, 0)-(19, 19), not inner's
    // place at (10, 20) in its parent.
    EXPECT_EQ(inner->lastUpdate, inner->Bounds());
    // Tree order: a parent, its children, then the parent's after-children hook.
    const std::vector<std::string> drawOrder(log.end() - 6, log.end());
    // Setup logs six attach entries before these six, which is why the comparison takes the tail
    // of the log.
    EXPECT_EQ(drawOrder, (std::vector<std::string>{"left:draw", "inner:draw", "inner:after",
                                                   "left:after", "right:draw", "right:after"}));
}

TEST_F(WindowTest, InvalidateCoalescesIntoOneDrawOfTheUnion)
{
    // Holding the lock across both calls keeps the window's thread from drawing in between, which
    // would make two updates instead of one.
    ASSERT_TRUE(window->Lock());
    left->Invalidate(BRect(1, 1, 2, 2));
    left->Invalidate(BRect(40, 50, 45, 52));
    window->Unlock();
    Settle(window);
    EXPECT_EQ(left->draws, 2);
    // The union spans the smallest and largest edges of both: left 1 and top 1 from the first,
    // right 45 and bottom 52 from the second. Neither rectangle alone touches inner at (10,
    // 20)-(29, 39).
    EXPECT_EQ(left->lastUpdate, BRect(1, 1, 45, 52));
    EXPECT_EQ(inner->draws, 2); // it lies in the union
    EXPECT_EQ(right->draws, 1); // it does not
}

TEST_F(WindowTest, UpdatesFillTheViewColourUnlessTransparent)
{
    // Window point (15, 25) is (5, 5) inside inner. The helper takes the window lock itself.
    EXPECT_EQ(BackBufferPixel(window, 15, 25), (rgb_color{255, 255, 255, 255})); // inner: white
    ASSERT_TRUE(window->Lock());
    left->SetViewColor(10, 20, 30);
    inner->SetViewColor(B_TRANSPARENT_COLOR);
    left->Invalidate();
    window->Unlock();
    Settle(window);
    EXPECT_EQ(BackBufferPixel(window, 0, 0), (rgb_color{10, 20, 30, 255}));
    // The transparent child is not erased: its parent's fill shows through.
    EXPECT_EQ(BackBufferPixel(window, 15, 25), (rgb_color{10, 20, 30, 255}));
    // Outside the update nothing changes.
    EXPECT_EQ(BackBufferPixel(window, 60, 10), (rgb_color{255, 255, 255, 255}));
}

TEST_F(WindowTest, FlushHandsWhatWasDrawnToTheScreen)
{
    ASSERT_TRUE(window->Lock());
    WindowAccess::TakeDirty(window); // what the first update drew
    right->SetHighColor(1, 2, 3);
    right->FillRect(BRect(1, 1, 2, 2));
    // Drawing alone reports nothing; the area is handed on by Flush().
    EXPECT_TRUE(WindowAccess::TakeDirty(window).IsEmpty());
    right->Flush();
    // Right starts at x = 50, so its (1, 1)-(2, 2) becomes (51, 1)-(52, 2) in the window. Taking
    // the area also clears it, hence the empty result next.
    EXPECT_EQ(WindowAccess::TakeDirty(window), (PixelRect{51, 1, 52, 2}));
    EXPECT_TRUE(WindowAccess::TakeDirty(window).IsEmpty());
    window->Unlock();
}

TEST_F(WindowTest, AFlushThatRepeatsItsAreaHandsOnOnlyThePixelsThatChanged)
{
    // The lock stays held for the whole table, so no update from the window's thread can mix its
    // own area into the results.
    ASSERT_TRUE(window->Lock());
    WindowAccess::TakeDirty(window);
    // The grey fill first wipes the previous dot, so a picture differs from the last one just
    // where a dot went or came. A default BRect is invalid and means no dot.
    const auto paint = [&](BRect dot) {
        right->SetHighColor(200, 200, 200);
        right->FillRect(BRect(0, 0, 39, 19));
        if (dot.IsValid()) {
            right->SetHighColor(1, 2, 3);
            right->FillRect(dot);
        }
        right->Flush();
        return WindowAccess::TakeDirty(window);
    };
    // The right view lies at (50, 0) in the window.
    const struct {
        BRect dot; // drawn over the same grey, or none
        PixelRect handed;
    } cases[] = {
        {BRect(), PixelRect{50, 0, 89, 19}},            // a new area: all of it
        {BRect(), PixelRect{}},                         // the same picture: nothing
        {BRect(5, 6, 7, 8), PixelRect{55, 6, 57, 8}},   // a dot: the dot
        {BRect(5, 6, 7, 8), PixelRect{}},               // the same dot again
        {BRect(30, 2, 30, 2), PixelRect{55, 2, 80, 8}}, // one dot goes, one comes
    };
    // Order matters, as each case is compared with the picture before it. In the last, the old dot
    // at (55, 6)-(57, 8) and the new one at (80, 2) are joined into one bounding rectangle, (55,
    // 2)-(80, 8).
    for (const auto& c : cases)
        EXPECT_EQ(paint(c.dot), c.handed);
    window->Unlock();
}

TEST_F(WindowTest, MouseMessagesReachTheDeepestViewInItsCoordinates)
{
    struct Case {
        BPoint where;
        int32 buttons;
        ProbeView* view;
        BPoint local;
    };
    // Local points are the window point less the view's origin: (15, 25) - (10, 20) = (5, 5). The
    // points (49, 59) and (50, 0) test the shared edge, left's last column and right's first.
    const Case cases[] = {
        {BPoint(15, 25), B_SECONDARY_MOUSE_BUTTON, inner, BPoint(5, 5)},
        {BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON, left, BPoint(5, 5)},
        {BPoint(49, 59), B_TERTIARY_MOUSE_BUTTON, left, BPoint(49, 59)},
        {BPoint(50, 0), B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON, right, BPoint(0, 0)},
    };
    // No release is sent between the presses, so each must be routed by its own position and not
    // to the view pressed before.
    for (const Case& c : cases) {
        log.clear();
        BMessage down(B_MOUSE_DOWN);
        down.AddPoint("where", c.where);
        down.AddInt32("buttons", c.buttons);
        window->PostMessage(&down);
        Settle(window);
        // Comparing the whole log also proves that the parent of the deepest view did not get the
        // press too.
        ASSERT_EQ(log, std::vector<std::string>{std::string(c.view->Name()) + ":down"})
            << c.where.x << "," << c.where.y;
        EXPECT_EQ(c.view->mouseDown, c.local);
        EXPECT_EQ(c.view->mouseLocation, c.local);
        EXPECT_EQ(c.view->mouseButtons, uint32(c.buttons));
    }

    // The release goes to the view that took the (last) press, wherever it happens.
    BMessage up(B_MOUSE_UP);
    up.AddPoint("where", BPoint(12, 22));
    up.AddInt32("buttons", 0);
    window->PostMessage(&up);
    Settle(window);
    // The point lies over inner, but right took the last press: 12 - 50 = -38, so a captured
    // release may have coordinates outside the view.
    EXPECT_EQ(right->mouseUp, BPoint(-38, 22));
    EXPECT_EQ(inner->mouseUp, BPoint(-1, -1));
    // Without a press, it goes to the view under the pointer.
    window->PostMessage(&up);
    Settle(window);
    // The first release ended the capture, so this one is routed by position: (12, 22) - (10, 20)
    // = (2, 2).
    EXPECT_EQ(inner->mouseUp, BPoint(2, 2));
    ASSERT_TRUE(window->Lock());
    BPoint location;
    uint32 buttons = 99;
    left->GetMouse(&location, &buttons);
    window->Unlock();
    EXPECT_EQ(location, BPoint(12, 22));
    EXPECT_EQ(buttons, 0u);

    // Outside every view: nobody hears it.
    log.clear();
    BMessage outside(B_MOUSE_DOWN);
    outside.AddPoint("where", BPoint(150, 10));
    outside.AddInt32("buttons", 1);
    window->PostMessage(&outside);
    Settle(window);
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowTest, MouseMovesReportEnteringMovingInsideAndLeaving)
{
    // The third move leaves right and enters left, so one message causes a transit in both views.
    // It misses inner, which starts at (10, 20).
    for (BPoint where : {BPoint(60, 5), BPoint(61, 5), BPoint(5, 5)}) {
        BMessage moved(B_MOUSE_MOVED);
        moved.AddPoint("where", where);
        moved.AddInt32("buttons", 0);
        window->PostMessage(&moved);
    }
    Settle(window);
    EXPECT_EQ(right->transits, (std::vector<uint32>{B_ENTERED_VIEW, B_INSIDE_VIEW, B_EXITED_VIEW}));
    EXPECT_EQ(left->transits, (std::vector<uint32>{B_ENTERED_VIEW}));
}

TEST_F(WindowTest, KeysGoToTheFocusView)
{
    BMessage key(B_KEY_DOWN);
    key.AddString("bytes", "a");
    window->PostMessage(&key); // no focus yet: dropped
    // The first key must be dispatched before a focus is set; still queued, it could reach right
    // and make its keys "ab".
    Settle(window);
    ASSERT_TRUE(window->Lock());
    inner->MakeFocus();
    EXPECT_EQ(window->CurrentFocus(), inner);
    right->MakeFocus();
    EXPECT_EQ(window->CurrentFocus(), right);
    EXPECT_FALSE(inner->IsFocus());
    window->Unlock();
    BMessage second(B_KEY_DOWN);
    second.AddString("bytes", "b");
    window->PostMessage(&second);
    Settle(window);
    EXPECT_EQ(inner->keys, "");
    EXPECT_EQ(right->keys, "b");
}

TEST_F(WindowTest, ResizeKeepsTheLeftTopRedrawsAndReportsFrameEvents)
{
    ASSERT_TRUE(window->Lock());
    // Sizes are right minus left, one less than the pixel count: width 49 - 20 = 29, height 59 + 5
    // = 64. FrameResized has run by the time the call returns, so it is checked under the same
    // lock.
    right->ResizeBy(-20, 5);
    EXPECT_EQ(right->Frame(), BRect(50, 0, 79, 64));
    EXPECT_EQ(right->Bounds(), BRect(0, 0, 29, 64));
    EXPECT_EQ(right->resized, BPoint(29, 64));
    left->ResizeTo(30, 30); // no B_FRAME_EVENTS
    EXPECT_EQ(left->Frame(), BRect(0, 0, 30, 30));
    EXPECT_EQ(left->resized, BPoint(-1, -1));
    window->Unlock();
    Settle(window);
    EXPECT_EQ(right->draws, 2);
    EXPECT_EQ(left->draws, 2);
}

TEST_F(WindowTest, ConvertsBetweenViewWindowAndScreen)
{
    ASSERT_TRUE(window->Lock());
    // The origins add up through the tree: 200 + 10 + 1 = 211 and 100 + 20 + 2 = 122.
    EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 2)), BPoint(211, 122));
    EXPECT_EQ(inner->ConvertFromScreen(BPoint(211, 122)), BPoint(1, 2));
    EXPECT_EQ(right->ConvertToScreen(BRect(0, 0, 9, 9)), BRect(250, 100, 259, 109));
    BPoint where(3, 4);
    window->ConvertToScreen(&where);
    EXPECT_EQ(where, BPoint(203, 104));
    window->MoveTo(0, 10);
    // Moving the window changes no view's frame, yet screen positions follow at once: (0, 10) +
    // (10, 20) = (10, 30).
    EXPECT_EQ(inner->ConvertToScreen(BPoint(0, 0)), BPoint(10, 30));
    EXPECT_EQ(window->Frame(), BRect(0, 10, 99, 69));
    window->Unlock();
}

TEST_F(WindowTest, ViewsAreHandlersOfTheWindow)
{
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(left->Window(), window);
    EXPECT_EQ(inner->Looper(), window);
    EXPECT_EQ(window->FindView("inner"), inner);
    EXPECT_EQ(window->FindView(BPoint(15, 25)), inner);
    // A view added straight to the window has no parent view, though it does have a window.
    EXPECT_EQ(left->Parent(), nullptr);
    EXPECT_EQ(inner->Parent(), left);
    window->Unlock();
    // The message is addressed to the view but travels through its window's queue, so settling the
    // window also waits for it.
    BMessenger(inner).SendMessage('prob');
    Settle(window);
    EXPECT_EQ(inner->messageThread, window->Thread());
}

TEST_F(WindowTest, AttachingAndDetachingCallTheHooksInTreeOrder)
{
    ASSERT_TRUE(window->Lock());
    log.clear();
    ProbeView* parent = new ProbeView(BRect(0, 0, 9, 9), "p", &log);
    parent->AddChild(new ProbeView(BRect(0, 0, 1, 1), "c", &log));
    EXPECT_TRUE(log.empty()); // not in a window yet
    right->AddChild(parent);
    // Attached runs from the parent down and all-attached from the children up, so a view's whole
    // subtree is attached by its all-attached call.
    EXPECT_EQ(log, (std::vector<std::string>{"p:attached", "c:attached", "c:all-attached",
                                             "p:all-attached"}));
    log.clear();
    EXPECT_TRUE(parent->RemoveSelf());
    EXPECT_EQ(log, (std::vector<std::string>{"p:detached", "c:detached"}));
    EXPECT_EQ(parent->Looper(), nullptr);
    window->Unlock();
    // Removal gave the view back to the caller, so it is deleted here, and its child with it. It
    // has no looper now, so no lock is needed.
    delete parent;
}

TEST(WindowLifetime, QuitTakesTheWindowOffScreenAndDeletesItsViews)
{
    // Declared outside the window's lifetime, because it is read after the view that wrote to it
    // is gone.
    std::vector<std::string> log;
    BWindow* window = new BWindow(BRect(0, 0, 9, 9), "w", B_TITLED_WINDOW, 0);
    window->AddChild(new ProbeView(BRect(0, 0, 9, 9), "only", &log));
    window->Show();
    Settle(window);
    EXPECT_FALSE(window->IsHidden());
    ASSERT_TRUE(window->Lock());
    // Quit() needs the lock and destroys the window, so there is no Unlock() and neither window
    // nor view may be used afterwards.
    window->Quit();
    EXPECT_EQ(log.back(), "only:detached");
}

} // namespace
} // namespace platform::test
