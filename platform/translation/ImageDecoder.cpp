#include "translation/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Every allocation of the decoder goes through here: one that a crafted header would blow up
// fails the decode instead of the process. Zeroed, because a file whose scans stop short leaves
// parts of the decoder's planes unwritten, and those would show old heap contents as pixels.
void* BoundedMalloc(size_t size)
{
    return size <= platform::kMaxDecoderAllocation ? calloc(1, size) : NULL;
}

void* BoundedRealloc(void* block, size_t size)
{
    return size <= platform::kMaxDecoderAllocation ? realloc(block, size) : NULL;
}

// The decoder takes a JPEG Huffman table's code counts as they come and writes that many symbol
// sizes into a table of 257: counts adding up to more than 256 would overrun it. Walks the
// markers (between the scans too, where progressive files define more tables) and refuses such
// a table first. True for anything that is no JPEG.
bool HuffmanTablesFit(const uint8* bytes, size_t size)
{
    // The start of image, after as many fill bytes as there are, as the decoder reads it.
    size_t at = 0;
    if (size == 0 || bytes[0] != 0xff)
        return true;
    while (at < size && bytes[at] == 0xff)
        at++;
    if (at == size || bytes[at] != 0xd8)
        return true;
    at++;
    while (at + 1 < size) {
        if (bytes[at] != 0xff) {
            at++; // entropy-coded data
            continue;
        }
        const uint8 marker = bytes[at + 1];
        // Stuffed bytes, fill bytes and markers without a length.
        if (marker == 0x00 || marker == 0xff || marker == 0x01 || marker == 0xd8 ||
            (marker >= 0xd0 && marker <= 0xd7)) {
            at += marker == 0xff ? 1 : 2;
            continue;
        }
        if (marker == 0xd9)
            return true;
        if (at + 4 > size)
            return true;
        const size_t length = (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        const size_t end = std::min(size, at + 2 + length);
        if (marker == 0xc4) {
            // The decoder reads a table that starts inside the segment even where it runs on
            // past its end (and reads zeros past the end of the file).
            size_t table = at + 4;
            while (table < end) {
                size_t symbols = 0;
                for (size_t i = 1; i <= 16 && table + i < size; i++)
                    symbols += bytes[table + i];
                if (symbols > 256)
                    return false;
                table += 17 + symbols;
            }
        }
        at = std::max(end, at + 4);
    }
    return true;
}

} // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC BoundedMalloc
#define STBI_REALLOC BoundedRealloc
#define STBI_FREE free
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace platform {

bool ImageHeader(const uint8* bytes, size_t size, int32* width, int32* height)
{
    if (bytes == NULL || size == 0 || size > INT_MAX || !HuffmanTablesFit(bytes, size))
        return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels))
        return false;
    *width = w;
    *height = h;
    return true;
}

namespace {

// Whether the decoder takes these bytes for a TGA: it tries the other formats first.
bool DecodedAsTga(const uint8* bytes, size_t size)
{
    stbi__context context;
    auto passes = [&](int (*test)(stbi__context*)) {
        stbi__start_mem(&context, bytes, static_cast<int>(size));
        return test(&context) != 0;
    };
    return !passes(stbi__jpeg_test) && !passes(stbi__png_test) && !passes(stbi__bmp_test) &&
           !passes(stbi__gif_test) && passes(stbi__tga_test);
}

// A TGA says in bit 4 of its descriptor byte that its rows run from the right; the decoder
// heeds only bit 5 (rows from the top), so such a picture would come out mirrored.
void MirrorRows(stbi_uc* pixels, int width, int height)
{
    for (int y = 0; y < height; y++) {
        uint32* row = reinterpret_cast<uint32*>(pixels) + static_cast<size_t>(y) * width;
        std::reverse(row, row + width);
    }
}

constexpr size_t kTgaDescriptor = 17;
constexpr uint8 kTgaFromTheRight = 0x10;

} // namespace

uint8* DecodeImagePixels(const uint8* bytes, size_t size, int32* width, int32* height)
{
    if (bytes == NULL || size == 0 || size > INT_MAX || !HuffmanTablesFit(bytes, size))
        return NULL;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    if (pixels == NULL)
        return NULL;
    if (size > kTgaDescriptor && (bytes[kTgaDescriptor] & kTgaFromTheRight) != 0 &&
        DecodedAsTga(bytes, size))
        MirrorRows(pixels, w, h);
    *width = w;
    *height = h;
    return pixels;
}

void FreeDecodedPixels(uint8* pixels)
{
    stbi_image_free(pixels);
}

} // namespace platform
