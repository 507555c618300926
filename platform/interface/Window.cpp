#include <Window.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <MessageQueue.h>
#include <OS.h>
#include <View.h>

#include "interface/BitmapAccess.h"
#include "interface/ViewAccess.h"
#include "interface/WindowState.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

using platform::PixelRect;
using platform::ViewAccess;
using platform::WindowAccess;
using platform::WindowState;

namespace {

// Posted once for any number of Invalidate calls until the window has drawn them.
constexpr uint32 kUpdateMessage = '_UPD';
// Ends a quit put off until what the focus view sent on losing the focus is handled.
constexpr uint32 kQuitAfterFocus = '_QAF';

std::unique_ptr<BBitmap> MakeBackBuffer(BRect frame)
{
    return std::make_unique<BBitmap>(BRect(0, 0, frame.Width(), frame.Height()), B_RGB32);
}

// What the server reads of the window's flags.
void RecordFlags(platform::WindowState& state)
{
    state.closable = (state.flags & B_NOT_CLOSABLE) == 0;
    state.avoidsFront = (state.flags & B_AVOID_FRONT) != 0;
    state.avoidsFocus = (state.flags & B_AVOID_FOCUS) != 0;
}

} // namespace

namespace platform {

PLATFORM_HOT FrameLook FrameLookOf(window_type type)
{
    switch (type) {
    case B_NO_BORDER_WINDOW:
    case B_UNTYPED_WINDOW:
        return FrameLook::kNone;
    case B_TITLED_WINDOW:
    case B_DOCUMENT_WINDOW:
    case B_FLOATING_WINDOW:
        return FrameLook::kTab;
    default:
        return FrameLook::kBorder;
    }
}

// Every window has a record, so the server's locked look-up of it finds the window too.
PLATFORM_HOT bool WithWindow(const BMessenger& messenger,
                             const std::function<void(BWindow*)>& action)
{
    return WithRecord(messenger, [&](WindowRecord&) {
        BLooper* looper = NULL;
        messenger.Target(&looper);
        if (BWindow* window = dynamic_cast<BWindow*>(looper))
            action(window);
    });
}

void ViewAccess::InvalidateWindow(BWindow* window, const PixelRect& area)
{
    if (area.IsEmpty())
        return;
    WindowState& state = WindowAccess::State(window);
    state.invalid = state.invalid.Union(area);
    if (!state.updatePending) {
        state.updatePending = true;
        window->PostMessage(kUpdateMessage, window);
    }
}

namespace {

// Flushes up to this many pixels are remembered (a tray item's frame is some thousand).
constexpr int64 kRememberedPixels = 16 * 1024;

// The part of `area` of the back buffer that differs from what the last flush of the same area
// showed (empty when nothing does; all of it after a flush of another area), and remembers
// what `area` shows now for the next flush.
PixelRect ChangedSinceLastFlush(WindowState& state, PixelRect area, const Surface& buffer)
{
    area = area.Intersect(PixelRect{0, 0, buffer.width - 1, buffer.height - 1});
    const int64 width = area.right - area.left + 1;
    const int64 height = area.bottom - area.top + 1;
    if (area.IsEmpty() || buffer.bits == NULL || width * height > kRememberedPixels) {
        state.flushedArea = PixelRect{};
        state.flushedPixels.clear();
        return area;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const auto row = [&](int32 y) {
        return reinterpret_cast<const uint32*>(buffer.bits + y * buffer.bytesPerRow) + area.left;
    };
    const auto shown = [&](int32 y) {
        return &state.flushedPixels[static_cast<size_t>(y - area.top) * width];
    };
    if (!(area == state.flushedArea)) {
        state.flushedArea = area;
        state.flushedPixels.resize(static_cast<size_t>(width * height));
        for (int32 y = area.top; y <= area.bottom; y++)
            std::memcpy(shown(y), row(y), rowBytes);
        return area;
    }
    PixelRect changed;
    for (int32 y = area.top; y <= area.bottom; y++) {
        const uint32* now = row(y);
        uint32* was = shown(y);
        if (std::memcmp(now, was, rowBytes) == 0)
            continue;
        int32 first = 0, last = static_cast<int32>(width) - 1;
        while (now[first] == was[first])
            first++;
        while (now[last] == was[last])
            last--;
        changed = changed.Union(PixelRect{area.left + first, y, area.left + last, y});
        std::memcpy(was, now, rowBytes);
    }
    return changed;
}

} // namespace

PLATFORM_HOT void ViewAccess::FlushWindow(BWindow* window)
{
    WindowState& state = WindowAccess::State(window);
    if (state.drawn.IsEmpty())
        return;
    const PixelRect drawn = state.drawn;
    state.drawn = PixelRect{};
    // A view that draws the same picture again (the clock, between its changes, every tick)
    // changes nothing on the screen: nothing to take, nobody to wake. One that draws it all
    // with a figure changed hands on that figure alone.
    const PixelRect changed = ChangedSinceLastFlush(state, drawn, WindowAccess::BackBuffer(window));
    if (changed.IsEmpty())
        return;
    state.dirty = state.dirty.Union(changed);
    Screen::Default().NoteChange();
}

} // namespace platform

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), fState(new WindowState)
{
    fState->owner = BMessenger(this, this);
    fState->frame = frame;
    fState->title.SetTo(title);
    fState->type = type;
    fState->look = platform::FrameLookOf(type);
    fState->flags = flags;
    RecordFlags(*fState);
    fState->workspaces = workspace;
    fState->backBuffer = MakeBackBuffer(frame);
    fState->surface = platform::BitmapAccess::ReadSurface(*fState->backBuffer);
    fState->root = new BView(Bounds(), NULL, B_FOLLOW_ALL, B_WILL_DRAW);
    fState->root->fOwnerWindow = this;
    fState->dropTarget = [this](BPoint where) {
        BView* view = FindView(where);
        return view != NULL ? BMessenger(view, this) : BMessenger(this, this);
    };
    ViewAccess::PlacesChanged();
    fState->root->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    platform::AttachRecord(fState);
}

BWindow::~BWindow()
{
    platform::Screen::Default().Unregister(fState);
    Lock();
    platform::DetachRecord(fState);
    // Children are taken out first, so that their DetachedFromWindow runs on whole objects.
    while (BView* child = fState->root->ChildAt(0)) {
        fState->root->RemoveChild(child);
        delete child;
    }
    delete fState->root;
    fState->root = NULL;
    Unlock();
    delete fState;
}

void BWindow::Show()
{
    if (!fState->running) {
        // The constructing thread still holds the looper's first lock; Run() releases it.
        fState->hidden = false;
        fState->running = true;
        ViewAccess::InvalidateWindow(this, PixelRect{0, 0, INT32_MAX, INT32_MAX});
        platform::Screen::Default().Register(fState);
        // Once its thread runs, the window may quit and delete itself at any moment.
        const BMessenger messenger(this, this);
        const bool avoidsFocus = fState->avoidsFocus;
        if (Run() >= 0)
            platform::Display::Default().WindowStarted(messenger, avoidsFocus);
        return;
    }
    if (!Lock())
        return;
    if (fState->hidden) {
        fState->hidden = false;
        platform::Screen::Default().Register(fState);
    }
    Unlock();
}

void BWindow::Hide()
{
    if (!Lock())
        return;
    if (!fState->hidden) {
        fState->hidden = true;
        platform::Screen::Default().Unregister(fState);
    }
    Unlock();
}

bool BWindow::IsHidden() const
{
    return fState->hidden;
}

void BWindow::Quit()
{
    platform::Screen::Default().Unregister(fState);
    // A window that closes takes the focus away first, as the desktop does: a text field then
    // reports a text typed but not yet committed. When that posts to the window in its own
    // thread, the window quits once it has handled it (behind what was queued before).
    if (BView* focus = fState->focus) {
        BMessageQueue* queue = MessageQueue();
        const int32 queued = queue->CountMessages();
        focus->MakeFocus(false);
        if (find_thread(NULL) == Thread() && queue->CountMessages() > queued) {
            PostMessage(kQuitAfterFocus, this);
            return;
        }
    }
    BLooper::Quit();
}

bool BWindow::QuitRequested()
{
    return true;
}

PLATFORM_HOT void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == platform::kSettleMessage) {
        // The display waits for this answer; it is no work of the window's own.
        message->SendReply(platform::kSettleMessage);
        return;
    }
    switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
        DispatchMouse(message);
        break;
    case B_KEY_DOWN:
    case B_KEY_UP:
        DispatchKey(message);
        break;
    case B_MOUSE_WHEEL_CHANGED: {
        // From the display, addressed to the window: the view under the pointer takes it, and
        // what that does not handle goes on to the window as its next handler.
        BHandler* target = handler;
        BPoint where;
        if ((target == NULL || target == this) && message->FindPoint("where", &where) == B_OK) {
            if (BView* view = FindView(where))
                target = view;
        }
        BLooper::DispatchMessage(message, target != NULL ? target : this);
        break;
    }
    case kUpdateMessage:
        Update();
        break;
    case kQuitAfterFocus:
        Quit();
        break;
    case B_WINDOW_ACTIVATED: {
        bool active = false;
        if (message->FindBool("active", &active) != B_OK)
            break;
        fState->active = active;
        platform::Screen::Default().NoteChange(); // the decorator shows it
        WindowActivated(active);
        ViewAccess::ForEach(fState->root, [active](BView* view) { view->WindowActivated(active); });
        break;
    }
    default:
        BLooper::DispatchMessage(message, handler);
        break;
    }
    // Whatever the hooks drew reaches the screen once the message is handled. The window may
    // have been told to quit, but it lives until this call returns.
    ViewAccess::FlushWindow(this);
    platform::Display::NoteDispatch();
}

void BWindow::DispatchMouse(BMessage* message)
{
    BPoint where;
    if (message->FindPoint("where", &where) != B_OK)
        return;
    int32 buttons = 0;
    message->FindInt32("buttons", &buttons);
    WindowState& state = *fState;
    state.mouseWhere = where;
    state.mouseButtons = static_cast<uint32>(buttons);

    BView* view = FindView(where);
    auto local = [&](BView* v) {
        return where - ViewAccess::Offset(v);
    };
    switch (message->what) {
    case B_MOUSE_DOWN:
        state.pressView = view;
        if (view != NULL)
            view->MouseDown(local(view));
        break;
    case B_MOUSE_UP: {
        // The view that took the press hears of its release, wherever that is.
        BView* pressed = state.pressView != NULL ? state.pressView : view;
        state.pressView = NULL;
        if (pressed != NULL)
            pressed->MouseUp(local(pressed));
        break;
    }
    default: {
        if (state.pressView != NULL && buttons != 0) {
            BView* pressed = state.pressView;
            pressed->MouseMoved(local(pressed), view == pressed ? B_INSIDE_VIEW : B_OUTSIDE_VIEW,
                                NULL);
            break;
        }
        BView* previous = state.mouseView;
        state.mouseView = view;
        if (previous == view) {
            if (view != NULL)
                view->MouseMoved(local(view), B_INSIDE_VIEW, NULL);
            break;
        }
        if (previous != NULL)
            previous->MouseMoved(local(previous), B_EXITED_VIEW, NULL);
        // The exit hook may have removed the view the pointer entered.
        if (view != NULL && state.mouseView == view)
            view->MouseMoved(local(view), B_ENTERED_VIEW, NULL);
        break;
    }
    }
}

void BWindow::DispatchKey(BMessage* message)
{
    const char* bytes = NULL;
    if (message->FindString("bytes", &bytes) != B_OK || bytes == NULL)
        return;
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    // Tab and Shift-Tab move the focus between navigable views; with Control or Command held
    // the key goes to the focus view like any other.
    if (bytes[0] == B_TAB && bytes[1] == '\0' &&
        (modifiers & (B_CONTROL_KEY | B_COMMAND_KEY)) == 0) {
        if (message->what == B_KEY_DOWN)
            NavigateFocus((modifiers & B_SHIFT_KEY) == 0);
        return;
    }
    if (fState->focus == NULL)
        return;
    const int32 length = static_cast<int32>(std::strlen(bytes));
    if (message->what == B_KEY_DOWN)
        fState->focus->KeyDown(bytes, length);
    else
        fState->focus->KeyUp(bytes, length);
}

void BWindow::NavigateFocus(bool forward)
{
    std::vector<BView*> order;
    ViewAccess::ForEach(fState->root, [&](BView* view) {
        if (view != fState->root && (view->Flags() & B_NAVIGABLE) != 0 &&
            !ViewAccess::VisibleArea(view).IsEmpty() && ViewAccess::CanTakeFocus(view))
            order.push_back(view);
    });
    if (order.empty())
        return;
    auto current = std::find(order.begin(), order.end(), fState->focus);
    BView* next;
    if (current == order.end())
        next = forward ? order.front() : order.back();
    else if (forward)
        next = current + 1 == order.end() ? order.front() : *(current + 1);
    else
        next = current == order.begin() ? order.back() : *(current - 1);
    next->MakeFocus(true);
}

void BWindow::Update()
{
    WindowState& state = *fState;
    state.updatePending = false;
    const PixelRect area = state.invalid.Intersect(ViewAccess::VisibleArea(state.root));
    state.invalid = PixelRect{};
    if (area.IsEmpty())
        return;
    state.inUpdate = true;
    state.updateClip = area;
    ViewAccess::DrawTree(state.root, area);
    state.inUpdate = false;
    ViewAccess::FlushWindow(this);
}

void BWindow::UpdateIfNeeded()
{
    if (fState->updatePending)
        Update();
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}

PLATFORM_HOT BRect BWindow::Frame() const
{
    return fState->frame;
}

BRect BWindow::Bounds() const
{
    return BRect(0, 0, fState->frame.Width(), fState->frame.Height());
}

PLATFORM_HOT const char* BWindow::Title() const
{
    return fState->title.String();
}

void BWindow::SetTitle(const char* title)
{
    fState->title.SetTo(title);
    platform::Screen::Default().NoteChange();
}

PLATFORM_HOT window_type BWindow::Type() const
{
    return fState->type;
}

PLATFORM_HOT uint32 BWindow::Flags() const
{
    return fState->flags;
}

status_t BWindow::SetFlags(uint32 flags)
{
    fState->flags = flags;
    RecordFlags(*fState);
    return B_OK;
}

uint32 BWindow::Workspaces() const
{
    return fState->workspaces;
}

void BWindow::SetWorkspaces(uint32 workspaces)
{
    fState->workspaces = workspaces;
}

PLATFORM_HOT bool BWindow::IsActive() const
{
    return fState->active;
}

void BWindow::Activate(bool active)
{
    if (active && !IsHidden())
        platform::Display::Default().Activate(BMessenger(this));
}

void BWindow::AddChild(BView* child, BView* before)
{
    fState->root->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
    return fState->root->RemoveChild(child);
}

PLATFORM_HOT BView* BWindow::ChildAt(int32 index) const
{
    return fState->root->ChildAt(index);
}

PLATFORM_HOT int32 BWindow::CountChildren() const
{
    return fState->root->CountChildren();
}

BView* BWindow::FindView(const char* name) const
{
    return fState->root->FindView(name);
}

BView* BWindow::FindView(BPoint point) const
{
    return ViewAccess::HitTest(fState->root, point);
}

BView* BWindow::CurrentFocus() const
{
    return fState->focus;
}

void BWindow::MoveTo(BPoint where)
{
    MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y)
{
    if (x == fState->frame.left && y == fState->frame.top)
        return;
    fState->frame.OffsetTo(x, y);
    platform::Screen::Default().NoteChange();
    FrameMoved(fState->frame.LeftTop());
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(fState->frame.left + dx, fState->frame.top + dy);
}

void BWindow::ResizeTo(float width, float height)
{
    ResizeBy(width - fState->frame.Width(), height - fState->frame.Height());
}

void BWindow::ResizeBy(float dWidth, float dHeight)
{
    if (dWidth == 0 && dHeight == 0)
        return;
    WindowState& state = *fState;
    state.frame.right += dWidth;
    state.frame.bottom += dHeight;
    platform::Screen::Default().NoteChange();
    // Keep what the old buffer held where it still fits; the views redraw the rest.
    std::unique_ptr<BBitmap> buffer = MakeBackBuffer(state.frame);
    if (buffer->IsValid() && state.backBuffer->IsValid()) {
        const int32 rows =
            std::min(buffer->Bounds().IntegerHeight(), state.backBuffer->Bounds().IntegerHeight()) +
            1;
        const int32 bytes = std::min(buffer->BytesPerRow(), state.backBuffer->BytesPerRow());
        for (int32 y = 0; y < rows; y++) {
            std::memcpy(static_cast<uint8*>(buffer->Bits()) + y * buffer->BytesPerRow(),
                        static_cast<uint8*>(state.backBuffer->Bits()) +
                            y * state.backBuffer->BytesPerRow(),
                        bytes);
        }
    }
    state.backBuffer = std::move(buffer);
    state.surface = platform::BitmapAccess::ReadSurface(*state.backBuffer);
    ViewAccess::PlacesChanged();
    state.root->ResizeBy(dWidth, dHeight);
    ViewAccess::InvalidateWindow(this, ViewAccess::VisibleArea(state.root));
    FrameResized(state.frame.Width(), state.frame.Height());
}

void BWindow::ConvertToScreen(BPoint* point) const
{
    if (point != NULL)
        *point += fState->frame.LeftTop();
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
    return point + fState->frame.LeftTop();
}

void BWindow::ConvertToScreen(BRect* rect) const
{
    if (rect != NULL)
        rect->OffsetBy(fState->frame.LeftTop());
}

BRect BWindow::ConvertToScreen(BRect rect) const
{
    return rect.OffsetByCopy(fState->frame.left, fState->frame.top);
}

void BWindow::ConvertFromScreen(BPoint* point) const
{
    if (point != NULL)
        *point -= fState->frame.LeftTop();
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
    return point - fState->frame.LeftTop();
}

void BWindow::ConvertFromScreen(BRect* rect) const
{
    if (rect != NULL)
        rect->OffsetBy(-fState->frame.left, -fState->frame.top);
}

BRect BWindow::ConvertFromScreen(BRect rect) const
{
    return rect.OffsetByCopy(-fState->frame.left, -fState->frame.top);
}
