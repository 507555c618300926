// Whole frames: the time and date layouts pixel by pixel, and the fade of what is not drawn again.
#include <gtest/gtest.h>

#include <memory>

#include <AppDefs.h>
#include <Window.h>

#include "FramePictures.h"
#include "PinnedClockFixture.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"

namespace {

const rgb_color kInk = {0, 0, 0, 255};
const rgb_color kPaper = {255, 255, 255, 255};

class Frames : public PinnedClockFixture {
protected:
    const char* PinnedTime() const override { return "2009-03-05 12:34:56"; }

    void SetUp() override
    {
        PinnedClockFixture::SetUp();
        host = std::make_unique<TrayHost>();
        access = std::make_unique<ReplicantTestAccess>(host->Replicant());
        host->Window()->Lock();
        access->Options().hour24 = true;
        access->Options().fgColor = kInk;
        access->Options().bgColor = kPaper;
        host->Window()->Unlock();
    }
    void TearDown() override
    {
        access.reset();
        host.reset();
        PinnedClockFixture::TearDown();
    }

    // Enough frames for any earlier content to have faded into the background.
    void Settle() { host->Ticks(12); }

    static std::string Rows(const std::vector<std::string>& rows)
    {
        std::string text = "\n";
        for (const std::string& row : rows)
            text += row + "\n";
        return text;
    }

    std::unique_ptr<TrayHost> host;
    std::unique_ptr<ReplicantTestAccess> access;
};

TEST_F(Frames, TimeLayout)
{
    Settle();
    EXPECT_EQ(Rows(host->Picture(kInk, kPaper)), Rows(kTimeFrame));
}

TEST_F(Frames, DateLayout)
{
    host->Window()->Lock();
    access->DateCountdown() = 50;
    host->Window()->Unlock();
    host->Click(B_PRIMARY_MOUSE_BUTTON);
    Settle();
    ASSERT_TRUE(access->DateShown());
    EXPECT_EQ(Rows(host->Picture(kInk, kPaper)), Rows(kDateFrame));
}

TEST_F(Frames, OneAndEightFillTheirCells)
{
    pin->Set("2009-03-05 18:18:18");
    Settle();
    const std::vector<std::string> picture = host->Picture(kInk, kPaper);
    int one = 0, eight = 0, colon = 0;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 8; x++) {
            if (picture[y][x] == '#') {
                one++;
                EXPECT_TRUE(x == 6 || x == 7) << "a one lights only its right bars";
                EXPECT_TRUE((y >= 1 && y <= 6) || (y >= 8 && y <= 13)) << y;
            }
            eight += picture[y][9 + x] == '#';
            colon += picture[y][18 + x] == '#';
        }
    }
    EXPECT_EQ(one, 20);
    EXPECT_EQ(eight, 70);
    EXPECT_EQ(colon, 8);
}

TEST_F(Frames, WhatGoesDarkFadesHalfWayEachFrame)
{
    Settle();
    // From 6 to 7 the middle bar of the last figure goes dark.
    pin->Set("2009-03-05 12:34:57");
    const uint8 expected[] = {128, 192, 224, 240, 248, 252, 254, 255, 255};
    for (uint8 value : expected) {
        host->Ticks(1);
        const rgb_color pixel = host->PixelAt(66, 7);
        EXPECT_EQ(pixel.red, value);
        EXPECT_EQ(pixel.green, value);
        EXPECT_EQ(pixel.blue, value);
    }
    EXPECT_EQ(host->PixelAt(63 + 7, 2).red, 0) << "a segment that stays lit stays at full strength";
}

TEST_F(Frames, ColonFadesAfterTheSwitchToTheDate)
{
    Settle();
    host->Window()->Lock();
    access->DateCountdown() = 50;
    host->Window()->Unlock();
    // The showing frame still has the time; the redraw the tray asks for is the first date frame,
    // in which the colon is no longer drawn.
    host->Click(B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(host->PixelAt(21, 3).red, 128);
    host->Ticks(1);
    EXPECT_EQ(host->PixelAt(21, 4).red, 192);
    host->Ticks(1);
    EXPECT_EQ(host->PixelAt(49, 10).red, 224);
}

} // namespace
