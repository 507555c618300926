/*
 * Turns a picture file into a B_RGB32 bitmap in stages, most of which can end the load with NULL.
 * The file is read whole into memory, the header's size is held against the limits, and only then
 * are the pixels decoded and copied with red and blue swapped. The decoder's pixel buffer belongs
 * to GetBitmap until it is freed, both on success and on the failures after decoding.
 */
#include <TranslationUtils.h>

#include <cstring>
#include <vector>

#include <Bitmap.h>
#include <File.h>
#include <TranslatorRoster.h>

#include "translation/ImageDecoder.h"

BTranslatorRoster* BTranslatorRoster::Default()
{
    static BTranslatorRoster roster;
    return &roster;
}

namespace {

// The whole file, or false when it cannot be read or exceeds the limit.
bool ReadWholeFile(const char* path, std::vector<uint8>* bytes)
{
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    off_t size = 0;
    if (file.GetSize(&size) != B_OK || size <= 0 || size > BTranslationUtils::kMaxFileSize)
        return false;
    bytes->resize(static_cast<size_t>(size));
    return file.ReadAt(0, bytes->data(), bytes->size()) == static_cast<ssize_t>(size);
}

} // namespace

BBitmap* BTranslationUtils::GetBitmap(const char* path, BTranslatorRoster* /*roster*/)
{
    if (path == NULL)
        return NULL;
    std::vector<uint8> bytes;
    if (!ReadWholeFile(path, &bytes))
        return NULL;

    // The header alone tells the size, before anything is decoded.
    int32 width = 0, height = 0;
    if (!platform::ImageHeader(bytes.data(), bytes.size(), &width, &height))
        return NULL;
    // Both limits count: 16384 by 16 is 262144 pixels and just passes, while 16384 by 17 keeps to
    // the side limit but has 278528 pixels and is refused.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<int64>(width) * height > kMaxPixels)
        return NULL;

    int32 decodedWidth = 0, decodedHeight = 0;
    uint8* rgba =
        platform::DecodeImagePixels(bytes.data(), bytes.size(), &decodedWidth, &decodedHeight);
    if (rgba == NULL)
        return NULL;
    // The checks above hold for what was decoded only if it is what the header said.
    if (decodedWidth != width || decodedHeight != height) {
        platform::FreeDecodedPixels(rgba);
        return NULL;
    }

    // BRect includes both edges, so 0 to width - 1 spans width pixels.
    BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
    if (bitmap->InitCheck() != B_OK) {
        delete bitmap;
        platform::FreeDecodedPixels(rgba);
        return NULL;
    }
    uint8* row = static_cast<uint8*>(bitmap->Bits());
    const uint8* from = rgba;
    // The decoded pixels are packed, so `from` simply runs on, while the bitmap's rows are stepped
    // by BytesPerRow, which may exceed width * 4.
    for (int y = 0; y < height; y++, row += bitmap->BytesPerRow()) {
        for (int x = 0; x < width; x++, from += 4) {
            row[x * 4 + 0] = from[2];
            row[x * 4 + 1] = from[1];
            row[x * 4 + 2] = from[0];
            row[x * 4 + 3] = from[3];
        }
    }
    platform::FreeDecodedPixels(rgba);
    return bitmap;
}
