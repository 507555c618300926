// The platform's view into bitmaps: their pixels without counting as a write, and the stamp that
// says whether they were written since a moment.
#pragma once

#include <Bitmap.h>

namespace platform {

struct BitmapAccess {
    // The pixels for reading (or for writing that the caller notes with NoteWritten).
    static uint8* Pixels(const BBitmap& bitmap) { return bitmap.fBits; }
    // Changes whenever the pixels may have been written; never the same for two bitmaps.
    static uint64 Stamp(const BBitmap& bitmap)
    {
        return bitmap.fStamp.load(std::memory_order_acquire);
    }
    static void NoteWritten(const BBitmap& bitmap);
};

} // namespace platform
