// The one image decoder of the translation kit, built into the platform rather than taken from a
// shared library: it runs under the same sanitizers as the rest, knows only the formats pictures
// come in (PNG, BMP, GIF, JPEG, TGA) and never allocates more than kMaxDecoderAllocation at once.
#pragma once

#include <cstddef>

#include <SupportDefs.h>

namespace platform {

inline constexpr size_t kMaxDecoderAllocation = 32 * 1024 * 1024;

// The picture's size as its header tells it; false when the bytes are no image it knows.
bool ImageHeader(const uint8* bytes, size_t size, int32* width, int32* height);

// The pixels as rows of R, G, B, A bytes without padding, to be freed with FreeDecodedPixels;
// NULL when the image is corrupt or would need more memory than allowed.
uint8* DecodeImagePixels(const uint8* bytes, size_t size, int32* width, int32* height);
void FreeDecodedPixels(uint8* pixels);

} // namespace platform
