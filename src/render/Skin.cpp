// Bitmap skins, members of LumitickReplicant (declared in replicant/LumitickReplicant.h) and the
// free function ChurnBitmap: twelve pictures that replace the polygon figures, with a magenta
// colour key.
#include "replicant/LumitickReplicant.h"

#include <Bitmap.h>
#include <String.h>
#include <TranslationUtils.h>

#include "render/Skin.h"

namespace {

constexpr size_t kKeyedBytes = 640; // 160 pixels: one 10 by 16 glyph

} // namespace

void ChurnBitmap(uint8* bits, size_t length)
{
    const size_t end = length < kKeyedBytes ? length : kKeyedBytes;
    for (size_t i = 0; i + 4 <= end; i += 4) {
        // B_RGB32 stores blue, green, red, alpha.
        if (bits[i] == 255 && bits[i + 1] == 0 && bits[i + 2] == 255)
            bits[i + 3] = 0;
    }
}

void LumitickReplicant::LoadSkin()
{
    static const char* const kFiles[12] = {"0", "1", "2", "3", "4",       "5",
                                           "6", "7", "8", "9", "TimeSep", "DateSep"};
    skinned = false;
    for (int slot = 0; slot < 12; slot++) {
        BString path(kSkinFolder);
        path << kFiles[slot];
        skinBitmaps[slot] = BTranslationUtils::GetBitmap(path.String(), NULL);
        // An incomplete skin means polygon mode; the rest is not tried, and what loaded goes.
        if (skinBitmaps[slot] == NULL) {
            for (int loaded = 0; loaded < slot; loaded++) {
                delete skinBitmaps[loaded];
                skinBitmaps[loaded] = NULL;
            }
            return;
        }
    }
    skinned = true;
}

void LumitickReplicant::ProcessBitmaps()
{
    for (BBitmap* bitmap : skinBitmaps)
        ChurnBitmap(static_cast<uint8*>(bitmap->Bits()), bitmap->BitsLength());
}

void LumitickReplicant::DrawSkinnedDigit(int index)
{
    int slot = 0;
    if (index >= 0 && index <= 9)
        slot = index;
    else if (index == -1)
        slot = 10; // "TimeSep"
    else if (index == -2)
        slot = 11; // "DateSep"
    offscreenView->DrawBitmap(skinBitmaps[slot]);
}
