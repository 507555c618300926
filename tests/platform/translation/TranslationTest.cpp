// Decoding image files into bitmaps: by content, with alpha, and safely.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include <Bitmap.h>
#include <TranslationUtils.h>

#include "storage/BootVolume.h"

namespace {

// Gives each test its own boot volume. Files are written through the host path from Host() and
// decoded through the path from Boot(), which names the same file.
class Translation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/lumitick-translation-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(platform::SetBootVolumeRoot(root.c_str()), B_OK);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The fixture does not create the home folder itself; it relies on it being there once
    // SetBootVolumeRoot has returned.
    std::string Host(const char* name) const { return root + "/home/" + name; }
    static std::string Boot(const char* name) { return std::string("/boot/home/") + name; }

    void WriteBytes(const char* name, const std::string& bytes) const
    {
        // The explicit length keeps zero bytes inside the data, and the temporary stream closes at
        // the end of the statement, so the file is complete before it is decoded.
        std::ofstream(Host(name), std::ios::binary).write(bytes.data(), bytes.size());
    }

    // A 3 by 2 RGBA picture: red, green, blue / white, black, and a half transparent grey.
    static std::vector<unsigned char> Picture()
    {
        // Rows run from the top with four bytes a pixel, so pixel (x, y) starts at (y * 3 + x) *
        // 4: the grey at (2, 1) starts at byte 20 and its alpha, 77, is byte 23.
        return {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 77};
    }

    static void ExpectPixel(const BBitmap* bitmap, int x, int y, int r, int g, int b, int a)
    {
        // Rows are stepped by BytesPerRow, not width * 4, so padding at the end of a row does no
        // harm. In memory a pixel is blue, green, red, alpha, the reverse colour order of the
        // arguments.
        const uint8* p =
            static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
        EXPECT_EQ(p[0], b) << x << "," << y;
        EXPECT_EQ(p[1], g) << x << "," << y;
        EXPECT_EQ(p[2], r) << x << "," << y;
        EXPECT_EQ(p[3], a) << x << "," << y;
    }

    std::string root;
};

TEST_F(Translation, DecodesByContentWhateverTheName)
{
    const std::vector<unsigned char> rgba = Picture();
    // The content is PNG although the name ends in .bmp, so a choice made by extension would go
    // wrong. The last argument is the length of a row: 3 pixels of 4 bytes.
    ASSERT_TRUE(stbi_write_png(Host("png-named.bmp").c_str(), 3, 2, 4, rgba.data(), 12));
    ASSERT_TRUE(stbi_write_bmp(Host("bmp").c_str(), 3, 2, 4, rgba.data()));
    ASSERT_TRUE(stbi_write_tga(Host("tga").c_str(), 3, 2, 4, rgba.data()));

    for (const char* name : {"png-named.bmp", "bmp", "tga"}) {
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(Boot(name).c_str()));
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
        // Bounds include their last pixel, so 3 by 2 pixels end at 2 and 1.
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
        ExpectPixel(bitmap.get(), 0, 0, 255, 0, 0, 255);
        // Together with the red pixel above, this blue one shows up a swap of the red and blue
        // channels.
        ExpectPixel(bitmap.get(), 2, 0, 0, 0, 255, 255);
        ExpectPixel(bitmap.get(), 2, 1, 128, 128, 128, 77); // the image's own alpha stays
    }
}

// A TGA names the corner its pixels start from; whichever it is, the picture comes out as the
// PNG of the same picture does.
TEST_F(Translation, ATgaLooksTheSameWhateverCornerItStartsFrom)
{
    const std::vector<unsigned char> rgba = Picture();
    const int width = 3, height = 2;
    ASSERT_TRUE(stbi_write_png(Host("png").c_str(), width, height, 4, rgba.data(), width * 4));
    std::unique_ptr<BBitmap> png(BTranslationUtils::GetBitmap(Boot("png").c_str()));
    ASSERT_NE(png, nullptr);

    // The two flags repeat bits 4 and 5 for the loop that writes the pixels, so they must agree
    // with the descriptor: 0x38 is 0x20 + 0x10 + 8, from the top and from the right.
    const struct {
        const char* corner;
        uint8 descriptor; // bit 4: rows from the right, bit 5: from the top; 8 bits of alpha
        bool fromTheRight, fromTheTop;
    } corners[] = {{"bottom left", 0x08, false, false},
                   {"bottom right", 0x18, true, false},
                   {"top left", 0x28, false, true},
                   {"top right", 0x38, true, true}};
    for (const auto& corner : corners) {
        for (const bool runLength : {false, true}) {
            SCOPED_TRACE(std::string(corner.corner) + (runLength ? ", run-length" : ""));
            std::string tga(18, '\0');
            tga[2] = runLength ? 10 : 2; // true colour
            // Width and height are 16-bit little-endian fields; setting the low byte is enough for
            // sizes below 256.
            tga[12] = width;
            tga[14] = height;
            tga[16] = 32;
            tga[17] = static_cast<char>(corner.descriptor);
            for (int row = 0; row < height; row++) {
                // Turns the place in the file into a place in the picture. From the bottom, file
                // row 0 holds y = 1; from the right, column 0 holds x = 2.
                const int y = corner.fromTheTop ? row : height - 1 - row;
                // A packet's first byte has its high bit clear for raw pixels and holds the count
                // less one, so 2 announces the 3 pixels of the row. This way of writing it works
                // for rows of up to 128 pixels.
                if (runLength)
                    tga += static_cast<char>(width - 1); // a raw packet of one row
                for (int column = 0; column < width; column++) {
                    const int x = corner.fromTheRight ? width - 1 - column : column;
                    const unsigned char* p = &rgba[(y * width + x) * 4];
                    // TGA stores blue, green, red, alpha, while the picture is in RGBA order.
                    tga += {static_cast<char>(p[2]), static_cast<char>(p[1]),
                            static_cast<char>(p[0]), static_cast<char>(p[3])};
                }
            }
            WriteBytes("tga", tga);
            std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(Boot("tga").c_str()));
            ASSERT_NE(bitmap, nullptr);
            // Must stop the test on a mismatch: the comparison below uses the PNG's length and
            // would read past the end of a smaller bitmap.
            ASSERT_EQ(bitmap->Bounds(), png->Bounds());
            EXPECT_EQ(std::memcmp(bitmap->Bits(), png->Bits(), png->BitsLength()), 0);
        }
    }
}

TEST_F(Translation, DecodesJpegAndGif)
{
    std::vector<unsigned char> grey(8 * 8 * 3, 200);
    ASSERT_TRUE(stbi_write_jpg(Host("photo").c_str(), 8, 8, 3, grey.data(), 95));
    std::unique_ptr<BBitmap> jpeg(BTranslationUtils::GetBitmap(Boot("photo").c_str()));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Bounds(), BRect(0, 0, 7, 7));
    // JPEG is lossy, so the even grey of 200 may come back a few steps off.
    EXPECT_NEAR(static_cast<const uint8*>(jpeg->Bits())[0], 200, 3);

    // One white pixel, a two-colour palette.
    const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
                                 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // The length is passed because the data contains zero bytes, where a plain C string would end.
    WriteBytes("dot", std::string(reinterpret_cast<const char*>(gif), sizeof(gif)));
    std::unique_ptr<BBitmap> dot(BTranslationUtils::GetBitmap(Boot("dot").c_str()));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->Bounds(), BRect(0, 0, 0, 0));
    ExpectPixel(dot.get(), 0, 0, 255, 255, 255, 255);
}

TEST_F(Translation, BadFilesGiveNoBitmap)
{
    const std::vector<unsigned char> rgba = Picture();
    ASSERT_TRUE(stbi_write_png(Host("good").c_str(), 3, 2, 4, rgba.data(), 12));
    std::ifstream in(Host("good"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // A PNG header that claims 100000 by 100000 pixels: refused before any pixel memory.
    std::string huge = good.substr(0, 33);
    const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
    // The width sits at byte 16, after the 8-byte signature and the 4-byte length and 4-byte type
    // of the first chunk; the height follows at 20. Both are big-endian: 0x000186A0 is 100000.
    huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    WriteBytes("huge", huge + good.substr(33));
    // Too wide for one side, though small in pixels.
    std::string wide = good;
    // 0x5000 is 20480 pixels across; with the height still 2 that makes only 40960 pixels, so a
    // limit on the total alone would let it through.
    const unsigned char wideSide[4] = {0x00, 0x00, 0x50, 0x00};
    wide.replace(16, 4, reinterpret_cast<const char*>(wideSide), 4);
    WriteBytes("wide", wide);

    WriteBytes("truncated", good.substr(0, good.size() / 2));
    WriteBytes("empty", "");
    WriteBytes("text", "this is not a picture");
    // No file is written under the name "missing", so the list also covers a path that does not
    // exist.
    for (const char* name : {"huge", "wide", "truncated", "empty", "text", "missing"})
        EXPECT_EQ(BTranslationUtils::GetBitmap(Boot(name).c_str()), nullptr) << name;
    // The cast fixes the argument as a path, whichever other pointer overloads GetBitmap has.
    EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr)), nullptr);
}

} // namespace
