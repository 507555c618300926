/*
 * Keeps views in a tree that shares one bitmap, either the window's back buffer or a bitmap held
 * by the root, and lets each view draw straight into it. A drawing call first has PreparePainter
 * work out the view's place and clip, then reports the area its Painter touched to NoteDrawn, so
 * that window and bitmap learn of the change. Places are cached per view and compared with one
 * global generation counter, which must be raised whenever a frame, a parent or a hidden flag
 * changes. Attaching, detaching, resizing and DrawTree walk the tree and run the hooks of derived
 * classes in a fixed order.
 */
#include <View.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Polygon.h>
#include <Window.h>

#include "graphics/Painter.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Png.h"
#include "graphics/PolygonSpanCache.h"
#include "interface/BitmapAccess.h"
#include "interface/FontStyle.h"
#include "interface/ViewAccess.h"
#include "interface/WindowState.h"
#include "server/Display.h"
#include "support/HotPath.h"

using platform::CoveredPixels;
using platform::Painter;
using platform::PixelRect;
using platform::Surface;
using platform::ViewAccess;
using platform::WindowAccess;

namespace {

// How far one side of a child moves when its parent grows by `delta`, by the side's nibble of
// the resizing mode: 1 top, 2 left (stay), 3 bottom, 4 right (follow), 5, 6 centre (half).
float SideShift(uint32 rule, float delta)
{
    // With a delta of 10, rules 3 and 4 give 10, rules 5 and 6 give 5, and the remaining values, 0
    // included, leave the side where it is.
    switch (rule) {
    case 3:
    case 4:
        return delta;
    case 5:
    case 6:
        return delta / 2;
    default:
        return 0;
    }
}

// The spans of the recent polygon fills of every view drawn on this thread, made for its first
// fill. Which pixels a fill covers depends only on its outline, origin and clip, so views that
// draw the same outlines in the same place of bitmaps of their own (clocks side by side in a
// tray) find each other's spans, and their fills read one copy of them instead of one each.
// Fills read the plain pointer (one load); the owner, whose destructor needs the C++ runtime's
// per-thread guard, is touched only to make the cache, and when the thread ends frees it and
// clears the pointer, so that nothing drawn after that finds it freed.
__attribute__((tls_model("initial-exec"))) thread_local platform::PolygonSpanCache* tSpanCache =
    NULL;

// The flag carries no information of its own. It gives ThreadSpanCache something to write to, and
// that use makes the thread construct the owner and register its destructor.
struct SpanCacheOwner {
    bool made = false;
    ~SpanCacheOwner()
    {
        delete tSpanCache;
        tSpanCache = NULL;
    }
};
thread_local SpanCacheOwner tSpanCacheOwner;

platform::PolygonSpanCache* ThreadSpanCache()
{
    // After the first fill on a thread this test of the plain pointer is the whole cost of the
    // call.
    if (tSpanCache == NULL) [[unlikely]] {
        // Without this write the owner would never be used on this thread, its destructor would
        // not run, and the cache would outlive the thread.
        tSpanCacheOwner.made = true;
        tSpanCache = new platform::PolygonSpanCache();
    }
    return tSpanCache;
}

} // namespace

namespace platform {

namespace {

// Starts above the generation a new view remembers, so that its first drawing works its place out.
std::atomic<uint64> gPlaceGeneration{1};

} // namespace

// Must be called after a change to fFrame, fParent or fHidden and before hooks or drawing that
// follow. Otherwise PreparePainter goes on using the old offset, clip and bitmap pointer. One
// counter serves all trees, so a change in one window also makes views in others work out their
// places once more.
void ViewAccess::PlacesChanged()
{
    gPlaceGeneration.fetch_add(1, std::memory_order_relaxed);
}

PLATFORM_HOT uint64 ViewAccess::PlaceGeneration()
{
    // Relaxed is enough: a view's own tree changes only under the lock its drawing holds too;
    // other trees' changes only make it work its place out again.
    return gPlaceGeneration.load(std::memory_order_relaxed);
}

PLATFORM_HOT Surface ViewAccess::TargetSurface(const BView* view)
{
    // A view whose tree belongs to no window or bitmap gets an empty Surface; callers tell this
    // from its bits being NULL.
    const BBitmap* bitmap = view->TargetBitmap();
    // Views note what they write themselves (NoteDrawn).
    return bitmap != NULL ? platform::BitmapAccess::ReadSurface(*bitmap) : Surface{};
}

BPoint ViewAccess::Offset(const BView* view)
{
    return view->OffsetInTarget();
}

PixelRect ViewAccess::VisibleArea(const BView* view)
{
    // The view's pixels, cut by every ancestor; nothing when it or an ancestor is hidden.
    PixelRect area;
    // The first view's pixels are taken as they are, because intersecting them with the empty
    // starting area would leave nothing.
    bool first = true;
    for (const BView* v = view; v != NULL; v = v->fParent) {
        if (v->fHidden)
            return PixelRect{};
        // Each ancestor is placed in target pixels by its own offset, so the rectangles can be
        // intersected directly.
        const PixelRect own = CoveredPixels(v->Bounds(), v->OffsetInTarget());
        area = first ? own : area.Intersect(own);
        first = false;
    }
    const Surface surface = TargetSurface(view);
    // Edges are inclusive, so a bitmap 100 pixels wide allows columns 0 to 99. This keeps later
    // pixel access inside the bitmap even when the root's frame is larger than it.
    return area.Intersect(PixelRect{0, 0, surface.width - 1, surface.height - 1});
}

// Writes the view's visible part of the shared bitmap as a PNG, so what children drew there is in
// it and parts cut off by ancestors are not. A view in a window is read under the looper lock,
// which is released on both the success and the failure path below. B_BAD_VALUE also stands for a
// failed lock, a missing bitmap and a view with nothing visible.
status_t ViewAccess::Snapshot(BView* view, const char* hostPath)
{
    if (view == NULL)
        return B_BAD_VALUE;
    const bool inWindow = view->Window() != NULL;
    if (inWindow && !view->LockLooper())
        return B_BAD_VALUE;
    status_t status = B_BAD_VALUE;
    const Surface source = TargetSurface(view);
    const PixelRect area = VisibleArea(view);
    if (source.bits != NULL && !area.IsEmpty()) {
        // Both edges belong to the area: left 10 and right 19 make 10 columns.
        const int32 width = area.right - area.left + 1;
        const PixelBuffer copy(width, area.bottom - area.top + 1);
        // Rows are copied one at a time because the copy is narrower than the source and their
        // bytesPerRow may differ. A pixel takes 4 bytes.
        for (int32 y = area.top; y <= area.bottom; y++) {
            std::memcpy(copy.Pixels().bits + (y - area.top) * copy.Pixels().bytesPerRow,
                        source.bits + static_cast<size_t>(y) * source.bytesPerRow + area.left * 4,
                        static_cast<size_t>(width) * 4);
        }
        status = WritePng(copy.Pixels(), hostPath);
    }
    if (inWindow)
        view->UnlockLooper();
    return status;
}

// Returns the deepest visible descendant under the point, which is given in this view's
// coordinates, or NULL when no child is hit. The view itself is never returned, so the caller must
// treat NULL as a hit on the view it passed in.
BView* ViewAccess::HitTest(BView* view, BPoint where)
{
    // Later children lie on top of earlier ones.
    for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
        BView* child = *it;
        if (child->fHidden || !child->fFrame.Contains(where))
            continue;
        // A child's frame is in its parent's coordinates, so the point is shifted for the next
        // level: (15, 25) in a child at (10, 20) becomes (5, 5).
        BView* deeper = HitTest(child, where - child->fFrame.LeftTop());
        // The topmost child containing the point ends the search; siblings beneath it are not
        // tried, even when none of its own children is hit.
        return deeper != NULL ? deeper : child;
    }
    return NULL;
}

// Paints back to front: background, Draw, the children in order, then DrawAfterChildren. The area
// is in target pixels, while the hooks receive it in the view's own coordinates.
void ViewAccess::DrawTree(BView* view, const PixelRect& area)
{
    if (view->fHidden)
        return;
    // An empty result skips the whole subtree, which loses nothing, since children are cut to
    // their ancestors.
    const PixelRect visible = VisibleArea(view).Intersect(area);
    if (visible.IsEmpty())
        return;
    const BPoint offset = view->OffsetInTarget();
    const BRect local = visible.ToRect().OffsetByCopy(-offset.x, -offset.y);
    // A transparent view keeps the pixels already beneath it.
    if (view->fViewColor != B_TRANSPARENT_COLOR) {
        Painter painter{Surface{}};
        if (view->PreparePainter(&painter)) {
            // Mode and colour are changed on the painter only, so the view's own drawing state is
            // untouched when Draw starts.
            painter.SetDrawingMode(B_OP_COPY);
            painter.SetHighColor(view->fViewColor);
            view->NoteDrawn(painter.FillRect(view->Bounds()));
        }
    }
    // A clip set with ClipToRect inside Draw stays in force for DrawAfterChildren and is dropped
    // at the end, so one pass cannot limit the next.
    view->fClipped = false;
    view->Draw(local);
    // The list is copied because hooks may add or remove children, which would invalidate
    // iterators into fChildren. A child added during the loop is not drawn by it.
    const std::vector<BView*> children = view->fChildren;
    for (BView* child : children) {
        // A Draw hook may have removed a child meanwhile.
        if (child->fParent == view)
            DrawTree(child, area);
    }
    view->DrawAfterChildren(local);
    view->fClipped = false;
}

// Visits a view before its children. The children are listed after the action has run on their
// parent, so those that the action adds are visited too.
void ViewAccess::ForEach(BView* view, const std::function<void(BView*)>& action)
{
    action(view);
    const std::vector<BView*> children = view->fChildren;
    for (BView* child : children)
        ForEach(child, action);
}

} // namespace platform

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags) : BHandler(name)
{
    Init(frame, resizingMode, flags);
}

BView::BView(BMessage* archive) : BHandler(archive)
{
    BRect frame(0, 0, 0, 0);
    int32 mode = 0, flags = 0;
    if (archive != NULL) {
        archive->FindRect("_frame", &frame);
        archive->FindInt32("_resize_mode", &mode);
        archive->FindInt32("_flags", &flags);
    }
    // Must come before AddChild below, which reads the parent and owner pointers that Init sets.
    Init(frame, static_cast<uint32>(mode), static_cast<uint32>(flags));
    if (archive == NULL)
        return;
    BMessage childArchive;
    // Children are stored under consecutive indexes, and the first one missing ends the loop. The
    // new view is in no window yet, so AddChild runs no attach hooks here.
    for (int32 i = 0; archive->FindMessage("_views", i, &childArchive) == B_OK; i++) {
        BArchivable* object = instantiate_object(&childArchive);
        // An object that is not a view is deleted because nobody else holds it. For a child that
        // could not be made the cast gives NULL and so does the delete, which then does nothing.
        if (BView* child = dynamic_cast<BView*>(object))
            AddChild(child);
        else
            delete object;
    }
}

void BView::Init(BRect frame, uint32 resizingMode, uint32 flags)
{
    fFrame = frame;
    fResizingMode = resizingMode;
    fFlags = flags;
    fParent = NULL;
    fOwnerWindow = NULL;
    fOwnerBitmap = NULL;
    fHidden = false;
    fHighColor = rgb_color{0, 0, 0, 255};
    fLowColor = rgb_color{255, 255, 255, 255};
    fViewColor = rgb_color{255, 255, 255, 255};
    fDrawingMode = B_OP_COPY;
    fPenLocation = BPoint(0, 0);
    fPenSize = 1;
    // The global font is dereferenced here, so be_plain_font must be set before the first view is
    // made.
    fFont = *be_plain_font;
}

BView::~BView()
{
    // Leaving the parent first lets DetachTree reach the children while they are still linked.
    // Since derived parts of this object are already destroyed, its own detach hooks resolve to
    // the empty ones of BView, while the children's overrides still run.
    RemoveSelf();
    // Each child takes itself out of fChildren as it goes.
    while (!fChildren.empty())
        delete fChildren.back();
}

BArchivable* BView::Instantiate(BMessage* archive)
{
    if (!validate_instantiation(archive, "BView"))
        return NULL;
    return new BView(archive);
}

// Stores the geometry and flags only. Colours, font, pen and drawing mode are not written, so a
// view made from the archive starts with the defaults of Init.
status_t BView::Archive(BMessage* archive, bool deep) const
{
    status_t status = BHandler::Archive(archive, deep);
    if (status != B_OK)
        return status;
    archive->AddRect("_frame", fFrame);
    archive->AddInt32("_resize_mode", static_cast<int32>(fResizingMode));
    archive->AddInt32("_flags", static_cast<int32>(fFlags));
    if (deep) {
        for (const BView* child : fChildren) {
            BMessage childArchive;
            // A child that fails to archive is left out and the result stays B_OK. Children are
            // added in list order, which the archive constructor follows, so the stacking is kept.
            if (child->Archive(&childArchive, true) == B_OK)
                archive->AddMessage("_views", &childArchive);
        }
    }
    return B_OK;
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}
void BView::Pulse() {}

// The window state holds a single focus pointer. Giving up focus works only for the view that has
// it, and outside a window the call does nothing.
void BView::MakeFocus(bool focus)
{
    BWindow* window = Window();
    if (window == NULL)
        return;
    BView*& current = WindowAccess::State(window).focus;
    if (!focus) {
        if (current == this)
            current = NULL;
        return;
    }
    if (current == this)
        return;
    BView* previous = current;
    // Stored before the old view is told, so that its MakeFocus(false) finds another view in place
    // and does not clear the new focus.
    current = this;
    if (previous != NULL)
        previous->MakeFocus(false);
}

// By default the preferred size is the current one, so ResizeToPreferred changes nothing unless a
// derived class overrides this. Either pointer may be NULL.
void BView::GetPreferredSize(float* width, float* height)
{
    if (width != NULL)
        *width = fFrame.Width();
    if (height != NULL)
        *height = fFrame.Height();
}

void BView::ResizeToPreferred()
{
    // The current size is the fallback for an override that sets only one of the two values.
    float width = fFrame.Width(), height = fFrame.Height();
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

// The tree

void BView::AddChild(BView* child, BView* before)
{
    // A child that already has a parent, or is the root of a window or bitmap, is refused without
    // a word and stays the caller's.
    if (child == NULL || child->fParent != NULL || child->fOwnerWindow != NULL ||
        child->fOwnerBitmap != NULL)
        return;
    // Adding the view itself or one of its ancestors would close a loop, and walks up the parents
    // such as Root would never end.
    for (const BView* v = this; v != NULL; v = v->fParent) {
        if (v == child)
            return;
    }
    // When before is not a child of this view the search gives the end, so the new child is
    // appended on top of the others.
    auto position = std::find(fChildren.begin(), fChildren.end(), before);
    if (before == NULL)
        position = fChildren.end();
    fChildren.insert(position, child);
    child->fParent = this;
    ViewAccess::PlacesChanged();
    if (BWindow* window = Window()) {
        // Hooks run before the area is invalidated, so a child that moves or resizes itself in
        // them is marked at its final place.
        child->AttachTree(window);
        child->Invalidate();
    }
}

void BView::AttachTree(BWindow* window)
{
    // Hooks may add children themselves; those are attached by their own AddChild, so only the
    // views present before each hook are walked here, and AllAttached goes to each view once.
    std::vector<BView*> attached;
    std::function<void(BView*)> attach = [&](BView* view) {
        const std::vector<BView*> children = view->fChildren;
        // The view becomes a handler of the window before its hook runs, so the hook can already
        // use it as one.
        window->AddHandler(view);
        attached.push_back(view);
        view->AttachedToWindow();
        for (BView* child : children) {
            // Skips a child that the parent's hook has taken out of the tree.
            if (child->fParent == view)
                attach(child);
        }
    };
    attach(this);
    // For a view A with children B and C, AttachedToWindow goes to A, B, C and AllAttached to C,
    // B, A, so a view hears it after its descendants.
    for (auto it = attached.rbegin(); it != attached.rend(); ++it)
        (*it)->AllAttached();
}

// Runs while the subtree is still linked to its parent, so the detach hooks can still reach
// Window. RemoveChild breaks the link only afterwards.
void BView::DetachTree(BWindow* window)
{
    std::vector<BView*> views;
    ViewAccess::ForEach(this, [&](BView* view) { views.push_back(view); });
    for (BView* view : views)
        view->DetachedFromWindow();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        (*it)->AllDetached();
    // The window's pointers are cleared after all hooks, which may themselves have changed the
    // focus. A pointer left behind would outlast the view if it is deleted next.
    platform::WindowState& state = WindowAccess::State(window);
    for (BView* view : views) {
        if (state.focus == view)
            state.focus = NULL;
        if (state.mouseView == view)
            state.mouseView = NULL;
        if (state.pressView == view)
            state.pressView = NULL;
        window->RemoveHandler(view);
    }
}

// Unlinks the child without deleting it, so it belongs to the caller again. Returns false for NULL
// and for a view that is not a direct child.
bool BView::RemoveChild(BView* child)
{
    if (child == NULL || child->fParent != this)
        return false;
    BWindow* window = Window();
    PixelRect area;
    if (window != NULL) {
        // Taken before the link is broken: once fParent is NULL the child has no window bitmap and
        // its visible area would be empty, leaving its old pixels on screen.
        area = ViewAccess::VisibleArea(child);
        child->DetachTree(window);
    }
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    child->fParent = NULL;
    ViewAccess::PlacesChanged();
    if (window != NULL)
        ViewAccess::InvalidateWindow(window, area);
    return true;
}

bool BView::RemoveSelf()
{
    return fParent != NULL && fParent->RemoveChild(this);
}

// A view directly below the root of a window or bitmap reports no parent, which hides that root
// from callers. Code in this class uses fParent where the root matters.
BView* BView::Parent() const
{
    if (fParent == NULL || fParent->fOwnerWindow != NULL || fParent->fOwnerBitmap != NULL)
        return NULL;
    return fParent;
}

PLATFORM_HOT BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return NULL;
    return fChildren[index];
}

PLATFORM_HOT int32 BView::CountChildren() const
{
    return static_cast<int32>(fChildren.size());
}

// The next sibling is the one drawn after this view, hence above it. The search uses fParent, not
// Parent(), so views at the top of a window find their siblings too. The last one gets NULL.
BView* BView::NextSibling() const
{
    if (fParent == NULL)
        return NULL;
    const auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it + 1 < siblings.end() ? *(it + 1) : NULL;
}

BView* BView::PreviousSibling() const
{
    if (fParent == NULL)
        return NULL;
    const auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it != siblings.begin() ? *(it - 1) : NULL;
}

// Searches depth first, starting with the view itself, so of several views with the same name the
// first in drawing order is found.
BView* BView::FindView(const char* name) const
{
    if (name == NULL)
        return NULL;
    if (Name() != NULL && std::strcmp(Name(), name) == 0)
        return const_cast<BView*>(this);
    for (const BView* child : fChildren) {
        if (BView* found = child->FindView(name))
            return found;
    }
    return NULL;
}

// Only the root carries the owning window or bitmap, so the whole tree changes owner with that one
// view. The cost grows with depth, which is why PreparePainter caches what it finds this way.
PLATFORM_HOT const BView* BView::Root() const
{
    const BView* view = this;
    while (view->fParent != NULL)
        view = view->fParent;
    return view;
}

PLATFORM_HOT BWindow* BView::Window() const
{
    return Root()->fOwnerWindow;
}

// A window's back buffer comes before a bitmap owner. It may be NULL, so callers must check.
PLATFORM_HOT BBitmap* BView::TargetBitmap() const
{
    const BView* root = Root();
    if (root->fOwnerWindow != NULL)
        return WindowAccess::State(root->fOwnerWindow).backBuffer.get();
    return root->fOwnerBitmap;
}

// Adds up the left-tops from the view to the root, the root's included: (10, 10) inside (5, 0)
// inside (0, 0) gives (15, 10).
BPoint BView::OffsetInTarget() const
{
    BPoint offset(0, 0);
    for (const BView* view = this; view != NULL; view = view->fParent)
        offset += view->fFrame.LeftTop();
    return offset;
}

// Geometry

BRect BView::Frame() const
{
    return fFrame;
}

// The origin is the view's own left-top. Width is right minus left, so a frame from 10 to 109
// gives bounds from 0 to 99, which is 100 pixels.
PLATFORM_HOT BRect BView::Bounds() const
{
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(BPoint where)
{
    MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
    // An unchanged position returns early, with no repaint and no FrameMoved.
    if (x == fFrame.left && y == fFrame.top)
        return;
    const BRect old = fFrame;
    fFrame.OffsetTo(x, y);
    ViewAccess::PlacesChanged();
    FrameChanged(old);
}

void BView::MoveBy(float dx, float dy)
{
    MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BView::ResizeTo(float width, float height)
{
    // Turned into a difference, because children need the growth and not the new size: from width
    // 99 to 149 they get 50.
    ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void BView::ResizeBy(float dWidth, float dHeight)
{
    if (dWidth == 0 && dHeight == 0)
        return;
    const BRect old = fFrame;
    fFrame.right += dWidth;
    fFrame.bottom += dHeight;
    ViewAccess::PlacesChanged();
    // Children are laid out before FrameChanged, so a FrameResized hook sees them in their new
    // places. The list is copied because their hooks may change it.
    const std::vector<BView*> children = fChildren;
    for (BView* child : children)
        child->ParentResized(dWidth, dHeight);
    FrameChanged(old);
}

// The mode holds one side per nibble, from the top one down: top, left, bottom, right. With
// 0x1234, a dWidth of 10 and a dHeight of 20, left and top stay, right moves by 10 and bottom by
// 20, so the view grows with its parent. With 4 for both left and right it would only shift by 10.
void BView::ParentResized(float dWidth, float dHeight)
{
    const BRect old = fFrame;
    fFrame.left += SideShift((fResizingMode >> 8) & 0xf, dWidth);
    fFrame.right += SideShift(fResizingMode & 0xf, dWidth);
    fFrame.top += SideShift((fResizingMode >> 12) & 0xf, dHeight);
    fFrame.bottom += SideShift((fResizingMode >> 4) & 0xf, dHeight);
    ViewAccess::PlacesChanged();
    // Children get this view's own growth, not the parent's. A view that only shifted passes
    // nothing on, because its children's frames are relative to it.
    const float dw = fFrame.Width() - old.Width(), dh = fFrame.Height() - old.Height();
    if (dw != 0 || dh != 0) {
        const std::vector<BView*> children = fChildren;
        for (BView* child : children)
            child->ParentResized(dw, dh);
    }
    // The parent invalidates its whole area, which holds this view.
    if (Window() != NULL && (fFlags & B_FRAME_EVENTS) != 0) {
        if (fFrame.LeftTop() != old.LeftTop())
            FrameMoved(fFrame.LeftTop());
        if (dw != 0 || dh != 0)
            FrameResized(fFrame.Width(), fFrame.Height());
    }
}

void BView::FrameChanged(BRect old)
{
    BWindow* window = Window();
    // Without a window or a parent there is nothing to repaint, and the frame hooks are not called
    // either.
    if (window == NULL || fParent == NULL)
        return;
    // What changed is the union of where the view was and where it is, in the parent.
    const BPoint parentOffset = fParent->OffsetInTarget();
    // Frames are in the parent's coordinates, hence the parent's offset. Moving a view from
    // columns 0 to 9 to columns 20 to 29 marks 0 to 29, so the place it left is drawn again as
    // well.
    const PixelRect area =
        CoveredPixels(old | fFrame, parentOffset).Intersect(ViewAccess::VisibleArea(fParent));
    ViewAccess::InvalidateWindow(window, area);
    if ((fFlags & B_FRAME_EVENTS) != 0) {
        if (fFrame.LeftTop() != old.LeftTop())
            FrameMoved(fFrame.LeftTop());
        if (fFrame.Width() != old.Width() || fFrame.Height() != old.Height())
            FrameResized(fFrame.Width(), fFrame.Height());
    }
}

void BView::ConvertToScreen(BPoint* point) const
{
    if (point == NULL)
        return;
    *point += OffsetInTarget();
    // The offset so far is a place inside the window; the window's own position makes it a screen
    // point. Without a window it stays a place in the target bitmap.
    if (BWindow* window = Window())
        *point += window->Frame().LeftTop();
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    ConvertToScreen(&point);
    return point;
}

void BView::ConvertFromScreen(BPoint* point) const
{
    if (point == NULL)
        return;
    *point -= OffsetInTarget();
    if (BWindow* window = Window())
        *point -= window->Frame().LeftTop();
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    ConvertFromScreen(&point);
    return point;
}

void BView::ConvertToScreen(BRect* rect) const
{
    if (rect == NULL)
        return;
    // Conversion only shifts, so the image of (0, 0) is the shift for the whole rectangle: a view
    // at (10, 20) in a window at (100, 100) gives (110, 120).
    const BPoint delta = ConvertToScreen(BPoint(0, 0));
    rect->OffsetBy(delta);
}

BRect BView::ConvertToScreen(BRect rect) const
{
    ConvertToScreen(&rect);
    return rect;
}

void BView::ConvertFromScreen(BRect* rect) const
{
    if (rect == NULL)
        return;
    // Here the image of (0, 0) is already the negative shift, so it is added as it is.
    const BPoint delta = ConvertFromScreen(BPoint(0, 0));
    rect->OffsetBy(delta);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
    ConvertFromScreen(&rect);
    return rect;
}

void BView::ConvertToParent(BPoint* point) const
{
    if (point != NULL)
        *point += fFrame.LeftTop();
}

BPoint BView::ConvertToParent(BPoint point) const
{
    return point + fFrame.LeftTop();
}

void BView::ConvertFromParent(BPoint* point) const
{
    if (point != NULL)
        *point -= fFrame.LeftTop();
}

BPoint BView::ConvertFromParent(BPoint point) const
{
    return point - fFrame.LeftTop();
}

void BView::ConvertToParent(BRect* rect) const
{
    if (rect != NULL)
        rect->OffsetBy(fFrame.LeftTop());
}

BRect BView::ConvertToParent(BRect rect) const
{
    return rect.OffsetByCopy(fFrame.left, fFrame.top);
}

void BView::ConvertFromParent(BRect* rect) const
{
    if (rect != NULL)
        rect->OffsetBy(-fFrame.left, -fFrame.top);
}

BRect BView::ConvertFromParent(BRect rect) const
{
    return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

// Drawing state

PLATFORM_HOT void BView::SetHighColor(rgb_color color)
{
    fHighColor = color;
}

void BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    fHighColor = rgb_color{red, green, blue, alpha};
}

rgb_color BView::HighColor() const
{
    return fHighColor;
}

void BView::SetLowColor(rgb_color color)
{
    fLowColor = color;
}

void BView::SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    fLowColor = rgb_color{red, green, blue, alpha};
}

rgb_color BView::LowColor() const
{
    return fLowColor;
}

void BView::SetViewColor(rgb_color color)
{
    // Only stored; DrawTree uses it at the next repaint, so a caller wanting to see it at once
    // must invalidate the view.
    fViewColor = color;
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    fViewColor = rgb_color{red, green, blue, alpha};
}

rgb_color BView::ViewColor() const
{
    return fViewColor;
}

PLATFORM_HOT void BView::SetDrawingMode(drawing_mode mode)
{
    fDrawingMode = mode;
}

drawing_mode BView::DrawingMode() const
{
    return fDrawingMode;
}

void BView::MovePenTo(BPoint where)
{
    fPenLocation = where;
}

PLATFORM_HOT void BView::MovePenTo(float x, float y)
{
    fPenLocation = BPoint(x, y);
}

PLATFORM_HOT void BView::MovePenBy(float dx, float dy)
{
    fPenLocation += BPoint(dx, dy);
}

BPoint BView::PenLocation() const
{
    return fPenLocation;
}

void BView::SetPenSize(float size)
{
    fPenSize = size;
}

float BView::PenSize() const
{
    return fPenSize;
}

// Drawing

void BView::ClipToRect(BRect rect)
{
    // Replaces an earlier clip instead of cutting it further. The rectangle is in view
    // coordinates, and an invalid one makes PreparePainter refuse to draw. DrawTree is what lifts
    // it.
    fClipRect = rect;
    fClipped = true;
}

// Gives the painter the target, clip, origin and a copy of the drawing state, or returns false
// when no pixel could be touched. The painter is set only on success, so callers must not draw
// after false.
PLATFORM_HOT bool BView::PreparePainter(Painter* painter) const
{
    // Every drawing call needs the view's place; it is worked out again only after a change.
    const uint64 generation = ViewAccess::PlaceGeneration();
    // The cached place holds a raw pointer to the bitmap's bits, so replacing the target bitmap
    // also requires a new generation.
    if (fPlace.generation != generation) {
        const Surface target = ViewAccess::TargetSurface(this);
        const PixelRect visible = target.bits != NULL ? ViewAccess::VisibleArea(this) : PixelRect{};
        fPlace = DrawingPlace{
            generation,       target.bits,   target.bytesPerRow,
            target.width,     target.height, visible.left,
            visible.top,      visible.right, visible.bottom,
            OffsetInTarget(), Window(),      target.bits != NULL ? TargetBitmap() : NULL};
    }
    if (fPlace.bits == NULL)
        return false;
    PixelRect clip{fPlace.visibleLeft, fPlace.visibleTop, fPlace.visibleRight,
                   fPlace.visibleBottom};
    if (fPlace.window != NULL) {
        const platform::WindowState& state = WindowAccess::State(fPlace.window);
        // During an update, drawing is held to the area being updated, even when the view is
        // visible beyond it.
        if (state.inUpdate)
            clip = clip.Intersect(state.updateClip);
    }
    if (fClipped) {
        if (!fClipRect.IsValid())
            return false;
        const BPoint o = fPlace.offset;
        // Rounded down rather than cast, since a cast goes towards zero: an edge at -0.5 belongs
        // to pixel -1, not 0. A right edge of 15.5 keeps pixel 15 as the last.
        clip = clip.Intersect(PixelRect{static_cast<int32>(std::floor(fClipRect.left + o.x)),
                                        static_cast<int32>(std::floor(fClipRect.top + o.y)),
                                        static_cast<int32>(std::floor(fClipRect.right + o.x)),
                                        static_cast<int32>(std::floor(fClipRect.bottom + o.y))});
    }
    if (clip.IsEmpty())
        return false;
    *painter = Painter(Surface{fPlace.bits, fPlace.bytesPerRow, fPlace.width, fPlace.height});
    painter->SetClip(clip);
    painter->SetOrigin(fPlace.offset);
    painter->SetHighColor(fHighColor);
    painter->SetLowColor(fLowColor);
    painter->SetDrawingMode(fDrawingMode);
    return true;
}

// Relies on the target that PreparePainter cached, so it must follow a successful call of it. The
// window collects the touched pixels of its views in one rectangle, state.drawn.
PLATFORM_HOT void BView::NoteDrawn(const PixelRect& area) const
{
    if (area.IsEmpty())
        return;
    if (fPlace.target != NULL)
        platform::BitmapAccess::NoteWritten(*fPlace.target);
    if (BWindow* window = Window()) {
        platform::WindowState& state = WindowAccess::State(window);
        state.drawn = state.drawn.Union(area);
    }
}

PLATFORM_HOT void BView::FillRect(BRect rect, pattern p)
{
    // The painter starts on an empty surface and becomes usable only through PreparePainter; the
    // other drawing calls follow the same pattern.
    Painter painter{Surface{}};
    if (PreparePainter(&painter))
        NoteDrawn(painter.FillRect(rect, p));
}

void BView::StrokeRect(BRect rect, pattern p)
{
    Painter painter{Surface{}};
    if (PreparePainter(&painter))
        NoteDrawn(painter.StrokeRect(rect, p));
}

PLATFORM_HOT void BView::FillPolygon(const BPolygon* polygon, pattern p)
{
    if (polygon != NULL)
        FillPolygon(polygon->Points(), polygon->CountPoints(), p);
}

PLATFORM_HOT void BView::FillPolygon(const BPoint* points, int32 count, pattern p)
{
    Painter painter{Surface{}};
    if (!PreparePainter(&painter))
        return;
    // Outlines with more points than the cache accepts are filled without it. Asking only after
    // PreparePainter succeeded means a thread that draws nothing makes no cache.
    if (count <= platform::PolygonSpanCache::kMaxPoints)
        painter.SetSpanCache(ThreadSpanCache());
    NoteDrawn(painter.FillPolygon(points, count, p));
}

void BView::StrokePolygon(const BPolygon* polygon, bool closed, pattern p)
{
    if (polygon == NULL)
        return;
    Painter painter{Surface{}};
    if (PreparePainter(&painter))
        NoteDrawn(painter.StrokePolygon(polygon->Points(), polygon->CountPoints(), closed, p));
}

void BView::StrokeLine(BPoint end, pattern p)
{
    StrokeLine(fPenLocation, end, p);
}

PLATFORM_HOT void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    // The pen moves even when nothing is visible, so a chain of lines keeps its shape: from (0,
    // 0), lines to (10, 0) and then (10, 10) start the second at (10, 0) whether or not the first
    // was drawn.
    fPenLocation = end;
    Painter painter{Surface{}};
    if (PreparePainter(&painter))
        NoteDrawn(painter.StrokeLine(start, end, p));
}

PLATFORM_HOT void BView::DrawBitmapRect(const BBitmap* bitmap, BRect source, BRect destination)
{
    if (bitmap == NULL || !bitmap->IsValid())
        return;
    Painter painter{Surface{}};
    if (!PreparePainter(&painter))
        return;
    // The same copy as the last one, with neither side written since, changes no pixel: the
    // view's pixels there are the bitmap's already (a settled frame, every tick).
    const PixelRect clip = painter.Clip();
    // Despite the name this tests the mode, not the scale. Other modes may combine with the pixels
    // already there, so repeating them can change the result.
    const bool oneToOne = fDrawingMode == B_OP_COPY;
    const uint64 bitmapStamp = platform::BitmapAccess::Stamp(*bitmap);
    // The clip is compared too, since a larger one would show pixels the last copy left out.
    // fPlace.target is not NULL here because PreparePainter succeeded.
    if (oneToOne && fLastCopy.bitmap == bitmap && fLastCopy.bitmapStamp == bitmapStamp &&
        fLastCopy.targetStamp == platform::BitmapAccess::Stamp(*fPlace.target) &&
        fLastCopy.placeGeneration == fPlace.generation && fLastCopy.source == source &&
        fLastCopy.destination == destination && fLastCopy.clip[0] == clip.left &&
        fLastCopy.clip[1] == clip.top && fLastCopy.clip[2] == clip.right &&
        fLastCopy.clip[3] == clip.bottom)
        return;
    // Source rectangles are in the bitmap's own coordinates, whose left-top may not be (0, 0).
    const BRect bounds = bitmap->Bounds();
    const Surface pixels = platform::BitmapAccess::ReadSurface(*bitmap);
    // With bounds starting at (10, 10), a source starting at (15, 15) reads from pixel (5, 5).
    NoteDrawn(
        painter.DrawBitmap(pixels, source.OffsetByCopy(-bounds.left, -bounds.top), destination));
    // The target's stamp is read after NoteDrawn, so it covers this copy's own write; an earlier
    // one would never match again. A bitmap drawn onto itself is not remembered, because the copy
    // changes its source.
    if (oneToOne && bitmap != fPlace.target) {
        fLastCopy = LastCopy{
            bitmap, bitmapStamp, platform::BitmapAccess::Stamp(*fPlace.target), fPlace.generation,
            source, destination, {clip.left, clip.top, clip.right, clip.bottom}};
    } else {
        // The bitmap is known not to be NULL by the time of the comparison, so this makes the next
        // call draw.
        fLastCopy.bitmap = NULL;
    }
}

PLATFORM_HOT void BView::DrawBitmap(const BBitmap* bitmap)
{
    DrawBitmap(bitmap, fPenLocation);
}

PLATFORM_HOT void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap == NULL)
        return;
    const BRect bounds = bitmap->Bounds();
    // The destination keeps the size of the bounds, so the bitmap is not scaled. The pen does not
    // move.
    DrawBitmapRect(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
    DrawBitmapRect(bitmap, source, destination);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap)
{
    // Draws at once, just like DrawBitmap; the caller has nothing to wait for.
    DrawBitmap(bitmap);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
    DrawBitmap(bitmap, where);
}

PLATFORM_HOT void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination)
{
    DrawBitmapRect(bitmap, source, destination);
}

void BView::Invalidate()
{
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
    BWindow* window = Window();
    if (window == NULL)
        return;
    // Cut to what is visible, so a hidden view or one scrolled out by its ancestors marks no
    // pixels.
    const PixelRect area =
        CoveredPixels(rect, OffsetInTarget()).Intersect(ViewAccess::VisibleArea(this));
    ViewAccess::InvalidateWindow(window, area);
}

PLATFORM_HOT void BView::Flush() const
{
    if (BWindow* window = Window())
        ViewAccess::FlushWindow(window);
}

PLATFORM_HOT void BView::Sync() const
{
    // Does no more than Flush, and like it nothing outside a window.
    Flush();
}

// Reports the window's last known mouse state in view coordinates, or (0, 0) and no buttons
// without a window. With checkMessageQueue it first takes in waiting moves, which removes them
// from the queue.
void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue)
{
    BPoint where(0, 0);
    uint32 pressed = 0;
    if (BWindow* window = Window()) {
        platform::WindowState& state = WindowAccess::State(window);
        if (checkMessageQueue) {
            // Moves that are waiting say where the mouse went since the message being handled.
            BMessageQueue* queue = window->MessageQueue();
            while (true) {
                BMessage* next = NULL;
                // Finds the first mouse message of any of the three kinds and passes over the
                // rest, which stay queued. The index starts again at 0 each round because a
                // removal shifts the positions.
                for (int32 i = 0; (next = queue->FindMessage(i)) != NULL; i++) {
                    if (next->what == B_MOUSE_MOVED || next->what == B_MOUSE_DOWN ||
                        next->what == B_MOUSE_UP)
                        break;
                }
                // Stops at a press or release so that a later position is not reported ahead of
                // it. Of move, move, up, move, the first two are consumed and the last two remain.
                if (next == NULL || next->what != B_MOUSE_MOVED)
                    break;
                BPoint point;
                int32 nextButtons = 0;
                // A move without a position is still removed but leaves the state as it was, its
                // buttons included.
                if (next->FindPoint("where", &point) == B_OK) {
                    state.mouseWhere = point;
                    if (next->FindInt32("buttons", &nextButtons) == B_OK)
                        state.mouseButtons = static_cast<uint32>(nextButtons);
                }
                queue->RemoveMessage(next);
                // The message was taken out of the queue, which no longer owns it, so it has to be
                // deleted here.
                delete next;
            }
        }
        where = state.mouseWhere - OffsetInTarget();
        pressed = state.mouseButtons;
    }
    if (location != NULL)
        *location = where;
    if (buttons != NULL)
        *buttons = pressed;
}

// Text

void BView::SetFont(const BFont* font, uint32)
{
    // The second argument has no effect: the whole font is copied. NULL keeps the current one.
    if (font != NULL)
        fFont = *font;
}

void BView::GetFont(BFont* font) const
{
    if (font != NULL)
        *font = fFont;
}

void BView::SetFontSize(float size)
{
    fFont.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
    fFont.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
    return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
    return fFont.StringWidth(string, length);
}

void BView::DrawString(const char* string)
{
    DrawString(string, fPenLocation);
}

void BView::DrawString(const char* string, BPoint where)
{
    if (string != NULL)
        DrawString(string, static_cast<int32>(std::strlen(string)), where);
}

void BView::DrawString(const char* string, int32 length)
{
    DrawString(string, length, fPenLocation);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
    if (string == NULL || length <= 0)
        return;
    // Text ends at a zero byte inside the given length, so 5 bytes holding "ab", a zero and two
    // more are drawn as 2.
    const void* nul = std::memchr(string, 0, static_cast<size_t>(length));
    if (nul != NULL)
        length = static_cast<int32>(static_cast<const char*>(nul) - string);
    float advance = 0;
    Painter painter{Surface{}};
    if (PreparePainter(&painter)) {
        NoteDrawn(platform::FontEngine::Default().DrawString(painter, platform::GlyphStyleOf(fFont),
                                                             string, length, where, &advance));
    } else {
        // When nothing can be drawn the width is measured instead, so the pen ends up after the
        // text either way and strings drawn one after another keep their places.
        advance = fFont.StringWidth(string, length);
    }
    fPenLocation = BPoint(where.x + advance, where.y);
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
    if (message == NULL || Window() == NULL)
        return;
    BPoint where;
    // Passing false leaves waiting moves in the queue, so the drag starts from the last recorded
    // position.
    GetMouse(&where, NULL, false);
    // The third argument is where the mouse sits within the dragged rectangle: mouse (30, 40) and
    // left-top (20, 25) give (10, 15).
    platform::Display::Default().StartDrag(*message, ConvertToScreen(where),
                                           where - dragRect.LeftTop(), replyTo);
}

uint32 BView::Flags() const
{
    return fFlags;
}

void BView::SetFlags(uint32 flags)
{
    fFlags = flags;
}

uint32 BView::ResizingMode() const
{
    return fResizingMode;
}

void BView::SetResizingMode(uint32 mode)
{
    // Read when the parent next changes size; the current frame stays as it is.
    fResizingMode = mode;
}

PLATFORM_HOT bool BView::IsHidden() const
{
    // Tells of the view's own flag only. A view inside a hidden ancestor returns false here
    // although VisibleArea finds it empty.
    return fHidden;
}

void BView::Hide()
{
    // Hiding is a flag and not a count, so one Show undoes any number of Hide calls.
    if (fHidden)
        return;
    // Invalidate while still visible, so that the area it covered is drawn again.
    BWindow* window = Window();
    const PixelRect area = window != NULL ? ViewAccess::VisibleArea(this) : PixelRect{};
    fHidden = true;
    ViewAccess::PlacesChanged();
    if (window != NULL)
        ViewAccess::InvalidateWindow(window, area);
}

void BView::Show()
{
    if (!fHidden)
        return;
    fHidden = false;
    ViewAccess::PlacesChanged();
    // Has to follow the change of the flag, because a hidden view has an empty visible area and
    // would mark nothing.
    Invalidate();
}

bool BView::IsFocus() const
{
    BWindow* window = Window();
    return window != NULL && WindowAccess::State(window).focus == this;
}
