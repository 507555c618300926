// The date display: primary clicks, the free-running countdown, and the view's width by mode.
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <Window.h>

#include "PinnedClockFixture.h"
#include "ReplicantTestAccess.h"
#include "TestSkin.h"
#include "TrayHost.h"

namespace {

class DateDisplay : public PinnedClockFixture {
protected:
    void SetUp() override
    {
        PinnedClockFixture::SetUp();
        host = std::make_unique<TrayHost>();
        access = std::make_unique<ReplicantTestAccess>(host->Replicant());
    }
    void TearDown() override
    {
        access.reset();
        host.reset();
        PinnedClockFixture::TearDown();
    }

    void SetCountdown(int32 value)
    {
        host->Window()->Lock();
        access->DateCountdown() = value;
        host->Window()->Unlock();
    }
    bool DateShown()
    {
        host->Sync();
        return access->DateShown();
    }
    // Ticks until the date goes away; the number of ticks it took, or -1 after `limit`.
    int TicksUntilHidden(int limit)
    {
        for (int tick = 1; tick <= limit; tick++) {
            host->Ticks(1);
            if (!DateShown())
                return tick;
        }
        return -1;
    }

    std::unique_ptr<TrayHost> host;
    std::unique_ptr<ReplicantTestAccess> access;
};

TEST_F(DateDisplay, CountdownRunsFreeWhileTheTimeShows)
{
    EXPECT_EQ(access->DateCountdown(), 50);
    host->Ticks(50);
    EXPECT_EQ(access->DateCountdown(), 0);
    host->Ticks(1); // the reload
    EXPECT_EQ(access->DateCountdown(), 50);
    host->Ticks(51);
    EXPECT_EQ(access->DateCountdown(), 50) << "a cycle of 51 ticks";
}

TEST_F(DateDisplay, HowLongTheDateStaysDependsOnTheCountdown)
{
    const struct {
        int32 countdown;
        int ticksShown;
    } cases[] = {
        {0, 1}, // the reloading tick has not come yet: hidden on the very next tick
        {1, 2},
        {50, 51}, // just after a reload
    };
    for (const auto& c : cases) {
        SetCountdown(c.countdown);
        host->Click(B_PRIMARY_MOUSE_BUTTON);
        ASSERT_TRUE(DateShown());
        EXPECT_EQ(TicksUntilHidden(60), c.ticksShown) << "countdown " << c.countdown;
        EXPECT_EQ(access->DateCountdown(), 0) << "hiding leaves the countdown alone";
    }
}

TEST_F(DateDisplay, AClickHidesTheDateAndShortensTheNextShowing)
{
    host->Click(B_PRIMARY_MOUSE_BUTTON);
    ASSERT_TRUE(DateShown());
    host->Click(B_PRIMARY_MOUSE_BUTTON);
    EXPECT_FALSE(DateShown());
    EXPECT_EQ(access->DateCountdown(), 5);

    host->Click(B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(TicksUntilHidden(60), 6) << "hidden on the sixth tick after the hiding click";
}

// Without a window the frames stay in the offscreen bitmap, and no redraw mixes in.
class DateFrames : public PinnedClockFixture {};

TEST_F(DateFrames, TheHidingTickDrawsTheDateOnceMore)
{
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    access.Options().fgColor = make_color(0, 0, 0, 255);
    access.Options().bgColor = make_color(255, 255, 255, 255);
    for (int i = 0; i < 12; i++)
        access.Tick(); // the fade settles
    // The bottom left end of the first slash.
    auto slash = [&] {
        const BBitmap* bitmap = access.OffscreenBitmap();
        return static_cast<const uint8*>(bitmap->Bits())[14 * bitmap->BytesPerRow() + 19 * 4];
    };

    access.DateCountdown() = 0;
    access.ShowDate();
    EXPECT_EQ(slash(), 255) << "the showing frame still has the time";
    access.Tick();
    ASSERT_FALSE(access.DateShown());
    // Drawn by the date frame inside HideDate, then faded once by the tick's own time frame.
    EXPECT_EQ(slash(), 128);
    access.Tick();
    EXPECT_EQ(slash(), 192);
}

// The view's width by mode and by the seconds option, with the time and with the date shown:
// the date always has the wide width, so that the year shows; the tray follows every change.
class ViewWidth : public PinnedClockFixture {};

TEST_F(ViewWidth, ByModeSecondsAndDate)
{
    const struct {
        bool skinned;
        bool seconds;
        int32 time, date; // pixels
    } cases[] = {
        {false, true, 71, 71}, {false, false, 44, 71}, {true, true, 80, 80}, {true, false, 50, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.skinned ? "skin" : "polygons") +
                     (c.seconds ? ", seconds" : ", no seconds"));
        BMessage settings(static_cast<uint32>(0));
        settings.AddBool("seconds", c.seconds);
        WriteDisplaySettings(settings);
        if (c.skinned) {
            ASSERT_TRUE(WriteTestSkin(root));
        }
        TrayHost host;
        ReplicantTestAccess access(host.Replicant());
        ASSERT_EQ(access.Skinned(), c.skinned);
        const auto expectWidth = [&](int32 width) {
            EXPECT_EQ(host.Width(), width);
            EXPECT_EQ(host.TrayWidth(), 3 + width + 3) << "the tray follows the view";
        };
        expectWidth(c.time);
        host.Click(B_PRIMARY_MOUSE_BUTTON);
        ASSERT_TRUE(access.DateShown());
        expectWidth(c.date);
        host.Click(B_PRIMARY_MOUSE_BUTTON);
        expectWidth(c.time);

        // The countdown hides the date too, with the same width.
        host.Window()->Lock();
        access.DateCountdown() = 3;
        host.Window()->Unlock();
        host.Click(B_PRIMARY_MOUSE_BUTTON);
        expectWidth(c.date);
        host.Ticks(4);
        ASSERT_FALSE(access.DateShown());
        expectWidth(c.time);
    }
}

} // namespace
