// Decoding image files into bitmaps: by content, with alpha, and safely.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include <Bitmap.h>
#include <TranslationUtils.h>

#include "storage/BootVolume.h"

namespace {

class Translation : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumitick-translation-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(platform::SetBootVolumeRoot(root.c_str()), B_OK);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string Host(const char* name) const { return root + "/home/" + name; }
    static std::string Boot(const char* name) { return std::string("/boot/home/") + name; }

    void WriteBytes(const char* name, const std::string& bytes) const
    {
        std::ofstream(Host(name), std::ios::binary).write(bytes.data(), bytes.size());
    }

    // A 3 by 2 RGBA picture: red, green, blue / white, black, and a half transparent grey.
    static std::vector<unsigned char> Picture()
    {
        return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 77};
    }

    static void ExpectPixel(const BBitmap* bitmap, int x, int y, int r, int g, int b, int a)
    {
        const uint8* p = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() +
                         x * 4;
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
    ASSERT_TRUE(stbi_write_png(Host("png-named.bmp").c_str(), 3, 2, 4, rgba.data(), 12));
    ASSERT_TRUE(stbi_write_bmp(Host("bmp").c_str(), 3, 2, 4, rgba.data()));
    ASSERT_TRUE(stbi_write_tga(Host("tga").c_str(), 3, 2, 4, rgba.data()));

    for (const char* name : {"png-named.bmp", "bmp", "tga"}) {
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(Boot(name).c_str()));
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
        ExpectPixel(bitmap.get(), 0, 0, 255, 0, 0, 255);
        ExpectPixel(bitmap.get(), 2, 0, 0, 0, 255, 255);
        ExpectPixel(bitmap.get(), 2, 1, 128, 128, 128, 77); // the image's own alpha stays
    }
}

TEST_F(Translation, DecodesJpegAndGif)
{
    std::vector<unsigned char> grey(8 * 8 * 3, 200);
    ASSERT_TRUE(stbi_write_jpg(Host("photo").c_str(), 8, 8, 3, grey.data(), 95));
    std::unique_ptr<BBitmap> jpeg(BTranslationUtils::GetBitmap(Boot("photo").c_str()));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Bounds(), BRect(0, 0, 7, 7));
    EXPECT_NEAR(static_cast<const uint8*>(jpeg->Bits())[0], 200, 3);

    // One white pixel, a two-colour palette.
    const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                                 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01,
                                 0x00, 0x3B};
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
    huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    WriteBytes("huge", huge + good.substr(33));
    // Too wide for one side, though small in pixels.
    std::string wide = good;
    const unsigned char wideSide[4] = {0x00, 0x00, 0x50, 0x00};
    wide.replace(16, 4, reinterpret_cast<const char*>(wideSide), 4);
    WriteBytes("wide", wide);

    WriteBytes("truncated", good.substr(0, good.size() / 2));
    WriteBytes("empty", "");
    WriteBytes("text", "this is not a picture");
    for (const char* name : {"huge", "wide", "truncated", "empty", "text", "missing"})
        EXPECT_EQ(BTranslationUtils::GetBitmap(Boot(name).c_str()), nullptr) << name;
    EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const char*>(NULL)), nullptr);
}

} // namespace
