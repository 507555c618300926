/*
 * Turns PNG files and X window dumps into the same in-memory rows of pixels, so that the two can
 * be compared or written out as PNG. Both readers return a picture of zero width and height when
 * they reject their input, and callers test for that instead of an error code. The writer and the
 * comparison take an area whose negative sizes are resolved against the picture first and whose
 * bounds are checked before a pixel is read, because the pixel accessor does no checking. The two
 * stb define lines place that library's function bodies in this translation unit, so no other one
 * linked with it may define them too.
 */
#include "Pictures.h"

#include <cstdio>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace e2e {

namespace {

// `field` counts 4-byte words, so field 5 is read from bytes 20 to 23. The caller must have
// checked that the data reaches that far. Reading through unsigned char keeps bytes of 0x80 and
// above from turning negative before the shift.
uint32_t BigEndian(const std::string& data, size_t field)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + field * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

Picture LoadPng(const std::string& path)
{
    Picture picture;
    int channels = 0;
    // The last argument makes stb deliver 3 bytes a pixel whatever the file holds, so the loop can
    // step by 3; `channels` receives the file's own count.
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels == nullptr)
        return Picture{};
    for (int i = 0; i < picture.width * picture.height; i++)
        picture.rgb.push_back((uint32_t(pixels[i * 3]) << 16) | (pixels[i * 3 + 1] << 8) |
                              pixels[i * 3 + 2]);
    stbi_image_free(pixels);
    return picture;
}

// A header of big-endian fields, a colour map, then the rows, 3 or 4 bytes a pixel (xwd packs to
// 3 when windows of other depths are mapped) in the byte order the header says.
Picture ParseXwd(const std::string& data)
{
    Picture picture;
    if (data.size() < 100)
        return picture;
    const uint32_t headerSize = BigEndian(data, 0);
    const uint32_t width = BigEndian(data, 4), height = BigEndian(data, 5);
    const uint32_t byteOrder = BigEndian(data, 7);
    const uint32_t bytesPerPixel = BigEndian(data, 11) / 8, bytesPerLine = BigEndian(data, 12);
    const uint32_t colours = BigEndian(data, 19);
    // A colour map entry takes 12 bytes: with a 100-byte header and 256 colours the rows start at
    // byte 3172.
    const size_t start = headerSize + size_t(colours) * 12;
    // A line may be longer than its pixels because of padding, but not shorter. The sizes are set
    // after this test, so a rejected dump stays empty.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < width * bytesPerPixel ||
        data.size() < start + size_t(bytesPerLine) * height)
        return picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.reserve(size_t(width) * height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start +
                            size_t(y) * bytesPerLine + x * bytesPerPixel;
            // With the most significant byte first, the unused byte of a 4-byte pixel leads and is
            // skipped; otherwise it trails and blue comes first.
            const unsigned char* rgb = byteOrder == 0 ? p : p + bytesPerPixel - 3;
            picture.rgb.push_back(byteOrder == 0
                                      ? (uint32_t(rgb[2]) << 16) | (rgb[1] << 8) | rgb[0]
                                      : (uint32_t(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2]);
        }
    }
    return picture;
}

bool WritePng(const std::string& path, const Picture& picture, Area area)
{
    if (area.width < 0)
        area.width = picture.width - area.left;
    if (area.height < 0)
        area.height = picture.height - area.top;
    if (area.width <= 0 || area.height <= 0 || area.left < 0 || area.top < 0 ||
        area.left + area.width > picture.width || area.top + area.height > picture.height)
        return false;
    std::vector<unsigned char> rgb;
    rgb.reserve(size_t(area.width) * area.height * 3);
    for (int y = area.top; y < area.top + area.height; y++) {
        for (int x = area.left; x < area.left + area.width; x++) {
            const uint32_t pixel = picture.At(x, y);
            rgb.push_back(static_cast<unsigned char>(pixel >> 16));
            rgb.push_back(static_cast<unsigned char>(pixel >> 8));
            rgb.push_back(static_cast<unsigned char>(pixel));
        }
    }
    return stbi_write_png(path.c_str(), area.width, area.height, 3, rgb.data(), area.width * 3) !=
           0;
}

std::string FirstDifference(const Picture& x, int left, int top, int scale, const Picture& snap,
                            Area area)
{
    if (area.width < 0)
        area.width = snap.width - area.left;
    if (area.height < 0)
        area.height = snap.height - area.top;
    if (snap.width == 0 || area.left < 0 || area.top < 0 || area.left + area.width > snap.width ||
        area.top + area.height > snap.height)
        return "the area is not wholly in the snapshot (" + std::to_string(snap.width) + " x " +
               std::to_string(snap.height) + ")";
    // These edges are exclusive: left 10, area left 5, width 20 and scale 2 need an X picture at
    // least 60 wide.
    if (left + (area.left + area.width) * scale > x.width ||
        top + (area.top + area.height) * scale > x.height)
        return "the area (" + std::to_string(area.width) + " x " + std::to_string(area.height) +
               " at " + std::to_string(left + area.left * scale) + ", " +
               std::to_string(top + area.top * scale) + ") is not wholly on the X screen (" +
               std::to_string(x.width) + " x " + std::to_string(x.height) + ")";
    // Walks X pixels row by row, so the topmost, then leftmost, difference is reported. Division
    // maps each block back to its snapshot pixel: at scale 2, columns 10 and 11 both compare with
    // column 5.
    for (int y = area.top * scale; y < (area.top + area.height) * scale; y++) {
        for (int xx = area.left * scale; xx < (area.left + area.width) * scale; xx++) {
            if (x.At(left + xx, top + y) != snap.At(xx / scale, y / scale)) {
                char text[96];
                snprintf(text, sizeof text, "at %d,%d: X %06x, snapshot %06x", xx / scale,
                         y / scale, x.At(left + xx, top + y), snap.At(xx / scale, y / scale));
                return text;
            }
        }
    }
    return "";
}

} // namespace e2e
