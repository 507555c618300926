// The display server's input side: routes mouse and keyboard to windows, keeps the active
// window, carries drag and drop, and lets a headless session (tests, scripted demos) inject
// input at screen points and wait until everything it caused has been handled.
//
// Mouse: a press goes to the window under the pointer, which comes to the front and becomes
// active; moves and the release go to that same window until every button is up. A press on a
// window's close box asks the window to quit (B_QUIT_REQUESTED). While a menu is open, a press
// outside every menu closes the menus and goes no further. Keys go to the topmost open menu,
// else to the active window.
//
// The display reaches windows only through messengers, never holds its own lock while it locks
// a window, and may be called from any thread that holds no window lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <Message.h>
#include <Messenger.h>
#include <Point.h>

class BHandler;

namespace platform {

// Sent to a menu's window when a press lands outside every menu.
constexpr uint32 kCloseMenuMessage = '_MCL';
// Answered by every window at once; the display's way to wait for a window.
constexpr uint32 kSettleMessage = '_STL';

class Display {
public:
    static Display& Default();

    // Injected input. Each returns once every window has handled what followed from it.
    // InjectMouse compares `buttons` with the buttons held so far: from none to some is a press
    // (B_MOUSE_DOWN), from some to none a release (B_MOUSE_UP), anything else a move.
    void InjectMouse(BPoint screenPoint, uint32 buttons, int32 clicks = 1, uint32 modifiers = 0);
    // Press and release at one point.
    void Click(BPoint screenPoint, uint32 buttons = 1, uint32 modifiers = 0);
    // B_KEY_DOWN then B_KEY_UP with "bytes" (one character, UTF-8), "key" and "modifiers".
    void InjectKey(const char* bytes, int32 key = 0, uint32 modifiers = 0);
    // One key per character of the UTF-8 text.
    void TypeText(const char* text);
    // A turn of the mouse wheel with the pointer at a screen point: B_MOUSE_WHEEL_CHANGED with
    // "be:wheel_delta_x" and "be:wheel_delta_y" (one notch is 1; down and right are positive) to
    // the window under the pointer, which hands it to the view there. While a menu is open the
    // wheel reaches nothing.
    void InjectWheel(BPoint screenPoint, float deltaX, float deltaY);
    // Drops a copy of `message` at the point as if dragged there and released.
    void InjectDrop(const BMessage& message, BPoint screenPoint);
    // Waits until every window has dispatched everything queued for it, including what their
    // handlers posted meanwhile. (Gives up after many rounds of a window that keeps itself busy.)
    void Settle();
    // Settles, then writes the screen as a PNG at a host path.
    status_t Snapshot(const char* hostPath);

    // The window under a screen point (its decorator included), topmost first; NULL when none.
    // The pointer is only safe to use with a messenger lock; prefer WindowMessengerAt.
    BMessenger WindowMessengerAt(BPoint screenPoint);
    BMessenger ActiveWindow();
    // Makes the window the one that takes the keys, as a host that keeps the focus itself says
    // (the native presenter: keyboard focus follows the host's), without raising it.
    void FollowHostFocus(const BMessenger& window) { SetActive(window); }
    BPoint MousePosition();
    uint32 MouseButtons();

    // Brings a shown window to the front and makes it the active one, as a press on it would.
    // A presenter whose host keeps windows of its own (minimized, behind others) is woken to
    // show it there too: Activations counts the calls and names the last window asked.
    void Activate(const BMessenger& window);
    uint32 Activations(BMessenger* last);

    // Window side. A window that starts (first Show) is made known and, unless it avoids focus,
    // activated. What it says is taken before its thread runs: by the time this is called the
    // window may have quit and gone.
    void WindowStarted(const BMessenger& window, bool avoidsFocus);
    // From BView::DragMessage, in the dragging window's thread.
    void StartDrag(const BMessage& message, BPoint screenPoint, BPoint offset, BHandler* replyTo);
    bool IsDragging();
    // Every window dispatch but the display's own pings counts; Settle waits for quiet.
    static void NoteDispatch() { sDispatches.fetch_add(1, std::memory_order_relaxed); }

private:
    Display() = default;

    struct Hit {
        BMessenger window;
        bool inContent = false;
        bool inCloseBox = false;
        bool isMenu = false;
        BPoint local; // in window coordinates
    };
    Hit HitTest(BPoint screenPoint);
    // The open menu under the point that did not take the current press (one opened by it),
    // while the press has been dragged: it takes the motion and the release, which chooses.
    BMessenger MenuDraggedOnto(BPoint screenPoint);
    std::vector<BMessenger> OpenMenus();
    void PostMouse(const BMessenger& window, uint32 what, BPoint screenPoint, uint32 buttons,
                   int32 clicks, uint32 modifiers);
    void Raise(const BMessenger& window);
    void SetActive(const BMessenger& window);
    void Drop(BPoint screenPoint);
    std::vector<BMessenger> LiveWindows();

    std::mutex fLock;
    std::vector<BMessenger> fWindows; // every window that started and may still run
    BMessenger fActive;
    uint32 fActivations = 0;
    BMessenger fLastActivated;
    BMessenger fMouseWindow; // the window that took the current press
    bool fPressSwallowed = false;
    BPoint fPressPoint;         // where the current press began
    bool fPressDragged = false; // the pointer has left the press's place since
    BPoint fMouse;
    uint32 fButtons = 0;
    std::unique_ptr<BMessage> fDrag;
    BPoint fDragOffset;
    BMessenger fDragReplyTo;

    static std::atomic<uint64> sDispatches;
};

} // namespace platform
