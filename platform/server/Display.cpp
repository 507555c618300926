/*
 * Turns pointer, wheel, key and drop input into messages for the windows, and keeps the state that
 * spans several inputs: buttons, the window that took the press, the active window and a drag
 * under way. Input is routed by HitTest, or by the remembered press or active window, and ends in
 * Settle, which waits until the windows have handled what it set off. fLock guards the state but
 * is held only for short copies and updates; hit tests and messages happen outside it. Methods
 * that take it must not be called with it held, since a std::mutex does not nest.
 */
#include "server/Display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <OS.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessagePrivate.h"
#include "app/MessengerAccess.h"
#include "kernel/UserAction.h"
#include "server/Decorator.h"
#include "server/Screen.h"
#include "server/WindowRecord.h"
#include "support/HotPath.h"

namespace platform {

// Settle compares two readings of this count to tell whether any window did work in between. Its
// own pings must stay out of the count, or no round that pinged a window would find it unchanged.
std::atomic<uint64> Display::sDispatches{0};

namespace {

// Rounds of pings before Settle gives up on a window that keeps posting to itself.
constexpr int kMaxSettleRounds = 500;
// How far (screen pixels) a press must move before its release may choose in a menu it opened:
// a click that opens a menu at the pointer releases on the menu's corner, and chooses nothing.
constexpr float kMenuDragDistance = 4;

} // namespace

namespace {

// Compares looper tokens, so messengers to different handlers of one window match. Two empty
// messengers do not count as the same window.
bool SameWindow(const BMessenger& a, const BMessenger& b)
{
    return a.IsValid() && b.IsValid() &&
           MessengerAccess::LooperToken(a) == MessengerAccess::LooperToken(b);
}

} // namespace

Display& Display::Default()
{
    static Display display;
    return display;
}

// Walks the screen's list from its end, so the last window listed wins where several overlap. The
// border and tab count as a hit too; inContent and inCloseBox tell the caller which part it was.
Display::Hit Display::HitTest(BPoint screenPoint)
{
    std::vector<BMessenger> windows = Screen::Default().Messengers();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Hit hit;
        bool found = false;
        WithRecord(*it, [&](WindowRecord& window) {
            // The list is a copy, so a window may have left the screen since it was taken.
            if (!Screen::Default().IsRegistered(&window))
                return;
            const BRect frame = window.frame;
            const char* title = window.title.String();
            if (!Decorator::OuterFrame(frame, title, window.look).Contains(screenPoint))
                return;
            found = true;
            hit.window = *it;
            hit.isMenu = window.role == WindowRole::kMenu;
            hit.inContent = frame.Contains(screenPoint);
            hit.inCloseBox = Decorator::CloseBoxFrame(frame, title, window.look, window.closable)
                                 .Contains(screenPoint);
            hit.local = screenPoint - frame.LeftTop();
        });
        if (found)
            return hit;
    }
    return Hit{};
}

// Looks for a menu other than the pressed window under the pointer, and gives an empty messenger
// while the press has not moved far enough or was swallowed. The state is copied out first because
// HitTest runs without fLock.
BMessenger Display::MenuDraggedOnto(BPoint screenPoint)
{
    BMessenger pressed;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fPressDragged || fPressSwallowed)
            return BMessenger();
        pressed = fMouseWindow;
    }
    const Hit hit = HitTest(screenPoint);
    if (!hit.isMenu || !hit.inContent || SameWindow(hit.window, pressed))
        return BMessenger();
    return hit.window;
}

std::vector<BMessenger> Display::OpenMenus()
{
    std::vector<BMessenger> menus;
    for (const BMessenger& messenger : Screen::Default().Messengers()) {
        WithRecord(messenger, [&](WindowRecord& window) {
            if (window.role == WindowRole::kMenu && Screen::Default().IsRegistered(&window))
                menus.push_back(messenger);
        });
    }
    return menus;
}

// Converts to window coordinates with the frame as it is now: for a frame at (100, 50), screen
// point (130, 80) becomes (30, 30). The result may lie outside the window, as a window keeps the
// mouse from press to release. A window whose record is gone gets nothing.
void Display::PostMouse(const BMessenger& window, uint32 what, BPoint screenPoint, uint32 buttons,
                        int32 clicks, uint32 modifiers)
{
    BPoint local;
    if (!WithRecord(window, [&](WindowRecord& w) { local = screenPoint - w.frame.LeftTop(); }))
        return;
    BMessage message(what);
    message.AddInt64("when", system_time());
    message.AddPoint("where", local);
    message.AddPoint("screen_where", screenPoint);
    message.AddInt32("buttons", static_cast<int32>(buttons));
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    if (what == B_MOUSE_DOWN)
        message.AddInt32("clicks", clicks);
    window.SendMessage(&message);
}

// Registering a window again is what brings it forward. One that is not registered is left alone,
// so raising cannot put it on the screen.
void Display::Raise(const BMessenger& window)
{
    WithRecord(window, [](WindowRecord& w) {
        Screen& screen = Screen::Default();
        if (!w.avoidsFront && screen.IsRegistered(&w))
            screen.Register(&w);
    });
}

// The change is made under the lock and announced after it, the old window first. Activating the
// window that is already active sends nothing.
void Display::SetActive(const BMessenger& window)
{
    BMessenger previous;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (SameWindow(fActive, window))
            return;
        previous = fActive;
        fActive = window;
    }
    if (previous.IsValid()) {
        BMessage off(B_WINDOW_ACTIVATED);
        off.AddBool("active", false);
        previous.SendMessage(&off);
    }
    BMessage on(B_WINDOW_ACTIVATED);
    on.AddBool("active", true);
    window.SendMessage(&on);
}

// Compares the buttons with those of the call before: none to some is a press, some to none a
// release, anything else a move. A second button pressed or let go while another is held therefore
// arrives as B_MOUSE_MOVED.
void Display::InjectMouse(BPoint screenPoint, uint32 buttons, int32 clicks, uint32 modifiers)
{
    // What this sends, and what its handlers send on, is the user's doing.
    const UserActionScope acting;
    uint32 before;
    {
        std::lock_guard<std::mutex> lock(fLock);
        before = fButtons;
        fButtons = buttons;
        fMouse = screenPoint;
    }
    if (before == 0 && buttons != 0) {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fPressPoint = screenPoint;
            fPressDragged = false;
        }
        // A press outside every open menu closes them and goes no further.
        const std::vector<BMessenger> menus = OpenMenus();
        Hit hit = HitTest(screenPoint);
        if (!menus.empty() && !hit.isMenu) {
            for (const BMessenger& menu : menus)
                menu.SendMessage(kCloseMenuMessage);
            std::lock_guard<std::mutex> lock(fLock);
            fPressSwallowed = true;
            fMouseWindow = BMessenger();
        } else {
            {
                std::lock_guard<std::mutex> lock(fLock);
                fPressSwallowed = false;
                // Only a press in the content captures the mouse. After one on the tab or close
                // box, the moves and the release have no window to go to.
                fMouseWindow = hit.inContent ? hit.window : BMessenger();
            }
            // A menu is neither raised nor activated, so the window active before it stays the
            // active one.
            if (hit.window.IsValid() && !hit.isMenu) {
                Raise(hit.window);
                bool avoidsFocus = false;
                WithRecord(hit.window, [&](WindowRecord& w) { avoidsFocus = w.avoidsFocus; });
                if (!avoidsFocus)
                    SetActive(hit.window);
            }
            if (hit.inCloseBox)
                hit.window.SendMessage(B_QUIT_REQUESTED);
            else if (hit.inContent)
                PostMouse(hit.window, B_MOUSE_DOWN, screenPoint, buttons, clicks, modifiers);
        }
    } else if (before != 0 && buttons == 0) {
        // The release goes to the window that took the press, wherever the pointer is by now.
        BMessenger target;
        bool swallowed;
        {
            std::lock_guard<std::mutex> lock(fLock);
            target = fMouseWindow;
            swallowed = fPressSwallowed;
            fMouseWindow = BMessenger();
            fPressSwallowed = false;
        }
        const BMessenger menu = MenuDraggedOnto(screenPoint);
        // Does nothing unless a drag is under way; if one is, its message is sent before
        // B_MOUSE_UP.
        Drop(screenPoint);
        if (!swallowed && target.IsValid())
            PostMouse(target, B_MOUSE_UP, screenPoint, buttons, clicks, modifiers);
        // Press, drag and release: the menu the press opened chooses the item released on.
        if (menu.IsValid())
            PostMouse(menu, B_MOUSE_UP, screenPoint, buttons, clicks, modifiers);
    } else {
        BMessenger target;
        {
            std::lock_guard<std::mutex> lock(fLock);
            target = fMouseWindow;
            // Each axis is tested alone: a move by (3, 3) is no drag, one by (4, 0) is. Once set,
            // the flag stays until the next press, even if the pointer returns.
            if (buttons != 0 && (std::fabs(screenPoint.x - fPressPoint.x) >= kMenuDragDistance ||
                                 std::fabs(screenPoint.y - fPressPoint.y) >= kMenuDragDistance))
                fPressDragged = true;
        }
        if (buttons != 0) {
            if (const BMessenger menu = MenuDraggedOnto(screenPoint); menu.IsValid())
                target = menu; // it highlights the item under the pointer
        }
        // Only with no button held does the window under the pointer get the move. During a
        // swallowed press, or one on a tab, it would otherwise see a drag it had no press for.
        if (!target.IsValid() && buttons == 0) {
            const Hit hit = HitTest(screenPoint);
            if (hit.inContent)
                target = hit.window;
        }
        if (target.IsValid())
            PostMouse(target, B_MOUSE_MOVED, screenPoint, buttons, clicks, modifiers);
    }
    Settle();
}

// The wheel goes to the window under the pointer, active or not, and does not raise it. While any
// menu is open it goes nowhere.
void Display::InjectWheel(BPoint screenPoint, float deltaX, float deltaY)
{
    const UserActionScope acting;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fMouse = screenPoint;
    }
    const Hit hit = HitTest(screenPoint);
    if (OpenMenus().empty() && hit.inContent) {
        BMessage message(B_MOUSE_WHEEL_CHANGED);
        message.AddInt64("when", system_time());
        message.AddFloat("be:wheel_delta_x", deltaX);
        message.AddFloat("be:wheel_delta_y", deltaY);
        message.AddPoint("where", hit.local);
        message.AddPoint("screen_where", screenPoint);
        hit.window.SendMessage(&message);
    }
    Settle();
}

// The press is settled before the release starts, so a menu it opens is already there. Both are at
// one point, which never counts as a drag.
void Display::Click(BPoint screenPoint, uint32 buttons, uint32 modifiers)
{
    InjectMouse(screenPoint, buttons, 1, modifiers);
    InjectMouse(screenPoint, 0, 1, modifiers);
}

// While menus are open the last one listed takes the keys, otherwise the active window does. Each
// call sends a key-down and a key-up; with no target both are dropped.
void Display::InjectKey(const char* bytes, int32 key, uint32 modifiers)
{
    const UserActionScope acting;
    if (bytes == NULL || bytes[0] == '\0')
        return;
    BMessenger target;
    const std::vector<BMessenger> menus = OpenMenus();
    if (!menus.empty()) {
        target = menus.back();
    } else {
        std::lock_guard<std::mutex> lock(fLock);
        target = fActive;
    }
    if (target.IsValid()) {
        for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
            BMessage message(what);
            message.AddInt64("when", system_time());
            message.AddString("bytes", bytes);
            message.AddInt8("byte", static_cast<int8>(bytes[0]));
            message.AddInt32("key", key);
            message.AddInt32("modifiers", static_cast<int32>(modifiers));
            target.SendMessage(&message);
        }
    }
    Settle();
}

void Display::TypeText(const char* text)
{
    if (text == NULL)
        return;
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end;) {
        const char* start = p;
        p++;
        // UTF-8 continuation bytes have 10 as their top bits, so they stay with their lead byte:
        // "é" (0xC3 0xA9) is one key, not two.
        while (p < end && (static_cast<unsigned char>(*p) & 0xc0) == 0x80)
            p++;
        char bytes[8] = {};
        // At most 4 of the 8 zeroed bytes are filled, which keeps the string terminated.
        std::memcpy(bytes, start, std::min<size_t>(static_cast<size_t>(p - start), 4));
        InjectKey(bytes);
    }
}

void Display::InjectDrop(const BMessage& message, BPoint screenPoint)
{
    const UserActionScope acting;
    StartDrag(message, screenPoint, BPoint(0, 0), NULL);
    Drop(screenPoint);
    Settle();
}

// Forgets windows that are gone and returns a copy, so that Settle can ping them without holding
// fLock.
std::vector<BMessenger> Display::LiveWindows()
{
    std::lock_guard<std::mutex> lock(fLock);
    fWindows.erase(std::remove_if(fWindows.begin(), fWindows.end(),
                                  [](const BMessenger& m) { return !m.IsValid(); }),
                   fWindows.end());
    return fWindows;
}

// Pings every window in turn, and a reply means that window has got as far as the ping. One round
// is not enough: if A, pinged after B, handles a message that posts to B, B has new work although
// it answered. The count then went from, say, 7 to 8, and another round follows. Do not call this
// with fLock held: a handler asking for MouseButtons would block and never reach the ping.
void Display::Settle()
{
    const thread_id self = find_thread(NULL);
    for (int round = 0; round < kMaxSettleRounds; round++) {
        const uint64 before = sDispatches.load();
        for (const BMessenger& window : LiveWindows()) {
            // The window may go away at any moment: ask its core, never the window itself.
            const std::shared_ptr<LooperCore> core =
                HandlerRegistry::CoreOf(MessengerAccess::LooperToken(window));
            if (core == NULL)
                continue;
            thread_id thread;
            {
                std::lock_guard<std::mutex> state(core->stateLock);
                thread = core->thread;
            }
            // A window's own thread cannot answer while it waits here, so pinging it would hang.
            if (thread == self)
                continue;
            BMessage ping(kSettleMessage);
            BMessage reply;
            // A window that does not answer is on its way out: its thread deletes it and ends.
            if (window.SendMessage(&ping, &reply) != B_OK || reply.what != kSettleMessage)
                wait_for_thread(thread, NULL);
        }
        if (sDispatches.load() == before)
            return;
    }
}

status_t Display::Snapshot(const char* hostPath)
{
    Settle();
    return Screen::Default().Snapshot(hostPath);
}

BMessenger Display::WindowMessengerAt(BPoint screenPoint)
{
    return HitTest(screenPoint).window;
}

BMessenger Display::ActiveWindow()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fActive;
}

BPoint Display::MousePosition()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fMouse;
}

uint32 Display::MouseButtons()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fButtons;
}

// Counts every call, even for a window already active, and then notes a screen change so that the
// new count can be noticed.
void Display::Activate(const BMessenger& window)
{
    Raise(window);
    SetActive(window);
    {
        std::lock_guard<std::mutex> lock(fLock);
        fActivations++;
        fLastActivated = window;
    }
    Screen::Default().NoteChange();
}

// The count and the window are read under one lock, so they belong together. `last` must not be
// null.
uint32 Display::Activations(BMessenger* last)
{
    std::lock_guard<std::mutex> lock(fLock);
    *last = fLastActivated;
    return fActivations;
}

// Puts the window among those Settle waits for, whether or not it takes the focus.
void Display::WindowStarted(const BMessenger& messenger, bool avoidsFocus)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fWindows.push_back(messenger);
    }
    if (!avoidsFocus)
        SetActive(messenger);
}

// Keeps its own copy of the message and replaces any drag still pending. A handler without a
// looper cannot be replied to, so the reply address then stays empty.
void Display::StartDrag(const BMessage& message, BPoint, BPoint offset, BHandler* replyTo)
{
    BMessenger reply;
    if (replyTo != NULL && replyTo->Looper() != NULL)
        reply = BMessenger(replyTo, replyTo->Looper());
    std::lock_guard<std::mutex> lock(fLock);
    fDrag = std::make_unique<BMessage>(message);
    fDragOffset = offset;
    fDragReplyTo = reply;
}

bool Display::IsDragging()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fDrag != NULL;
}

void Display::Drop(BPoint screenPoint)
{
    std::unique_ptr<BMessage> drag;
    BPoint offset;
    BMessenger replyTo;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Taking the drag out under the lock ends it here: it is delivered at most once, and is
        // discarded if the point is over no window's content.
        drag = std::move(fDrag);
        offset = fDragOffset;
        replyTo = fDragReplyTo;
        fDragReplyTo = BMessenger();
    }
    if (drag == NULL)
        return;
    const Hit hit = HitTest(screenPoint);
    if (!hit.inContent)
        return;
    BMessenger target = hit.window;
    // A window may name a finer target for the point, such as one of its handlers; otherwise the
    // window itself gets the message.
    WithRecord(hit.window, [&](WindowRecord& window) {
        if (window.dropTarget)
            target = window.dropTarget(hit.local);
    });
    MarkDropped(*drag, screenPoint, offset);
    target.SendMessage(drag.get(), replyTo);
}

} // namespace platform
