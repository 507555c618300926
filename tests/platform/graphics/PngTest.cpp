// PNG pictures of pixels: the part asked for, each pixel as large as asked, and nothing outside.
#include "graphics/Png.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A 3 by 2 surface (B, G, R, A bytes, rows padded to 16 bytes) whose pixel (x, y) has red
// 10 * x, green 10 * y and blue 7.
struct SmallSurface {
    // Each row holds 12 bytes of pixels and 4 of padding; the padding keeps 0xee, which no pixel
    // channel uses, so reading across a row's end shows.
    std::vector<uint8> bits = std::vector<uint8>(16 * 2, 0xee);
    SmallSurface()
    {
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 3; x++) {
                uint8* pixel = &bits[y * 16 + x * 4];
                pixel[0] = 7;
                pixel[1] = static_cast<uint8>(10 * y);
                pixel[2] = static_cast<uint8>(10 * x);
                pixel[3] = 255;
            }
        }
    }
    // Points into `bits`, so the SmallSurface must outlive what is returned.
    platform::Surface Surface() { return {bits.data(), 16, 3, 2}; }
};

// Goes through a temporary file because ReadImage takes a path; the file is removed once it has
// been read.
platform::DecodedImage Decode(const std::vector<uint8>& png)
{
    char path[] = "/tmp/lumitick-png-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    close(fd);
    platform::DecodedImage image;
    EXPECT_EQ(platform::ReadImage(path, &image), B_OK);
    unlink(path);
    return image;
}

TEST(Png, AnAreaIsEncodedEachPixelScaleTimes)
{
    SmallSurface small;
    std::vector<uint8> png;
    // BRect edges are inclusive: columns 1 to 2 and rows 0 to 1 make 2 by 2 pixels, so 6 by 6 at
    // scale 3.
    ASSERT_EQ(platform::EncodePng(small.Surface(), BRect(1, 0, 2, 1), 3, &png), B_OK);
    const platform::DecodedImage image = Decode(png);
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 6);
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 6; x++) {
            const uint8* pixel = &image.pixels[(y * 6 + x) * 4];
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            EXPECT_EQ(pixel[0], 7);
            EXPECT_EQ(pixel[1], 10 * (y / 3));
            // At x = 4, 4 / 3 is 1, which is source column 2 with red 20.
            EXPECT_EQ(pixel[2], 10 * (1 + x / 3));
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

TEST(Png, AreasOutsideAndScalesBelowOneAreRefused)
{
    SmallSurface small;
    // The last column is 2 and the last row 1, so a right edge of 3 or a bottom of 2 is already
    // outside.
    const struct {
        BRect area;
        int32 scale;
    } cases[] = {{BRect(0, 0, 3, 1), 1}, {BRect(0, 0, 2, 2), 1}, {BRect(-1, 0, 1, 1), 1},
                 {BRect(2, 0, 1, 1), 1}, {BRect(0, 0, 2, 1), 0}, {BRect(0, 0, 2, 1), -2}};
    for (const auto& c : cases) {
        std::vector<uint8> png = {1, 2, 3};
        EXPECT_EQ(platform::EncodePng(small.Surface(), c.area, c.scale, &png), B_BAD_VALUE)
            << c.area.left << "," << c.area.top << "," << c.area.right << "," << c.area.bottom
            << " x" << c.scale;
    }
    std::vector<uint8> png;
    // The whole surface, refused above at scales 0 and -2, is accepted at 1.
    EXPECT_EQ(platform::EncodePng(small.Surface(), BRect(0, 0, 2, 1), 1, &png), B_OK);
}

} // namespace
