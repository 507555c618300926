// PNG files of surfaces: snapshots for tests and the headless desktop.
#pragma once

#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

#include "graphics/Painter.h"

namespace platform {

// Writes the pixels as an opaque RGB PNG at a host path. B_BAD_VALUE for no pixels or no path,
// B_IO_ERROR when the file cannot be written.
status_t WritePng(const Surface& surface, const char* hostPath);
// A PNG into memory instead of a file, from rows of R, G, B bytes without padding.
status_t EncodeRgbPng(const uint8* rgb, int32 width, int32 height, std::vector<uint8>* png);
// `area` of the pixels (inside them, edges included) as an opaque RGB PNG in memory, each pixel
// drawn `scale` times as large. B_BAD_VALUE for an area that is not inside or a scale below 1.
status_t EncodePng(const Surface& surface, BRect area, int32 scale, std::vector<uint8>* png);

// A decoded image: rows of B, G, R, A bytes without padding.
struct DecodedImage {
    int32 width = 0;
    int32 height = 0;
    std::vector<uint8> pixels;
};

// Reads any image stb_image knows (PNG, BMP, GIF, JPEG, TGA, PNM) from a host path.
// B_BAD_VALUE for no path, B_BAD_DATA when the file is missing or not an image.
status_t ReadImage(const char* hostPath, DecodedImage* image);

} // namespace platform
