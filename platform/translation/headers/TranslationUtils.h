// Loading pictures into bitmaps.
#pragma once

#include <SupportDefs.h>

class BBitmap;
class BPositionIO;
class BTranslatorRoster;
struct entry_ref;

class BTranslationUtils {
public:
    // Decodes the image file at `path` ("/boot/..." on the boot volume) into a new B_RGB32
    // bitmap (bytes blue, green, red, alpha; the image's own alpha kept, 255 where it has none).
    // The format is told by the file's content, not its name. NULL when the file is missing,
    // unreadable, not an image, corrupt, or larger than kMaxPixels: the size is checked before
    // any pixel memory is allocated. The caller owns the bitmap.
    static BBitmap* GetBitmap(const char* path, BTranslatorRoster* roster = NULL);
    // The API's other sources (resources, references, streams), which this platform does not
    // provide; declared so that overload resolution stays the API's.
    static BBitmap* GetBitmap(uint32 type, int32 id, BTranslatorRoster* roster = NULL) = delete;
    static BBitmap* GetBitmap(uint32 type, const char* name,
                              BTranslatorRoster* roster = NULL) = delete;
    static BBitmap* GetBitmap(const entry_ref* ref, BTranslatorRoster* roster = NULL) = delete;
    static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = NULL) = delete;

    // Limits for images: bytes of the file and pixels of the picture. A few dozen bytes of a
    // run-length coded file can claim the largest picture, so the pixel limit bounds both the
    // decoder's buffers (eight bytes a pixel for 16-bit RGBA) and the time it takes: 512 by 512
    // pixels is far more than any skin (or icon) needs.
    static constexpr int64 kMaxFileSize = 64LL * 1024 * 1024;
    static constexpr int64 kMaxPixels = 256LL * 1024;
    static constexpr int32 kMaxSide = 16384;

private:
    BTranslationUtils() = delete;
};
