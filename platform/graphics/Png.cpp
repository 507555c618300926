/*
 * Converts between 32-bit B, G, R, A surfaces and image files or in-memory PNG data, with stb
 * doing the coding. Both surface writers drop alpha and pack the pixels into unpadded R, G, B rows
 * first; WritePng hands those to a host file, while EncodePng enlarges them and passes them to
 * EncodeRgbPng. ReadImage goes the other way and keeps alpha.
 */
#include "graphics/Png.h"

#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

namespace platform {

status_t WritePng(const Surface& surface, const char* hostPath)
{
    if (hostPath == NULL || surface.bits == NULL || surface.width <= 0 || surface.height <= 0 ||
        surface.bytesPerRow < surface.width * 4)
        return B_BAD_VALUE;
    std::vector<uint8> rgb(static_cast<size_t>(surface.width) * surface.height * 3);
    uint8* out = rgb.data();
    for (int32 y = 0; y < surface.height; y++) {
        // Restarting from bytesPerRow on each row skips any padding, which the packed output
        // lacks.
        const uint8* in = surface.bits + static_cast<size_t>(y) * surface.bytesPerRow;
        for (int32 x = 0; x < surface.width; x++, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    const int ok =
        stbi_write_png(hostPath, surface.width, surface.height, 3, rgb.data(), surface.width * 3);
    return ok ? B_OK : B_IO_ERROR;
}

status_t EncodeRgbPng(const uint8* rgb, int32 width, int32 height, std::vector<uint8>* png)
{
    if (png == NULL || rgb == NULL || width <= 0 || height <= 0)
        return B_BAD_VALUE;
    png->clear();
    const int ok = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8>*>(context);
            const uint8* from = static_cast<const uint8*>(data);
            // Appending keeps the output whole however many pieces the encoder delivers, hence the
            // clear beforehand.
            bytes->insert(bytes->end(), from, from + size);
        },
        png, width, height, 3, rgb, width * 3);
    return ok ? B_OK : B_NO_MEMORY;
}

status_t EncodePng(const Surface& surface, BRect area, int32 scale, std::vector<uint8>* png)
{
    // Edges are inclusive: on a surface 71 wide, right = 70 passes and 71 is refused.
    if (png == NULL || surface.bits == NULL || scale < 1 || !area.IsValid() || area.left < 0 ||
        area.top < 0 || area.right >= surface.width || area.bottom >= surface.height)
        return B_BAD_VALUE;

    // Each row widened once, then repeated: the picture is built row by row, not pixel by
    // pixel, which keeps the largest snapshot quick.
    const int32 width = area.IntegerWidth() + 1;
    const int32 height = area.IntegerHeight() + 1;
    // For left 0, right 70 and scale 2, width is 71 and a row takes 71 * 2 * 3 = 426 bytes.
    const size_t outRow = static_cast<size_t>(width) * scale * 3;
    std::vector<uint8> rgb(outRow * height * scale);
    for (int32 y = 0; y < height; y++) {
        const uint8* in = surface.bits + (static_cast<size_t>(area.top) + y) * surface.bytesPerRow +
                          static_cast<size_t>(area.left) * 4;
        uint8* row = rgb.data() + outRow * y * scale;
        uint8* out = row;
        for (int32 x = 0; x < width; x++, in += 4) {
            for (int32 copy = 0; copy < scale; copy++, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        // Starts at 1 because copy 0 is the row just built; at scale 1 nothing is repeated.
        for (int32 copy = 1; copy < scale; copy++)
            std::memcpy(row + outRow * copy, row, outRow);
    }
    return EncodeRgbPng(rgb.data(), width * scale, height * scale, png);
}

// On failure `image` is left untouched.
status_t ReadImage(const char* hostPath, DecodedImage* image)
{
    if (hostPath == NULL || image == NULL)
        return B_BAD_VALUE;
    int width = 0, height = 0, channels = 0;
    // The final 4 forces four channels whatever the file holds, so the size computed below fits.
    stbi_uc* rgba = stbi_load(hostPath, &width, &height, &channels, 4);
    if (rgba == NULL)
        return B_BAD_DATA;
    image->width = width;
    image->height = height;
    image->pixels.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    stbi_image_free(rgba);
    // stb delivers R, G, B, A; swapping bytes 0 and 2 gives the surfaces' order.
    for (size_t i = 0; i < image->pixels.size(); i += 4)
        std::swap(image->pixels[i], image->pixels[i + 2]);
    return B_OK;
}

} // namespace platform
