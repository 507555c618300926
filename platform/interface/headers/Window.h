// A window: a looper with its own thread, a tree of views and a back buffer they draw into.
//
// The window's pixels are composited by the platform's screen, with a decorator (title tab,
// close box, border) by its type; a press on the close box posts B_QUIT_REQUESTED, so a window
// whose QuitRequested() says yes quits and is deleted. Input arrives from the display server as
// messages (B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED with "where" in window coordinates,
// "buttons", "modifiers" and, for a press, "clicks"; B_KEY_DOWN and B_KEY_UP with "bytes", "key"
// and "modifiers"), which go to the view under the mouse or to the focus view. Tab and
// Shift-Tab move the focus between B_NAVIGABLE views. Like every looper, a new window is locked
// by the thread that constructs it until the first Show() starts its thread.
#pragma once

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>
#include <View.h>

enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
    B_NO_BORDER_WINDOW = 19, // the look of that name, as a type of its own here
};

// Window flags.
enum {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

#define B_CURRENT_WORKSPACE 0
#define B_ALL_WORKSPACES 0xffffffff

class BView;
namespace platform {
struct WindowAccess;
struct WindowState;
} // namespace platform

class BWindow : public BLooper {
public:
    // frame: the content area in screen coordinates. The window starts hidden.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    // Deletes its views. Use Quit() for a window that has been shown.
    virtual ~BWindow();

    // The first Show() starts the window's thread and puts the window on screen; later ones
    // bring a hidden window back on top. Hide() takes it off screen.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    // Takes the window off screen and the focus away from its focus view, then quits its
    // looper (which deletes the window); in the window's thread, what the focus view sent it
    // on losing the focus is handled first.
    virtual void Quit();
    virtual bool QuitRequested();
    // Routes input and updates to the views; everything else goes to BLooper.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    virtual void MessageReceived(BMessage* message);

    // Hooks, called in the thread that moves, resizes or activates the window.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);

    BRect Frame() const;
    // The content in window coordinates: left-top (0, 0).
    BRect Bounds() const;
    const char* Title() const;
    void SetTitle(const char* title);
    window_type Type() const;
    uint32 Flags() const;
    status_t SetFlags(uint32 flags);
    uint32 Workspaces() const;
    void SetWorkspaces(uint32 workspaces);
    bool IsActive() const;
    // With true, brings the window to the front and makes it the active one; false is left to
    // the user, who activates another window.
    void Activate(bool active = true);

    // The views directly in the window.
    void AddChild(BView* child, BView* before = NULL);
    bool RemoveChild(BView* child);
    BView* ChildAt(int32 index) const;
    int32 CountChildren() const;
    BView* FindView(const char* name) const;
    // The deepest visible view under a point in window coordinates, or NULL.
    BView* FindView(BPoint point) const;
    BView* CurrentFocus() const;

    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dWidth, float dHeight);

    // Draws what is invalid now instead of waiting for the update message (in the window's
    // thread, or with the window locked).
    void UpdateIfNeeded();

    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertToScreen(BRect* rect) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertFromScreen(BRect* rect) const;
    BRect ConvertFromScreen(BRect rect) const;

private:
    friend class BView;
    friend struct platform::WindowAccess;

    void DispatchMouse(BMessage* message);
    void DispatchKey(BMessage* message);
    // Moves the focus to the next (or previous) navigable view, wrapping around.
    void NavigateFocus(bool forward);
    void Update();

    platform::WindowState* fState;
};
