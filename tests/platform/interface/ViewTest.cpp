// Bitmaps and views without a window: pixels, the tree, geometry and archiving.
#include <Bitmap.h>
#include <Message.h>
#include <Polygon.h>
#include <View.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../graphics/Canvas.h"

namespace {

using platform::test::Picture;

// Pixels are stored as blue, green, red, alpha, and rows are BytesPerRow apart. The caller keeps x
// and y inside the bounds, as nothing here checks them.
rgb_color PixelOf(const BBitmap& bitmap, int32 x, int32 y)
{
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return rgb_color{p[2], p[1], p[0], p[3]};
}

// One letter per pixel: the first letter of the colour's name in `names`, '.' for black.
std::string TextOf(const BBitmap& bitmap, std::initializer_list<std::pair<char, rgb_color>> names)
{
    std::string text;
    const BRect b = bitmap.Bounds();
    // IntegerHeight and IntegerWidth are one less than the number of rows and columns, hence `<=`:
    // bounds of (0, 0)-(11, 7) give 8 lines of 12 letters.
    for (int32 y = 0; y <= b.IntegerHeight(); y++) {
        for (int32 x = 0; x <= b.IntegerWidth(); x++) {
            const rgb_color p = PixelOf(bitmap, x, y);
            // A colour that is neither black nor named comes out as '?', so a stray pixel shows up
            // in the compared text. Alpha is left out of the match.
            char c = (p.red | p.green | p.blue) == 0 ? '.' : '?';
            for (const auto& [letter, colour] : names) {
                if (p.red == colour.red && p.green == colour.green && p.blue == colour.blue)
                    c = letter;
            }
            text += c;
        }
        text += '\n';
    }
    return text;
}

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};

TEST(BBitmap, ValidatesItsArguments)
{
    struct Case {
        BRect bounds;
        color_space space;
        bool valid;
        int32 bytesPerRow;
    };
    // A row takes 4 bytes a pixel: bounds 0 to 70 are 71 pixels, so 284 bytes. A width of 16384
    // pixels is still accepted and 16385 is refused. An enormous height, a right edge left of the
    // left one and the two other colour spaces are refused too.
    const Case cases[] = {
        {BRect(0, 0, 70, 15), B_RGB32, true, 284},     {BRect(0, 0, 9, 15), B_RGBA32, true, 40},
        {BRect(0, 0, 16383, 0), B_RGB32, true, 65536}, {BRect(0, 0, 16384, 0), B_RGB32, false, 0},
        {BRect(0, 0, 0, 1e9f), B_RGB32, false, 0},     {BRect(5, 0, 4, 3), B_RGB32, false, 0},
        {BRect(0, 0, 70, 15), B_CMAP8, false, 0},      {BRect(0, 0, 70, 15), B_RGB24, false, 0},
    };
    for (const Case& c : cases) {
        const BBitmap bitmap(c.bounds, c.space);
        EXPECT_EQ(bitmap.IsValid(), c.valid) << c.bounds.right << " " << c.space;
        EXPECT_EQ(bitmap.InitCheck() == B_OK, c.valid);
        EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(bitmap.Bits() != nullptr, c.valid);
        // An invalid bitmap has null bits and no length, so the pixel checks below must not be
        // reached for it.
        if (!c.valid) {
            EXPECT_EQ(bitmap.BitsLength(), 0);
            continue;
        }
        // For the first case this is 284 * 16 = 4544 bytes.
        EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * (c.bounds.IntegerHeight() + 1));
        EXPECT_EQ(bitmap.ColorSpace(), c.space);
        EXPECT_EQ(bitmap.Bounds(), c.bounds);
        const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
        // New bitmaps start zeroed; other tests rely on it when they set just a few bytes or look
        // for black.
        bool zero = true;
        for (int32 i = 0; i < bitmap.BitsLength(); i++)
            zero = zero && bits[i] == 0;
        EXPECT_TRUE(zero);
    }
}

TEST(BBitmap, OnlyBitmapsThatAcceptViewsLockAndHoldViews)
{
    BBitmap plain(BRect(0, 0, 3, 3), B_RGB32);
    EXPECT_FALSE(plain.Lock());
    // A bitmap that takes no views does not take ownership either, so the test still has to delete
    // this one.
    BView* refused = new BView(BRect(0, 0, 1, 1), "v", B_FOLLOW_NONE, 0);
    plain.AddChild(refused);
    EXPECT_EQ(plain.CountChildren(), 0);
    delete refused;

    BBitmap canvas(BRect(0, 0, 3, 3), B_RGB32, true);
    ASSERT_TRUE(canvas.Lock());
    EXPECT_TRUE(canvas.IsLocked());
    // The lock nests for its holder: after two Locks the first Unlock leaves it held, and the
    // second lets it go.
    ASSERT_TRUE(canvas.Lock());
    canvas.Unlock();
    EXPECT_TRUE(canvas.IsLocked());
    canvas.Unlock();
    EXPECT_FALSE(canvas.IsLocked());
}

// Reports its own destruction through a flag that must outlive it, and counts the calls of the two
// window hooks, which a bitmap must not make.
class Tracked : public BView {
public:
    Tracked(BRect frame, const char* name, bool* deleted)
        : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), fDeleted(deleted)
    {
    }
    ~Tracked() override { *fDeleted = true; }
    void AttachedToWindow() override { hooks++; }
    void AllAttached() override { hooks++; }
    int hooks = 0;

private:
    bool* fDeleted;
};

TEST(BBitmap, OwnsItsViewsAndCallsNoWindowHooks)
{
    // The flags are declared outside the block below, since the views write to them from their
    // destructors.
    bool kept = false, owned = false;
    Tracked* removed = new Tracked(BRect(0, 0, 1, 1), "removed", &kept);
    Tracked* child = new Tracked(BRect(0, 0, 1, 1), "owned", &owned);
    {
        BBitmap bitmap(BRect(0, 0, 3, 3), B_RGB32, true);
        bitmap.Lock();
        bitmap.AddChild(removed);
        bitmap.AddChild(child);
        EXPECT_EQ(bitmap.CountChildren(), 2);
        EXPECT_EQ(bitmap.ChildAt(1), child);
        EXPECT_EQ(bitmap.FindView("owned"), child);
        // Views placed directly in a bitmap report neither a parent nor a window, although the
        // bitmap finds and counts them.
        EXPECT_EQ(child->Parent(), nullptr);
        EXPECT_EQ(child->Window(), nullptr);
        // Removing a view hands it back to the caller. A second try returns false, as it is no
        // longer a child.
        EXPECT_TRUE(bitmap.RemoveChild(removed));
        EXPECT_FALSE(bitmap.RemoveChild(removed));
        bitmap.Unlock();
    }
    // The bitmap has been destroyed with the view it still held. The removed one is alive, so its
    // hook count can be read before the test deletes it.
    EXPECT_TRUE(owned);
    EXPECT_FALSE(kept);
    EXPECT_EQ(removed->hooks, 0);
    delete removed;
    EXPECT_TRUE(kept);
}

class BitmapTree : public ::testing::Test {
protected:
    // A 12 by 8 bitmap holding a parent at (2, 1)-(9, 6) with a child at (3, 2) that reaches
    // past the parent's right and bottom edges.
    BitmapTree() : bitmap(BRect(0, 0, 11, 7), B_RGB32, true)
    {
        // With the offsets added up, the child starts at (2 + 3, 1 + 2) = (5, 3) in the bitmap.
        // The parent's edges cut it off at (9, 6), which leaves 5 by 4 visible pixels.
        parent = new BView(BRect(2, 1, 9, 6), "parent", B_FOLLOW_NONE, B_WILL_DRAW);
        child = new BView(BRect(3, 2, 20, 20), "child", B_FOLLOW_NONE, B_WILL_DRAW);
        // The lock is held from here to the destructor, so the tests can draw and read pixels
        // without locking.
        bitmap.Lock();
        bitmap.AddChild(parent);
        parent->AddChild(child);
    }
    ~BitmapTree() override { bitmap.Unlock(); }

    BBitmap bitmap;
    BView* parent;
    BView* child;
};

TEST_F(BitmapTree, ViewsDrawAtTheirOffsetClippedToEveryAncestor)
{
    parent->SetHighColor(kRed);
    // The rectangle reaches far past the view on all sides; what remains is the view's own area,
    // (2, 1)-(9, 6) in the bitmap.
    parent->FillRect(BRect(-10, -10, 100, 100));
    child->SetHighColor(kBlue);
    child->FillRect(child->Bounds());
    child->SetHighColor(kGreen);
    // The line leaves the child to the left, so just its starting pixel survives, at (5, 3) in the
    // bitmap. The parent's red next to it must stay.
    child->StrokeLine(BPoint(0, 0), BPoint(-5, 0));
    EXPECT_EQ(TextOf(bitmap, {{'r', kRed}, {'b', kBlue}, {'g', kGreen}}),
              Picture({"............", //
                       "..rrrrrrrr..", //
                       "..rrrrrrrr..", //
                       "..rrrgbbbb..", //
                       "..rrrbbbbb..", //
                       "..rrrbbbbb..", //
                       "..rrrbbbbb..", //
                       "............"}));
}

TEST_F(BitmapTree, HiddenAndDetachedViewsDrawNothing)
{
    child->Hide();
    child->SetHighColor(kBlue);
    child->FillRect(child->Bounds());
    // This view is in no tree at all, so it has no pixels to draw into and its FillRect must do
    // nothing.
    BView loose(BRect(0, 0, 5, 5), "loose", B_FOLLOW_NONE, 0);
    loose.SetHighColor(kBlue);
    loose.FillRect(loose.Bounds());
    EXPECT_EQ(TextOf(bitmap, {{'b', kBlue}}).find('b'), std::string::npos);
    // Drawing done while hidden is dropped and not kept for later, so the child has to fill again.
    // The blue set while it was hidden still holds.
    child->Show();
    child->FillRect(child->Bounds());
    EXPECT_EQ(PixelOf(bitmap, 5, 3), kBlue);
}

TEST_F(BitmapTree, PenMovesWithLinesButNotWithBitmaps)
{
    BBitmap stamp(BRect(0, 0, 1, 0), B_RGB32);
    // The stamp starts zeroed, so these two bytes, red and alpha of pixel (0, 0), are the only
    // ones to set.
    uint8* p = static_cast<uint8*>(stamp.Bits());
    p[2] = 255; // the left pixel red, the right one stays black
    p[3] = 255;

    parent->MovePenTo(1, 1);
    // Without a point the bitmap is drawn at the pen, which it leaves where it was.
    parent->DrawBitmap(&stamp);
    EXPECT_EQ(parent->PenLocation(), BPoint(1, 1));
    parent->SetHighColor(kGreen);
    // The one point form draws from the pen to the given point and leaves the pen there.
    parent->StrokeLine(BPoint(1, 4));
    EXPECT_EQ(parent->PenLocation(), BPoint(1, 4));
    // From (1, 4) the pen moves to (3, 1), so the next line covers (3, 1) and (3, 2) of the
    // parent. The first of these is the bitmap's (5, 2), checked below.
    parent->MovePenBy(2, -3);
    parent->StrokeLine(BPoint(3, 2));
    EXPECT_EQ(parent->PenLocation(), BPoint(3, 2));
    // Pixels in the bitmap: the parent's origin is at (2, 1).
    EXPECT_EQ(PixelOf(bitmap, 3, 2), kGreen); // the line from the pen covered the stamp's pixel
    EXPECT_EQ(PixelOf(bitmap, 3, 5), kGreen);
    EXPECT_EQ(PixelOf(bitmap, 5, 2), kGreen);

    parent->DrawBitmap(&stamp, BPoint(6, 0));
    EXPECT_EQ(PixelOf(bitmap, 8, 1), kRed);
    // The source is the red pixel alone, stretched over two pixels of the destination. The right
    // one lands at (3, 5), which the first line had made green. The pixels are read without a
    // Sync, so the drawing must be done when the call returns.
    parent->DrawBitmapAsync(&stamp, BRect(0, 0, 0, 0), BRect(0, 4, 1, 4));
    EXPECT_EQ(PixelOf(bitmap, 2, 5), kRed);
    EXPECT_EQ(PixelOf(bitmap, 3, 5), kRed);
}

TEST_F(BitmapTree, PolygonsFillInTheViewsCoordinates)
{
    const BPoint dot[] = {{3, 3}, {3, 4}, {4, 4}, {4, 3}};
    BPolygon polygon(dot, 4);
    // Both rectangles have the same size, so the mapping is a plain shift by 2 to the right: x 3
    // to 4 becomes 5 to 6.
    polygon.MapTo(BRect(0, 0, 7, 14), BRect(2, 0, 9, 14));
    parent->SetHighColor(kBlue);
    parent->FillPolygon(&polygon);
    // Mapped to x 5-6, y 3-4 of the parent, whose origin is (2, 1).
    int32 blue = 0;
    for (int32 y = 0; y < 8; y++)
        for (int32 x = 0; x < 12; x++)
            blue += PixelOf(bitmap, x, y) == kBlue;
    // The outline's corners are one pixel apart, and the pixels on the outline belong to the fill,
    // so it covers 2 by 2 pixels.
    EXPECT_EQ(blue, 4);
    EXPECT_EQ(PixelOf(bitmap, 7, 4), kBlue);
    EXPECT_EQ(PixelOf(bitmap, 8, 5), kBlue);
}

// The blue pixels' bounding box, or an empty box and a count of 0.
std::pair<BRect, int32> BlueArea(const BBitmap& bitmap)
{
    // The box starts inside out, so the first blue pixel sets its four edges.
    BRect box(1e9f, 1e9f, -1e9f, -1e9f);
    int32 count = 0;
    const BRect b = bitmap.Bounds();
    for (int32 y = 0; y <= b.IntegerHeight(); y++) {
        for (int32 x = 0; x <= b.IntegerWidth(); x++) {
            if (PixelOf(bitmap, x, y) != kBlue)
                continue;
            count++;
            box = BRect(std::min(box.left, float(x)), std::min(box.top, float(y)),
                        std::max(box.right, float(x)), std::max(box.bottom, float(y)));
        }
    }
    // With no blue pixel the inside out box is replaced by a default BRect, which callers can
    // compare with an expected `BRect()`.
    return {count == 0 ? BRect() : box, count};
}

TEST(BViewPolygons, ViewsOfOneThreadFillAsAloneWhereverTheyAre)
{
    // The views a thread draws share what their polygon fills found. Views in bitmaps of other
    // sizes, at other offsets and clipped otherwise fill the same outlines one after the other;
    // each must come out byte for byte as the same view drawn alone on a thread of its own.
    struct Place {
        const char* what;
        BRect bitmap;
        BRect view;
        bool clipped; // ClipToRect(2, 1, 30, 9)
    };
    // Order matters, as the test's thread fills these one after the other and carries over what
    // earlier fills found. The second entry repeats the first unchanged, and the later ones change
    // the offset, the bitmap's size or the clipping. In the 21 pixel wide bitmap the last cell, at
    // 26.5, falls outside entirely.
    const Place places[] = {
        {"a figure's bitmap", BRect(0, 0, 70, 15), BRect(0, 0, 70, 15), false},
        {"the same, again", BRect(0, 0, 70, 15), BRect(0, 0, 70, 15), false},
        {"moved a pixel right", BRect(0, 0, 70, 15), BRect(1, 0, 71, 15), false},
        {"moved a pixel down", BRect(0, 0, 70, 15), BRect(0, 1, 70, 16), false},
        {"a narrower bitmap", BRect(0, 0, 20, 15), BRect(0, 0, 70, 15), false},
        {"a shorter bitmap", BRect(0, 0, 70, 7), BRect(0, 0, 70, 15), false},
        {"a clipped view", BRect(0, 0, 70, 15), BRect(0, 0, 70, 15), true},
    };
    // A figure's segments (as the clock's) in three cells, and a mapped dot.
    const BPoint top[] = {{1, 0}, {6, 0}, {4, 2}, {3, 2}};
    const BPoint middle[] = {{1, 7}, {2, 6}, {5, 6}, {6, 7}, {5, 8}, {2, 8}};
    const BPoint left[] = {{0, 1}, {2, 3}, {2, 5}, {0, 7}};
    std::vector<BPolygon> outlines;
    // The last cell starts at a half pixel, so its corners lie between pixels and may round
    // differently from those of the first two.
    for (float cell : {0.0f, 9.0f, 26.5f}) {
        // `outline` is a copy, so MapTo changes this cell's polygon and leaves the list alone.
        for (BPolygon outline : {BPolygon(top, 4), BPolygon(middle, 6), BPolygon(left, 4)}) {
            const BRect from = outline.Frame();
            BRect to = from;
            // A shift without scaling: for the cell at 9 the top segment's frame goes from (1,
            // 0)-(6, 2) to (10, 0)-(15, 2).
            to.OffsetBy(cell, 0);
            outline.MapTo(from, to);
            outlines.push_back(outline);
        }
    }
    const BPoint dot[] = {{3, 3}, {3, 4}, {4, 4}, {4, 3}};
    outlines.emplace_back(dot, 4);
    // The dot moves right by 18, to x 21 to 22, and keeps y 3 to 4.
    outlines.back().MapTo(BRect(0, 0, 7, 14), BRect(18, 0, 25, 14));

    // Draws the outlines into a new bitmap and returns a copy of its bytes. No pixels pass from
    // one call to the next; what can carry over is state that belongs to the thread.
    auto draw = [&](const Place& place) {
        std::vector<uint8> pixels;
        BBitmap bitmap(place.bitmap, B_RGB32, true);
        BView* view = new BView(place.view, "view", B_FOLLOW_NONE, B_WILL_DRAW);
        bitmap.Lock();
        bitmap.AddChild(view);
        if (place.clipped)
            view->ClipToRect(BRect(2, 1, 30, 9));
        // Cleared after the view is in place, so that the bytes compared come from the polygon
        // fills alone.
        std::memset(bitmap.Bits(), 0, bitmap.BitsLength());
        view->SetHighColor(kBlue);
        for (const BPolygon& outline : outlines)
            view->FillPolygon(&outline);
        const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
        // The bitmap is destroyed when the lambda returns, so its bytes are copied out while it
        // still exists.
        pixels.assign(bits, bits + bitmap.BitsLength());
        bitmap.Unlock();
        return pixels;
    };
    for (const Place& place : places) {
        std::vector<uint8> alone;
        // A new thread has no earlier fills to draw on, which makes its result the reference.
        // Joining at once makes `alone` complete before it is compared, and keeps the two drawings
        // from running at the same time.
        std::thread([&] { alone = draw(place); }).join();
        EXPECT_TRUE(draw(place) == alone) << place.what;
    }
}

TEST(BViewPlace, DrawingFollowsEveryChangeOfPlaceAfterTheViewHasDrawn)
{
    // The tree of BitmapTree; the child draws once, its place changes, it draws again.
    struct Case {
        const char* change;
        std::function<void(BView* parent, BView* child, BBitmap* other)> apply;
        bool intoOther; // the second drawing lands in the other bitmap
        BRect expected; // in the bitmap drawn into; an empty rectangle for nothing drawn
    };
    // The expected boxes are the child's offset clipped to its ancestors. When the child moves to
    // (1, 0) it starts at (3, 1) and ends at the parent's (9, 6). With the parent at (0, 0) it
    // starts at (3, 2) and ends at (7, 5). Shrunk by 3 and 2, the parent ends at (6, 4), which
    // leaves (5, 3)-(6, 4).
    const Case cases[] = {
        {"the child moves", [](BView*, BView* c, BBitmap*) { c->MoveTo(1, 0); }, false,
         BRect(3, 1, 9, 6)},
        {"the parent moves", [](BView* p, BView*, BBitmap*) { p->MoveTo(0, 0); }, false,
         BRect(3, 2, 7, 5)},
        {"the parent shrinks", [](BView* p, BView*, BBitmap*) { p->ResizeBy(-3, -2); }, false,
         BRect(5, 3, 6, 4)},
        {"the parent hides", [](BView* p, BView*, BBitmap*) { p->Hide(); }, false, BRect()},
        {"the child leaves its parent", [](BView* p, BView* c, BBitmap*) { p->RemoveChild(c); },
         false, BRect()},
        {"the child moves to another bitmap",
         [](BView* p, BView* c, BBitmap* other) {
             // A view that still has a parent is refused by AddChild, so it must be removed first.
             // Its frame stays (3, 2)-(20, 20), which the other bitmap cuts off at (5, 3).
             p->RemoveChild(c);
             other->AddChild(c);
         },
         true, BRect(3, 2, 5, 3)},
    };
    for (const Case& c : cases) {
        BBitmap bitmap(BRect(0, 0, 11, 7), B_RGB32, true);
        BBitmap other(BRect(0, 0, 5, 3), B_RGB32, true);
        BView* parent = new BView(BRect(2, 1, 9, 6), "parent", B_FOLLOW_NONE, B_WILL_DRAW);
        BView* child = new BView(BRect(3, 2, 20, 20), "child", B_FOLLOW_NONE, B_WILL_DRAW);
        bitmap.Lock();
        // Both bitmaps are locked before the change, since the second drawing may land in either.
        other.Lock();
        bitmap.AddChild(parent);
        parent->AddChild(child);
        child->SetHighColor(kRed);
        // The first fill makes the child draw at its old place, so that anything remembered from
        // there would show in the second drawing. Its red pixels are then wiped.
        child->FillRect(child->Bounds());
        std::memset(bitmap.Bits(), 0, bitmap.BitsLength());

        c.apply(parent, child, &other);
        child->SetHighColor(kBlue);
        child->FillRect(child->Bounds());
        const auto [box, count] = BlueArea(c.intoOther ? other : bitmap);
        EXPECT_EQ(box, c.expected) << c.change;
        // Comparing the count with the box's area shows that the box is filled without holes: (3,
        // 1)-(9, 6) needs 7 * 6 = 42 blue pixels.
        EXPECT_EQ(count, c.expected.IsValid()
                             ? (c.expected.IntegerWidth() + 1) * (c.expected.IntegerHeight() + 1)
                             : 0)
            << c.change;
        // The child has left the first bitmap, so nothing of it may be drawn there any more.
        if (c.intoOther) {
            EXPECT_EQ(BlueArea(bitmap).second, 0) << c.change;
        }
        // There is no parent in two cases: the child that was just removed, and the one placed
        // directly in `other`, as a bitmap gives its views no parent. Both are deleted here,
        // before the bitmaps go out of scope.
        if (child->Parent() == nullptr)
            delete child;
        other.Unlock();
        bitmap.Unlock();
    }
}

TEST(BViewTree, KeepsOrderSiblingsAndNames)
{
    // The root is on the stack and owns the children it still has at the end; views removed from
    // it belong to the test.
    BView root(BRect(0, 0, 50, 50), "root", B_FOLLOW_NONE, 0);
    BView* a = new BView(BRect(0, 0, 1, 1), "a", B_FOLLOW_NONE, 0);
    BView* c = new BView(BRect(0, 0, 1, 1), "c", B_FOLLOW_NONE, 0);
    BView* b = new BView(BRect(0, 0, 1, 1), "b", B_FOLLOW_NONE, 0);
    BView* deep = new BView(BRect(0, 0, 1, 1), "deep", B_FOLLOW_NONE, 0);
    root.AddChild(a);
    root.AddChild(c);
    // The second argument names the sibling to insert before, so `b` comes between `a` and `c`.
    root.AddChild(b, c);
    b->AddChild(deep);
    ASSERT_EQ(root.CountChildren(), 3);
    EXPECT_EQ(root.ChildAt(0), a);
    EXPECT_EQ(root.ChildAt(1), b);
    EXPECT_EQ(root.ChildAt(2), c);
    EXPECT_EQ(root.ChildAt(3), nullptr);
    EXPECT_EQ(a->NextSibling(), b);
    EXPECT_EQ(c->NextSibling(), nullptr);
    EXPECT_EQ(b->PreviousSibling(), a);
    EXPECT_EQ(a->PreviousSibling(), nullptr);
    EXPECT_EQ(root.FindView("deep"), deep);
    // The search starts with the view itself and goes down through its descendants; `deep` is two
    // levels below.
    EXPECT_EQ(root.FindView("root"), &root);
    EXPECT_EQ(root.FindView("none"), nullptr);
    EXPECT_EQ(deep->Parent(), b);

    // A view with a parent, or an ancestor of the new parent, is refused.
    c->AddChild(deep);
    EXPECT_EQ(c->CountChildren(), 0);
    // Accepting this would close a loop, since `b` already holds `deep`. A refused AddChild leaves
    // the tree as it was.
    deep->AddChild(b);
    EXPECT_EQ(deep->CountChildren(), 0);

    // `b` takes its own child along, so the root loses one child, and the test now has to delete
    // `b`.
    EXPECT_TRUE(b->RemoveSelf());
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(root.CountChildren(), 2);
    delete b; // and with it `deep`
    delete a; // a child deleted directly leaves its parent
    EXPECT_EQ(root.CountChildren(), 1);
    EXPECT_EQ(root.ChildAt(0), c);
}

TEST(BViewGeometry, ResizeKeepsTheLeftTopAndChildrenFollowTheirModes)
{
    BView parent(BRect(10, 20, 109, 69), "parent", B_FOLLOW_NONE, 0); // 100 by 50
    struct Case {
        uint32 mode;
        BRect expected; // after the parent grows by 20 by 10
    };
    // The parent grows by 20 and 10. An edge tied to the right or bottom moves by the full amount,
    // so following right and bottom shifts the view to (30, 20). Following both sides moves one
    // edge and stretches the view, and centring moves it by half: 10 and 5.
    const Case cases[] = {
        {B_FOLLOW_NONE, BRect(10, 10, 30, 20)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 30, 20)},
        {B_FOLLOW_ALL, BRect(10, 10, 50, 30)},
        {B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(30, 20, 50, 30)},
        {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 50, 20)},
        {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 40, 25)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 30, 30)},
    };
    // Plain pointers for looking at the frames later, in the order of `cases`. The parent owns the
    // views.
    std::vector<BView*> children;
    for (const Case& c : cases) {
        children.push_back(new BView(BRect(10, 10, 30, 20), "child", c.mode, 0));
        parent.AddChild(children.back());
    }
    parent.ResizeBy(20, 10);
    // The left top stays, so growing moves the right and bottom edges: 109 + 20 = 129 and 69 + 10
    // = 79.
    EXPECT_EQ(parent.Frame(), BRect(10, 20, 129, 79));
    EXPECT_EQ(parent.Bounds(), BRect(0, 0, 119, 59));
    for (size_t i = 0; i < children.size(); i++)
        EXPECT_EQ(children[i]->Frame(), cases[i].expected) << std::hex << cases[i].mode;

    // Sizes are edge distances and not pixel counts: a width of 70 puts the right edge at 10 + 70
    // = 80, which makes 71 columns.
    parent.ResizeTo(70, 15);
    EXPECT_EQ(parent.Frame(), BRect(10, 20, 80, 35));
    parent.MoveTo(0, 0);
    // Moving keeps the size: 3 + 70 = 73 and 4 + 15 = 19.
    parent.MoveBy(3, 4);
    EXPECT_EQ(parent.Frame(), BRect(3, 4, 73, 19));
}

TEST(BViewGeometry, ConvertsToAndFromTheParent)
{
    BView view(BRect(5, 7, 20, 30), "v", B_FOLLOW_NONE, 0);
    // Going to the parent adds the frame's left top (5, 7), and coming back subtracts it. A
    // rectangle is moved without a change of size.
    EXPECT_EQ(view.ConvertToParent(BPoint(1, 2)), BPoint(6, 9));
    EXPECT_EQ(view.ConvertFromParent(BPoint(6, 9)), BPoint(1, 2));
    EXPECT_EQ(view.ConvertToParent(BRect(0, 0, 1, 1)), BRect(5, 7, 6, 8));
    EXPECT_EQ(view.ConvertFromParent(BRect(5, 7, 6, 8)), BRect(0, 0, 1, 1));
    float width = -1, height = -1;
    // A plain view prefers the size it has: 20 - 5 = 15 and 30 - 7 = 23. The -1 start values show
    // that both were written.
    view.GetPreferredSize(&width, &height);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(height, 23);
}

TEST(BViewArchive, RecordsFrameNameModeFlagsAndChildren)
{
    BView view(BRect(0, 0, 70, 15), "LtReplicant", B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS);
    view.AddChild(new BView(BRect(1, 2, 3, 4), "inner", B_FOLLOW_NONE, 0));

    BMessage deep;
    ASSERT_EQ(view.Archive(&deep), B_OK);
    const char* text = nullptr;
    // The text points into the message's own data, so it is usable while the message lives and is
    // unchanged.
    ASSERT_EQ(deep.FindString("class", &text), B_OK);
    EXPECT_STREQ(text, "BView");
    ASSERT_EQ(deep.FindString("_name", &text), B_OK);
    EXPECT_STREQ(text, "LtReplicant");
    BRect frame;
    ASSERT_EQ(deep.FindRect("_frame", &frame), B_OK);
    EXPECT_EQ(frame, BRect(0, 0, 70, 15));
    int32 value = 0;
    ASSERT_EQ(deep.FindInt32("_resize_mode", &value), B_OK);
    EXPECT_EQ(value, int32(B_FOLLOW_ALL));
    ASSERT_EQ(deep.FindInt32("_flags", &value), B_OK);
    // Flags are unsigned but archived as an int32, so the value is cast back before comparing.
    EXPECT_EQ(uint32(value), B_WILL_DRAW | B_FRAME_EVENTS);
    BMessage childArchive;
    // A child is archived as a message of its own inside the parent's, with the same fields.
    ASSERT_EQ(deep.FindMessage("_views", &childArchive), B_OK);
    ASSERT_EQ(childArchive.FindString("_name", &text), B_OK);
    EXPECT_STREQ(text, "inner");

    BMessage shallow;
    // Passing false leaves the children out, so the field is absent and not merely empty.
    ASSERT_EQ(view.Archive(&shallow, false), B_OK);
    EXPECT_FALSE(shallow.HasMessage("_views"));

    BView unnamed(BRect(0, 0, 1, 1), nullptr, B_FOLLOW_NONE, 0);
    BMessage bare;
    ASSERT_EQ(unnamed.Archive(&bare), B_OK);
    // A null name adds no field at all, so a reader can tell an unnamed view from one with a
    // stored name.
    EXPECT_FALSE(bare.HasString("_name"));

    // Instantiate returns the archive's general base type, hence the cast. The new view has no
    // parent and belongs to the test, which deletes it with its child at the end.
    BView* restored = dynamic_cast<BView*>(BView::Instantiate(&deep));
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored->Name(), "LtReplicant");
    EXPECT_EQ(restored->Frame(), BRect(0, 0, 70, 15));
    EXPECT_EQ(restored->ResizingMode(), uint32(B_FOLLOW_ALL));
    EXPECT_EQ(restored->Flags(), B_WILL_DRAW | B_FRAME_EVENTS);
    ASSERT_EQ(restored->CountChildren(), 1);
    EXPECT_EQ(restored->ChildAt(0)->Frame(), BRect(1, 2, 3, 4));
    delete restored;
}

// A frame copied into a view again and again, as a clock's every tick: whatever wrote the view's
// pixels there since, or the frame's own, the copy shows the frame again.
TEST(BitmapCopy, AFrameCopiedAgainShowsOverWhateverWroteThereMeanwhile)
{
    struct Case {
        const char* name;
        // Writes somewhere between two copies; the view draws the frame, the sibling overlaps it.
        std::function<void(BBitmap& target, BView* view, BView* sibling, BBitmap& frame)> meddle;
        // Where the frame is to be seen afterwards (its left-top in the target).
        BPoint at;
    };
    const Case cases[] = {
        {"nothing", [](BBitmap&, BView*, BView*, BBitmap&) {}, BPoint(2, 1)},
        {"a sibling fills over it",
         [](BBitmap&, BView*, BView* sibling, BBitmap&) {
             // The sibling covers columns 3 to 7 and was added later, so it overwrites three of
             // the view's four columns. Siblings do not clip each other: the next copy has to show
             // over it.
             sibling->SetHighColor(kGreen);
             sibling->FillRect(sibling->Bounds());
         },
         BPoint(2, 1)},
        {"the view itself draws over it",
         [](BBitmap&, BView* view, BView*, BBitmap&) {
             // The line covers the view's whole top row, so the copy must notice what its own view
             // has drawn since.
             view->SetHighColor(kBlue);
             view->StrokeLine(BPoint(0, 0), BPoint(3, 0));
         },
         BPoint(2, 1)},
        {"the target's pixels written directly",
         [](BBitmap& target, BView*, BView*, BBitmap&) {
             // This write goes straight to memory and passes through no view's drawing call, so it
             // can be detected only from the pixels.
             std::memset(target.Bits(), 0x40, static_cast<size_t>(target.BitsLength()));
         },
         BPoint(2, 1)},
        {"the frame's pixels written directly",
         [](BBitmap&, BView*, BView*, BBitmap& frame) {
             // The frame's first pixel turns green. Expected colours are read from the frame
             // afterwards, so showing the old red there would fail.
             uint8* bits = static_cast<uint8*>(frame.Bits());
             bits[0] = 0;
             bits[1] = 0xff;
             bits[2] = 0;
         },
         BPoint(2, 1)},
        {"the frame drawn into by its own view",
         [](BBitmap&, BView*, BView*, BBitmap& frame) {
             // The first child is `inside`, added below. It turns four of the frame's twelve
             // pixels blue through ordinary drawing.
             BView* inside = frame.ChildAt(0);
             inside->SetHighColor(kBlue);
             inside->FillRect(BRect(1, 1, 2, 2));
         },
         BPoint(2, 1)},
        {"the view moved", [](BBitmap&, BView* view, BView*, BBitmap&) { view->MoveTo(5, 3); },
         BPoint(5, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBitmap target(BRect(0, 0, 11, 7), B_RGB32, true);
        BBitmap frame(BRect(0, 0, 3, 2), B_RGB32, true);
        ASSERT_TRUE(target.Lock());
        ASSERT_TRUE(frame.Lock());
        auto* inside = new BView(frame.Bounds(), "inside", B_FOLLOW_NONE, 0);
        frame.AddChild(inside);
        inside->SetHighColor(kRed);
        inside->FillRect(inside->Bounds());
        auto* view = new BView(BRect(2, 1, 5, 3), "view", B_FOLLOW_NONE, 0);
        auto* sibling = new BView(BRect(3, 0, 7, 7), "sibling", B_FOLLOW_NONE, 0);
        target.AddChild(view);
        target.AddChild(sibling);
        // The second copy repeats the first with nothing changed in between, so that a copy which
        // skips known pixels would already be doing so when `meddle` runs.
        for (int round = 0; round < 2; round++)
            view->DrawBitmap(&frame, BPoint(0, 0));
        c.meddle(target, view, sibling, frame);
        // The first of these must repair what was changed, and the second must leave that result
        // standing.
        for (int round = 0; round < 2; round++)
            view->DrawBitmap(&frame, BPoint(0, 0));
        for (int32 y = 0; y <= 2; y++) {
            for (int32 x = 0; x <= 3; x++) {
                // The frame itself is the reference, shifted by where the view is now; for the
                // moved view its pixel (0, 0) belongs at (5, 3).
                const rgb_color want = PixelOf(frame, x, y),
                                got = PixelOf(target, static_cast<int32>(c.at.x) + x,
                                              static_cast<int32>(c.at.y) + y);
                // Alpha is left out, so a copy may store another alpha value than the frame has.
                EXPECT_TRUE(want.red == got.red && want.green == got.green && want.blue == got.blue)
                    << "at " << x << ", " << y;
            }
        }
        frame.Unlock();
        target.Unlock();
    }
}

} // namespace
