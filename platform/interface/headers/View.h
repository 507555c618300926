// A rectangular area of a window or of a bitmap that draws itself and takes mouse and keyboard
// input; views form a tree.
//
// Drawing goes straight into the pixels of the window's back buffer or of the bitmap, at the
// view's offset, clipped to the view and all its ancestors (and, inside an update, to the area
// being updated). A view in neither draws nothing. The caller holds the window's (or the
// bitmap's) lock; hooks called by the window already do.
#pragma once

#include <memory>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BBitmap;
class BMessage;
class BPolygon;
class BWindow;
namespace platform {
class Painter;
struct PixelRect;
struct ViewAccess;
} // namespace platform

// Mouse buttons, as "buttons" in mouse messages and GetMouse carry them.
#define B_MOUSE_BUTTON(n) (1 << ((n)-1))
enum {
    B_PRIMARY_MOUSE_BUTTON = B_MOUSE_BUTTON(1),
    B_SECONDARY_MOUSE_BUTTON = B_MOUSE_BUTTON(2),
    B_TERTIARY_MOUSE_BUTTON = B_MOUSE_BUTTON(3),
};

// The transit argument of MouseMoved.
enum {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// View flags.
const uint32 B_FULL_UPDATE_ON_RESIZE = 0x80000000UL;
const uint32 B_WILL_DRAW = 0x20000000UL;
const uint32 B_PULSE_NEEDED = 0x10000000UL;
const uint32 B_NAVIGABLE_JUMP = 0x08000000UL;
const uint32 B_FRAME_EVENTS = 0x04000000UL;
const uint32 B_NAVIGABLE = 0x02000000UL;
const uint32 B_SUBPIXEL_PRECISE = 0x01000000UL;
const uint32 B_DRAW_ON_CHILDREN = 0x00800000UL;

// Resizing modes: how a view follows its parent's size. Four nibbles, (top << 12) | (left << 8) |
// (bottom << 4) | right, each naming the parent edge that side follows: 1 top, 2 left, 3 bottom,
// 4 right, 5 the centre.
const uint32 B_FOLLOW_NONE = 0;
const uint32 B_FOLLOW_ALL_SIDES = 0x1234;
const uint32 B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES;
const uint32 B_FOLLOW_LEFT = 0x0202;
const uint32 B_FOLLOW_RIGHT = 0x0404;
const uint32 B_FOLLOW_LEFT_RIGHT = 0x0204;
const uint32 B_FOLLOW_H_CENTER = 0x0505;
const uint32 B_FOLLOW_TOP = 0x1010;
const uint32 B_FOLLOW_BOTTOM = 0x3030;
const uint32 B_FOLLOW_TOP_BOTTOM = 0x1030;
const uint32 B_FOLLOW_V_CENTER = 0x5050;
const uint32 B_FOLLOW_LEFT_TOP = B_FOLLOW_TOP | B_FOLLOW_LEFT;

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Reads "_frame", "_resize_mode", "_flags" and the name; restores archived children.
    BView(BMessage* archive);
    // A view still in a tree removes itself first; then it deletes its children.
    virtual ~BView();

    static BArchivable* Instantiate(BMessage* archive);
    // BHandler's fields, "_frame" (rect), "_resize_mode" and "_flags" (int32) and, when deep,
    // one "_views" message per child.
    virtual status_t Archive(BMessage* archive, bool deep = true) const;

    // Hooks. The window calls them in its thread, locked; the defaults do nothing unless said.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(BRect updateRect);
    virtual void DrawAfterChildren(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    // Called after a move or resize, only for views with B_FRAME_EVENTS that are in a window.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    // Default: makes this view the window's focus view (or clears it).
    virtual void MakeFocus(bool focus = true);
    virtual void WindowActivated(bool active);
    virtual void Pulse();
    // Default: the frame's width and height.
    virtual void GetPreferredSize(float* width, float* height);
    // Default: resizes to GetPreferredSize().
    virtual void ResizeToPreferred();
    virtual void MessageReceived(BMessage* message);

    // The tree. A child added to a view in a window gets AttachedToWindow and then AllAttached
    // (its own children in between); views in a bitmap get no hooks. A view that already has a
    // parent, or `before` that is not a child of this view, is refused (`before` then means the
    // end).
    void AddChild(BView* child, BView* before = NULL);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    // NULL for a view directly in a window or bitmap.
    BView* Parent() const;
    BView* ChildAt(int32 index) const;
    int32 CountChildren() const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    // This view or the first descendant (depth first) of that name.
    BView* FindView(const char* name) const;
    BWindow* Window() const;

    // Geometry. Frame is in the parent's coordinates; Bounds in the view's own (left-top 0, 0).
    BRect Frame() const;
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void MoveBy(float dx, float dy);
    // The left-top corner stays. Children follow their resizing modes.
    void ResizeTo(float width, float height);
    void ResizeBy(float dWidth, float dHeight);

    // Screen coordinates are the window's frame left-top plus the view's offset in the window.
    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertToScreen(BRect* rect) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;
    BRect ConvertFromScreen(BRect rect) const;
    void ConvertToParent(BPoint* point) const;
    BPoint ConvertToParent(BPoint point) const;
    void ConvertFromParent(BPoint* point) const;
    BPoint ConvertFromParent(BPoint point) const;
    void ConvertToParent(BRect* rect) const;
    BRect ConvertToParent(BRect rect) const;
    void ConvertFromParent(BRect* rect) const;
    BRect ConvertFromParent(BRect rect) const;

    // Drawing state. Defaults: high black, low white, view colour white, B_OP_COPY, pen at
    // (0, 0), pen size 1.
    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color HighColor() const;
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color LowColor() const;
    // The colour the window fills the view with before Draw; B_TRANSPARENT_COLOR: no fill.
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color ViewColor() const;
    virtual void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const;
    void MovePenTo(BPoint where);
    void MovePenTo(float x, float y);
    void MovePenBy(float dx, float dy);
    BPoint PenLocation() const;
    // Recorded; strokes are one pixel wide whatever the size.
    virtual void SetPenSize(float size);
    float PenSize() const;

    // Drawing, in this view's coordinates.
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void FillPolygon(const BPolygon* polygon, pattern p = B_SOLID_HIGH);
    void FillPolygon(const BPoint* points, int32 count, pattern p = B_SOLID_HIGH);
    void StrokePolygon(const BPolygon* polygon, bool closed = true, pattern p = B_SOLID_HIGH);
    // From the pen to `end`; the pen moves to `end`.
    void StrokeLine(BPoint end, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    // The bitmap's top-left corner at the pen (which does not move), at `where`, or its `source`
    // rectangle onto `destination`. The Async forms are the same here: drawing is immediate.
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    void DrawBitmapAsync(const BBitmap* bitmap);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
    void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination);

    // Text, in the view's font and high colour, anti-aliased over what is there. The baseline
    // starts at the pen (or at `where`), and the pen moves on by the text's width.
    virtual void SetFont(const BFont* font, uint32 mask = 0xffffffff);
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void DrawString(const char* string);
    void DrawString(const char* string, BPoint where);
    void DrawString(const char* string, int32 length);
    void DrawString(const char* string, int32 length, BPoint where);

    // Starts dragging a copy of `message` (the caller keeps its own); `dragRect` is the dragged
    // area in this view's coordinates. When the mouse button is released over a window, the
    // copy is delivered, marked dropped at the release point, to the view there (which passes
    // what it does not handle to its window). replyTo receives replies to it.
    void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = NULL);

    // Narrows what this view draws to `rect` (in its coordinates) for the rest of the update
    // it is drawing in (or, outside an update, until the next one begins).
    void ClipToRect(BRect rect);

    // Asks the window to redraw (Draw is called later, in the window's thread).
    void Invalidate();
    void Invalidate(BRect rect);
    // Drawing is immediate; these hand what was drawn since the last call to the screen.
    void Flush() const;
    void Sync() const;

    // The position (in this view's coordinates) and buttons of the mouse message the window is
    // dispatching or dispatched last; (0, 0) and no buttons when there was none. With
    // checkMessageQueue, B_MOUSE_MOVED messages waiting in the queue ahead of any other mouse
    // message are taken out and give the newer state.
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

    uint32 Flags() const;
    virtual void SetFlags(uint32 flags);
    uint32 ResizingMode() const;
    virtual void SetResizingMode(uint32 mode);
    bool IsHidden() const;
    virtual void Hide();
    virtual void Show();
    bool IsFocus() const;

private:
    BView(const BView&) = delete;
    BView& operator=(const BView&) = delete;

    friend class BBitmap;
    friend class BWindow;
    friend struct platform::ViewAccess;

    void Init(BRect frame, uint32 resizingMode, uint32 flags);
    // The view at the top of this view's tree: a window's or bitmap's hidden root, or the
    // topmost view of a detached tree.
    const BView* Root() const;
    BBitmap* TargetBitmap() const;
    // This view's left-top in its window's or bitmap's pixels.
    BPoint OffsetInTarget() const;
    // Sets up a painter for this view; false when it cannot draw (no target, hidden, clipped
    // away).
    bool PreparePainter(platform::Painter* painter) const;
    // Tells the window which of its pixels changed.
    void NoteDrawn(const platform::PixelRect& area) const;
    void DrawBitmapRect(const BBitmap* bitmap, BRect source, BRect destination);
    void AttachTree(BWindow* window);
    void DetachTree(BWindow* window);
    void CallAllAttached();
    void CallAllDetached();
    void ParentResized(float dWidth, float dHeight);
    void FrameChanged(BRect oldFrame);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent;
    std::vector<BView*> fChildren;
    BWindow* fOwnerWindow; // set on a window's root only
    BBitmap* fOwnerBitmap; // set on a bitmap's root only
    bool fHidden;
    rgb_color fHighColor;
    rgb_color fLowColor;
    rgb_color fViewColor;
    drawing_mode fDrawingMode;
    BPoint fPenLocation;
    float fPenSize;
    BFont fFont;

    // Where the view last drew: its target's pixels, its visible part and offset there. Valid
    // while no view anywhere has since moved, resized, been shown or hidden, or changed trees,
    // and no target has been made anew (the generation of the platform::ViewAccess places).
    struct DrawingPlace {
        uint64 generation = 0;
        uint8* bits = NULL;
        int32 bytesPerRow = 0;
        int32 width = 0;
        int32 height = 0;
        int32 visibleLeft = 0;
        int32 visibleTop = 0;
        int32 visibleRight = -1;
        int32 visibleBottom = -1;
        BPoint offset;
        BWindow* window = NULL;
        const BBitmap* target = NULL; // whose pixels bits are
    };
    mutable DrawingPlace fPlace;
    // The last one-to-one copy of a bitmap into this view: while neither the bitmap nor the
    // view's pixels have been written since (their stamps), the same copy again changes nothing.
    struct LastCopy {
        const BBitmap* bitmap = NULL;
        uint64 bitmapStamp = 0;
        uint64 targetStamp = 0;
        uint64 placeGeneration = 0;
        BRect source;
        BRect destination;
        int32 clip[4] = {};
    };
    LastCopy fLastCopy;
    BRect fClipRect;       // ClipToRect's, in the view's coordinates
    bool fClipped = false; // whether fClipRect applies
};
