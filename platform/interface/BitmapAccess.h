// The platform's view into bitmaps: their pixels without counting as a write, and the stamp that
// says whether they were written since a moment.
#pragma once

#include <Bitmap.h>

#include "graphics/Painter.h"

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
    // The pixels as the rasteriser and the screen see them, for reading (no write noted);
    // empty for a bitmap that is not valid.
    static Surface ReadSurface(const BBitmap& bitmap);
    // The same for writing: handed out as by Bits(), which notes a write.
    static Surface SurfaceOf(BBitmap& bitmap);
};

// Writes the bitmap as an opaque RGB PNG at a host path (WritePng of its surface); B_BAD_VALUE
// for a bitmap that is not valid.
status_t WritePng(const BBitmap& bitmap, const char* hostPath);

} // namespace platform
