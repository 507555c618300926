/*
 * Holds a block of 32-bit pixels and, for bitmaps that accept views, a root view whose children
 * can draw into it. The constructor either sets up everything or leaves an error in fInitStatus
 * with no pixels and no root view, and the other methods test for those instead of failing. Each
 * bitmap also carries a stamp that is renewed whenever its pixels are handed out for writing, so
 * that holders of a copy can tell whether it is out of date.
 */
#include <Bitmap.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <View.h>

#include "graphics/Png.h"
#include "interface/BitmapAccess.h"
#include "interface/ViewAccess.h"
#include "support/HotPath.h"

namespace {

// Larger sides are refused before anything is allocated.
constexpr float kMaxSide = 16384;

// Stamps for every bitmap come from one count, so that a bitmap made where another lay never
// takes up its stamp.
std::atomic<uint64> sStamps{0};

// Numbers start at 1, so 0 is never a bitmap's stamp. Relaxed order is enough here because only
// uniqueness matters; the ordering against readers comes from the release store in NoteWritten().
uint64 NewStamp()
{
    return sStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool /*needsContiguous*/)
    : fBounds(bounds), fSpace(space), fInitStatus(B_NO_INIT), fBytesPerRow(0), fBits(NULL),
      fAcceptsViews(acceptsViews), fLock("bitmap"), fRoot(NULL), fStamp(NewStamp())
{
    const bool finite = std::isfinite(bounds.left) && std::isfinite(bounds.top) &&
                        std::isfinite(bounds.right) && std::isfinite(bounds.bottom);
    // The limit also keeps byte counts within int32: 16384 * 4 * 16384 is 1,073,741,824. Sides
    // that are not finite are refused because they cannot be turned into a pixel count.
    if (!finite || !bounds.IsValid() || bounds.Width() + 1 > kMaxSide ||
        bounds.Height() + 1 > kMaxSide || (space != B_RGB32 && space != B_RGBA32)) {
        fInitStatus = B_BAD_VALUE;
        return;
    }
    // Bounds include their last pixel, so (0, 0, 9, 4) gives 10 by 5 pixels, 40 bytes a row and
    // 200 in all, zeroed by calloc.
    const int32 width = bounds.IntegerWidth() + 1, height = bounds.IntegerHeight() + 1;
    fBytesPerRow = width * 4;
    fBits = static_cast<uint8*>(std::calloc(static_cast<size_t>(fBytesPerRow) * height, 1));
    if (fBits == NULL) {
        fBytesPerRow = 0;
        fInitStatus = B_NO_MEMORY;
        return;
    }
    fInitStatus = B_OK;
    if (acceptsViews) {
        // The root view starts at (0, 0) even when the bounds do not.
        fRoot = new BView(BRect(0, 0, width - 1, height - 1), NULL, B_FOLLOW_ALL, 0);
        fRoot->fOwnerBitmap = this;
        platform::ViewAccess::PlacesChanged();
    }
}

// Views still attached are deleted with the bitmap, before the pixels they draw into. A caller
// that wants to keep one must take it out with RemoveChild() first.
BBitmap::~BBitmap()
{
    if (fRoot != NULL) {
        while (BView* child = fRoot->ChildAt(0)) {
            fRoot->RemoveChild(child);
            delete child;
        }
        delete fRoot;
    }
    std::free(fBits);
}

status_t BBitmap::InitCheck() const
{
    return fInitStatus;
}

PLATFORM_HOT bool BBitmap::IsValid() const
{
    return fInitStatus == B_OK;
}

PLATFORM_HOT BRect BBitmap::Bounds() const
{
    return fBounds;
}

PLATFORM_HOT void* BBitmap::Bits() const
{
    // Whoever asks may write.
    platform::BitmapAccess::NoteWritten(*this);
    return fBits;
}

PLATFORM_HOT void platform::BitmapAccess::NoteWritten(const BBitmap& bitmap)
{
    bitmap.fStamp.store(NewStamp(), std::memory_order_release);
}

// Goes to fBits directly, since Bits() would renew the stamp and make a mere reader look like a
// writer.
PLATFORM_HOT platform::Surface platform::BitmapAccess::ReadSurface(const BBitmap& bitmap)
{
    if (!bitmap.IsValid())
        return Surface{};
    const BRect bounds = bitmap.Bounds();
    return Surface{bitmap.fBits, bitmap.BytesPerRow(), bounds.IntegerWidth() + 1,
                   bounds.IntegerHeight() + 1};
}

platform::Surface platform::BitmapAccess::SurfaceOf(BBitmap& bitmap)
{
    NoteWritten(bitmap);
    return ReadSurface(bitmap);
}

status_t platform::WritePng(const BBitmap& bitmap, const char* hostPath)
{
    if (bitmap.InitCheck() != B_OK)
        return B_BAD_VALUE;
    return WritePng(BitmapAccess::ReadSurface(bitmap), hostPath);
}

PLATFORM_HOT int32 BBitmap::BitsLength() const
{
    return fBits == NULL ? 0 : fBytesPerRow * (fBounds.IntegerHeight() + 1);
}

PLATFORM_HOT int32 BBitmap::BytesPerRow() const
{
    return fBytesPerRow;
}

color_space BBitmap::ColorSpace() const
{
    return fSpace;
}

// Fails for a bitmap without a root view, which has nothing to lock; Unlock() does nothing there.
// Call Unlock() only after this returned true.
PLATFORM_HOT bool BBitmap::Lock()
{
    return fRoot != NULL && fLock.Lock();
}

PLATFORM_HOT void BBitmap::Unlock()
{
    if (fRoot != NULL)
        fLock.Unlock();
}

bool BBitmap::IsLocked() const
{
    return fRoot != NULL && fLock.IsLocked();
}

// Without a root view the call does nothing, and the view stays with the caller.
void BBitmap::AddChild(BView* view)
{
    if (fRoot != NULL)
        fRoot->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
    return fRoot != NULL && fRoot->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
    return fRoot == NULL ? 0 : fRoot->CountChildren();
}

BView* BBitmap::ChildAt(int32 index) const
{
    return fRoot == NULL ? NULL : fRoot->ChildAt(index);
}

BView* BBitmap::FindView(const char* name) const
{
    return fRoot == NULL ? NULL : fRoot->FindView(name);
}
