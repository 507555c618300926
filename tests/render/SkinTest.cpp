// Bitmap skins: twelve pictures with a magenta colour key instead of the polygon figures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <stb/stb_image_write.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <View.h>
#include <Window.h>

#include "PinnedClockFixture.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"
#include "render/Skin.h"

namespace {

const char* const kSkinFiles[12] = {"0", "1", "2", "3", "4",       "5",
                                    "6", "7", "8", "9", "TimeSep", "DateSep"};
const rgb_color kBackground = {10, 20, 30, 255};

// The colour of the picture in a slot: figures 0-9, then the time and the date separator.
rgb_color SlotColour(int slot)
{
    return make_color(static_cast<uint8>(20 * slot + 5), 100, 200);
}

class Skins : public PinnedClockFixture {
protected:
    const char* PinnedTime() const override { return "2009-03-05 12:34:56"; }

    void SetUp() override
    {
        PinnedClockFixture::SetUp();
        folder = root + "/home/config/settings/Lumitick_skins/bitmaps/";
        std::filesystem::create_directories(folder);
        BMessage settings(static_cast<uint32>(0));
        settings.AddBool("24hr", true);
        settings.AddData("bgcolor", B_RGB_COLOR_TYPE, &kBackground, 4);
        WriteDisplaySettings(settings);
    }
    void TearDown() override { PinnedClockFixture::TearDown(); }

    enum Format { kPng, kBmp, kTga, kJpeg };

    // Writes a 10 by 16 picture in the slot's colour whose first column is the key colour.
    void WriteGlyph(int slot, int height = 16, Format format = kPng)
    {
        std::vector<unsigned char> rgba;
        const rgb_color colour = SlotColour(slot);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < 10; x++) {
                const bool key = x == 0;
                rgba.insert(rgba.end(), {static_cast<unsigned char>(key ? 255 : colour.red),
                                         static_cast<unsigned char>(key ? 0 : colour.green),
                                         static_cast<unsigned char>(key ? 255 : colour.blue), 255});
            }
        }
        const std::string path = folder + kSkinFiles[slot];
        switch (format) {
        case kPng:
            ASSERT_TRUE(stbi_write_png(path.c_str(), 10, height, 4, rgba.data(), 40));
            break;
        case kBmp:
            ASSERT_TRUE(stbi_write_bmp(path.c_str(), 10, height, 4, rgba.data()));
            break;
        case kTga:
            ASSERT_TRUE(stbi_write_tga(path.c_str(), 10, height, 4, rgba.data()));
            break;
        case kJpeg:
            ASSERT_TRUE(stbi_write_jpg(path.c_str(), 10, height, 4, rgba.data(), 95));
            break;
        }
    }
    void WriteSkin()
    {
        for (int slot = 0; slot < 12; slot++)
            WriteGlyph(slot);
    }

    std::string folder;
};

TEST_F(Skins, IncompleteSkinsMeanPolygonMode)
{
    std::unique_ptr<LumitickReplicant> empty(RestoreReplicant());
    EXPECT_FALSE(ReplicantTestAccess(*empty).Skinned()) << "an empty folder";

    for (int slot = 0; slot < 11; slot++)
        WriteGlyph(slot); // all but "DateSep"
    std::unique_ptr<LumitickReplicant> partial(RestoreReplicant());
    EXPECT_FALSE(ReplicantTestAccess(*partial).Skinned());
    EXPECT_EQ(partial->Frame(), BRect(0, 0, 70, 15));

    WriteGlyph(11);
    WriteHostFile(folder + "5", "\x89PNG\r\n\x1a\n but not a picture");
    std::unique_ptr<LumitickReplicant> corrupt(RestoreReplicant());
    EXPECT_FALSE(ReplicantTestAccess(*corrupt).Skinned()) << "one corrupt picture";

    std::filesystem::remove_all(root + "/home/config/settings/Lumitick_skins");
    std::unique_ptr<LumitickReplicant> missing(RestoreReplicant());
    EXPECT_FALSE(ReplicantTestAccess(*missing).Skinned()) << "no folder at all";
}

TEST_F(Skins, CompleteSkinWidensTheLayout)
{
    WriteSkin();
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    ASSERT_TRUE(access.Skinned());
    EXPECT_EQ(replicant->Frame(), BRect(0, 0, 79, 15));
    EXPECT_EQ(access.OffscreenBitmap()->Bounds(), BRect(0, 0, 79, 15));
    // The widths with and without seconds and the date: ViewWidth.ByModeSecondsAndDate.
}

TEST_F(Skins, PicturesOfAnyFormatMakeASkinAndTallOnesStayOpaqueBelowTheKeyedRows)
{
    // Told apart by their content: the files have no extensions.
    const Format formats[3] = {kPng, kBmp, kTga};
    for (int slot = 0; slot < 11; slot++)
        WriteGlyph(slot, slot == 1 ? 20 : 16, formats[slot % 3]);
    WriteGlyph(11, 16, kJpeg);
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    ASSERT_TRUE(access.Skinned());

    // Alpha of a picture's pixel (B_RGB32 keeps the picture's own alpha in the fourth byte).
    const auto alpha = [&](int slot, int x, int y) {
        const BBitmap* bitmap = access.SkinBitmap(slot);
        return static_cast<const uint8*>(bitmap->Bits())[y * bitmap->BytesPerRow() + 4 * x + 3];
    };
    for (int slot : {0, 2, 4}) { // a PNG, a TGA, a BMP
        EXPECT_EQ(alpha(slot, 0, 5), 0) << "the key colour is transparent, slot " << slot;
        EXPECT_EQ(alpha(slot, 5, 5), 255) << "slot " << slot;
    }
    // Ten by twenty: only the first 160 pixels (sixteen rows) are keyed.
    EXPECT_EQ(access.SkinBitmap(1)->Bounds(), BRect(0, 0, 9, 19));
    EXPECT_EQ(alpha(1, 0, 15), 0);
    for (int y = 16; y < 20; y++)
        EXPECT_EQ(alpha(1, 0, y), 255) << "row " << y;
}

TEST_F(Skins, FramesPlaceOneGlyphEveryTenPixelsOverAnOpaqueClear)
{
    WriteSkin();
    TrayHost host;
    ReplicantTestAccess access(host.Replicant());
    ASSERT_TRUE(access.Skinned());
    host.Ticks(1);

    // 12:34:56 in 24 hours: figures 1 2 : 3 4 : 5 6.
    const int slots[8] = {1, 2, 10, 3, 4, 10, 5, 6};
    for (int place = 0; place < 8; place++) {
        const int x = 10 * place;
        const rgb_color key = host.PixelAt(x, 8);
        EXPECT_EQ(key.red, kBackground.red)
            << "the key column shows the background, place " << place;
        EXPECT_EQ(key.blue, kBackground.blue);
        const rgb_color glyph = host.PixelAt(x + 5, 8);
        EXPECT_EQ(glyph.red, SlotColour(slots[place]).red) << "place " << place;
    }

    // Nothing survives from one frame to the next: the date replaces every glyph at once.
    host.Window()->Lock();
    access.DateCountdown() = 50;
    host.Window()->Unlock();
    host.Click(B_PRIMARY_MOUSE_BUTTON);
    host.Ticks(1);
    // 05/03/09: figures 0 5 / 0 3 / 0 9.
    const int dateSlots[8] = {0, 5, 11, 0, 3, 11, 0, 9};
    for (int place = 0; place < 8; place++)
        EXPECT_EQ(host.PixelAt(10 * place + 5, 8).red, SlotColour(dateSlots[place]).red);
}

TEST_F(Skins, IndicesOutsideTheFiguresDrawTheZero)
{
    WriteSkin();
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    ASSERT_TRUE(access.Skinned());
    const struct {
        int index;
        int slot;
    } cases[] = {{7, 7}, {-1, 10}, {-2, 11}, {10, 0}, {-3, 0}, {1000000, 0}};
    BBitmap* bitmap = access.OffscreenBitmap();
    for (const auto& c : cases) {
        bitmap->Lock();
        access.OffscreenView()->SetDrawingMode(B_OP_COPY);
        access.OffscreenView()->MovePenTo(0, 0);
        access.DrawSkinnedDigit(c.index);
        bitmap->Unlock();
        const uint8* pixel =
            static_cast<const uint8*>(bitmap->Bits()) + 8 * bitmap->BytesPerRow() + 5 * 4;
        EXPECT_EQ(pixel[2], SlotColour(c.slot).red) << "index " << c.index;
    }
}

TEST(ChurnBitmap, OnlyTheExactKeyColourOfTheFirst160PixelsTurnsTransparent)
{
    // Ten by twenty pixels, every one magenta but four test pixels in the first row.
    std::vector<uint8> bits;
    for (int i = 0; i < 200; i++)
        bits.insert(bits.end(), {255, 0, 255, 200}); // blue, green, red, alpha
    const uint8 others[4][4] = {
        {255, 255, 255, 200}, // white
        {0, 0, 255, 200},     // pure red
        {255, 1, 255, 200},   // one step from the key
        {255, 0, 254, 200},
    };
    for (int i = 0; i < 4; i++)
        std::copy(others[i], others[i] + 4, bits.begin() + 4 * (i + 1));

    ChurnBitmap(bits.data(), bits.size());

    EXPECT_EQ(bits[3], 0) << "a key pixel";
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(bits[4 * i + 3], 200) << "pixel " << i << " is not the key";
    EXPECT_EQ(bits[4 * 159 + 3], 0) << "the last pixel of row 15";
    EXPECT_EQ(bits[4 * 160 + 3], 200) << "rows 16 to 19 keep their alpha";
    EXPECT_EQ(bits[4 * 199 + 3], 200);
    EXPECT_EQ(bits[4 * 5 + 0], 255) << "colour bytes never change";

    // A picture shorter than 160 pixels is keyed to its end and no further.
    std::vector<uint8> small = {255, 0, 255, 9, 255, 0, 255, 9, 255, 0, 255, 9};
    ChurnBitmap(small.data(), 8);
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(small[7], 0);
    EXPECT_EQ(small[11], 9) << "beyond the length nothing is read or written";
}

// What a frame depends on is only what its mode draws: the other mode's slots, never set, must
// not be read (from old memory, they made the check whether a frame has settled read values
// that were never written).
TEST_F(Skins, AFramesInputsHoldOnlyWhatItsModeDraws)
{
    BMessage archive;
    ASSERT_EQ(LumitickReplicant().Archive(&archive), B_OK);
    for (const bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skin" : "polygons");
        if (skinned)
            WriteSkin();
        std::vector<FrameInputs> inputs;
        // Built twice, over memory that held different garbage.
        for (const unsigned char garbage : {0x00, 0xA5}) {
            alignas(LumitickReplicant) unsigned char storage[sizeof(LumitickReplicant)];
            memset(storage, garbage, sizeof(storage));
            auto* replicant = new (storage) LumitickReplicant(&archive);
            ASSERT_EQ(ReplicantTestAccess(*replicant).Skinned(), skinned);
            inputs.push_back(ReplicantTestAccess(*replicant).CurrentFrameInputs());
            replicant->~LumitickReplicant();
        }
        EXPECT_TRUE(inputs[0] == inputs[1]);
        const FrameInputs& unused = inputs[1];
        for (int slot = 0; slot < 12; slot++) {
            if (skinned)
                EXPECT_EQ(memcmp(&unused.digits[slot], "\0\0\0\0\0\0\0", 7), 0) << slot;
            else
                EXPECT_EQ(unused.skinIndices[slot], 0) << slot;
        }
    }
}

} // namespace
