// An image in memory: 32-bit pixels that can be drawn with DrawBitmap and, when it accepts views,
// drawn into by views attached to it.
#pragma once

#include <atomic>

#include <GraphicsDefs.h>
#include <Locker.h>
#include <Rect.h>

class BView;
namespace platform {
struct BitmapAccess;
}

class BBitmap {
public:
    // Supports B_RGB32 and B_RGBA32 (4 bytes per pixel: B, G, R, A; BytesPerRow = width * 4).
    // Another colour space, an invalid rectangle or a side above 16384 pixels gives an
    // InitCheck error (B_BAD_VALUE) and no pixels. Pixels start zeroed.
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    // Deletes the child views.
    virtual ~BBitmap();

    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    status_t InitCheck() const;
    bool IsValid() const;

    BRect Bounds() const;
    // The first pixel byte (NULL when not valid); rows follow each other BytesPerRow apart.
    void* Bits() const;
    int32 BitsLength() const;
    int32 BytesPerRow() const;
    color_space ColorSpace() const;

    // A recursive lock for drawing with the child views; only bitmaps that accept views have
    // one (Lock is false otherwise).
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Child views draw into the pixels, their frames relative to the bitmap's top-left corner.
    // They get no window hooks. The bitmap owns them.
    virtual void AddChild(BView* view);
    virtual bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

private:
    friend class BView;
    friend struct platform::BitmapAccess;

    BRect fBounds;
    color_space fSpace;
    status_t fInitStatus;
    int32 fBytesPerRow;
    uint8* fBits;
    bool fAcceptsViews;
    BLocker fLock;
    BView* fRoot; // holds the child views; NULL unless views are accepted
    // Taken afresh, from one count for all bitmaps, whenever the pixels may have been written:
    // drawn into, or handed out by Bits().
    mutable std::atomic<uint64> fStamp;
};
