// A skin picture holding any bytes, decoded as the clock loads its skins: from a file in the boot
// volume. What comes back is a picture within the limits, of the size its header tells, and its
// pixels are the decoder's own.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <Bitmap.h>
#include <TranslationUtils.h>

#include "FuzzBootVolume.h"
#include "translation/ImageDecoder.h"

namespace {

std::string gHostPath;
constexpr char kBootPath[] = "/boot/home/config/settings/skin";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gHostPath = fuzz::MakeBootVolume("skin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(gHostPath, data, size);
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(kBootPath));
    int32 width = 0, height = 0;
    const bool isImage = platform::ImageHeader(data, size, &width, &height);
    if (bitmap == nullptr)
        return 0;
    if (!isImage || width < 1 || height < 1 || width > BTranslationUtils::kMaxSide ||
        height > BTranslationUtils::kMaxSide ||
        static_cast<int64>(width) * height > BTranslationUtils::kMaxPixels)
        abort();
    const BRect bounds = bitmap->Bounds();
    if (bounds.IntegerWidth() + 1 != width || bounds.IntegerHeight() + 1 != height ||
        bitmap->ColorSpace() != B_RGB32)
        abort();

    // The same bytes decoded again give the same pixels, in B, G, R, A order. Every row of a
    // small picture; of a large one (a few bytes can claim the largest) every eighth, so
    // that one input stays well inside the time limit.
    int32 w = 0, h = 0;
    uint8* rgba = platform::DecodeImagePixels(data, size, &w, &h);
    if (rgba == nullptr || w != width || h != height)
        abort();
    const int32 step = static_cast<int64>(width) * height > 64 * 1024 ? 8 : 1;
    for (int32 y = 0; y < height; y += step) {
        const uint8* row = static_cast<const uint8*>(bitmap->Bits()) +
                           static_cast<size_t>(y) * bitmap->BytesPerRow();
        for (int32 x = 0; x < width; x++) {
            const uint8* from = rgba + (static_cast<size_t>(y) * width + x) * 4;
            const uint8* to = row + x * 4;
            if (to[0] != from[2] || to[1] != from[1] || to[2] != from[0] || to[3] != from[3])
                abort();
        }
    }
    platform::FreeDecodedPixels(rgba);
    return 0;
}
