// The colour-key pass of skin pictures: ChurnBitmap, a free function beside LumitickReplicant's
// skin members (Skin.cpp).
#pragma once

#include <cstddef>

#include <SupportDefs.h>

// Makes every magenta pixel (blue 255, green 0, red 255) of the first 160 pixels of a B_RGB32
// picture transparent; nothing else changes, and nothing beyond `length` bytes is touched.
void ChurnBitmap(uint8* bits, size_t length);
