// Construction, archiving, attachment and destruction of the replicant.
#include <gtest/gtest.h>

#include <memory>

#include <Archivable.h>
#include <Bitmap.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Window.h>

#include "PinnedClockFixture.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"
#include "app/RunnerTable.h"
#include "kernel/PlatformClock.h"

// Takes the replicant through its life: created bare by the add-on entry point, rebuilt from an
// archive, attached to a tray window, and removed while messages are still queued. Tests that need
// particular settings write them before they build the replicant, because its width and its
// runners follow from what it finds then. Those without a window check the frame, the archive and
// the offscreen bitmap directly; those with a TrayHost watch the message runners.
extern "C" BView* instantiate_deskbar_item();

namespace {

class Lifecycle : public PinnedClockFixture {
protected:
    // Starts from the defaults so that every field not set here still has a defined value, then
    // overrides the three that decide whether a sync runner exists.
    void WriteUpdaterSettings(bool enabled, bool updateEvery, int32 minutes)
    {
        UTSettings record;
        SetDefaultUTSettings(record);
        record.enabled = enabled;
        record.updateEvery = updateEvery;
        record.intervalMinutes = minutes;
        SaveUTSettings(record);
    }
};

TEST_F(Lifecycle, BareViewArchivesItsClassAndAddOn)
{
    std::unique_ptr<BView> bare(instantiate_deskbar_item());
    // The missing name tells a bare view from a restored one, which is called "LtReplicant".
    EXPECT_EQ(bare->Name(), nullptr);
    EXPECT_EQ(bare->Frame(), BRect(0, 0, 70, 15));

    BMessage archive;
    ASSERT_EQ(bare->Archive(&archive), B_OK);
    const char* value = nullptr;
    ASSERT_EQ(archive.FindString("add_on", &value), B_OK);
    EXPECT_STREQ(value, "application/x-vnd.orvel-Lumitick");
    ASSERT_EQ(archive.FindString("class", &value), B_OK);
    EXPECT_STREQ(value, "LumitickReplicant");
    EXPECT_TRUE(validate_instantiation(&archive, "LumitickReplicant"));
    EXPECT_FALSE(HostFileExists(SettingsPath("Lumitick")))
        << "a bare view reads and writes nothing";
}

TEST_F(Lifecycle, FirstStartShowsSecondsInPolygonMode)
{
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ASSERT_NE(replicant, nullptr);
    ReplicantTestAccess access(*replicant);
    EXPECT_STREQ(replicant->Name(), "LtReplicant");
    EXPECT_EQ(replicant->Frame(), BRect(0, 0, 70, 15));
    EXPECT_FALSE(access.Skinned());
    EXPECT_TRUE(access.Options().showSeconds);
    EXPECT_EQ(access.OffscreenBitmap()->Bounds(), BRect(0, 0, 70, 15));
    EXPECT_FALSE(HostFileExists(SettingsPath("Lumitick"))) << "nothing is written until a change";
    EXPECT_FALSE(HostFileExists(SettingsPath("LumitickUTSettings")));
}

TEST_F(Lifecycle, ArchivedFrameIsIgnoredOnRestore)
{
    BMessage settings(static_cast<uint32>(0));
    settings.AddBool("seconds", false);
    WriteDisplaySettings(settings);

    std::unique_ptr<LumitickReplicant> first(RestoreReplicant());
    EXPECT_EQ(first->Frame(), BRect(0, 0, 43, 15));
    // Gives the archive a frame that no mode produces. The restored view must still be 44 pixels
    // wide (0 to 43, both included), the width without seconds.
    first->ResizeTo(200, 15);
    BMessage archive;
    ASSERT_EQ(first->Archive(&archive), B_OK);

    // The smart pointer owns the restored object; the cast pointer below only borrows it.
    std::unique_ptr<BArchivable> restored(instantiate_object(&archive));
    auto* second = dynamic_cast<LumitickReplicant*>(restored.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Frame(), BRect(0, 0, 43, 15));
}

TEST_F(Lifecycle, ArchiveOfAnotherClassIsRefused)
{
    BMessage archive;
    archive.AddString("class", "BView");
    // The add-on signature is the right one, so only the class name can cause the refusal.
    archive.AddString("add_on", "application/x-vnd.orvel-Lumitick");
    EXPECT_EQ(LumitickReplicant::Instantiate(&archive), nullptr);
    BMessage empty;
    EXPECT_EQ(LumitickReplicant::Instantiate(&empty), nullptr);
}

TEST_F(Lifecycle, PreferredSizeLeavesTheCallersValues)
{
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    // Values no layout would give, so that any write to them shows.
    float width = 12.5f, height = -3;
    replicant->GetPreferredSize(&width, &height);
    EXPECT_EQ(width, 12.5f);
    EXPECT_EQ(height, -3);
    replicant->ResizeToPreferred();
    EXPECT_EQ(replicant->Frame(), BRect(0, 0, 70, 15));
}

TEST_F(Lifecycle, SyncRunnerExistsOnlyForAnEnabledPeriodicUpdater)
{
    const struct {
        bool enabled;
        bool updateEvery;
        int32 minutes;
        // In microseconds, minutes times 60000000. 36 is the first minute count to exceed a signed
        // 32-bit integer; 35791 is the last whose milliseconds (2147460000) still fit in one.
        bigtime_t interval; // 0: no runner
    } cases[] = {
        {true, true, 60, 3600000000LL},
        {true, true, 36, 2160000000LL},
        {true, true, 35791, 35791LL * 60000000LL}, // beyond 32 bits of microseconds
        {true, true, 0, 0},
        {true, true, -5, 0},
        {true, false, 60, 0},
        {false, true, 60, 0},
    };
    for (const auto& c : cases) {
        WriteUpdaterSettings(c.enabled, c.updateEvery, c.minutes);
        TrayHost host;
        ReplicantTestAccess access(host.Replicant());
        ASSERT_NE(access.TickRunner(), nullptr);
        bigtime_t interval = 0;
        int32 count = 0;
        ASSERT_EQ(access.TickRunner()->GetInfo(&interval, &count), B_OK);
        EXPECT_EQ(interval, 1000);
        // A count of -1 means the runner repeats without end.
        EXPECT_EQ(count, -1);

        if (c.interval == 0) {
            EXPECT_EQ(access.SyncRunner(), nullptr) << c.minutes;
            // Without a runner there is nothing to query, and going on would dereference null.
            continue;
        }
        ASSERT_NE(access.SyncRunner(), nullptr) << c.minutes;
        ASSERT_EQ(access.SyncRunner()->GetInfo(&interval, &count), B_OK);
        EXPECT_EQ(interval, c.interval);
        EXPECT_EQ(count, -1);
    }
}

TEST_F(Lifecycle, NothingReachesADestroyedReplicant)
{
    WriteUpdaterSettings(true, true, 1);
    TrayHost host;
    host.Ticks(3);
    // The tick runner and the sync runner.
    EXPECT_EQ(platform::RunnerTable::CountActiveRunners(), 2);

    // A tick and a sync notification wait in the window's queue while the replicant goes.
    host.Window()->Lock();
    // Exactly the one-minute sync interval, so that runner comes due too. The lock keeps the
    // window from dispatching anything until the replicant is gone.
    platform::AdvanceTime(60000000);
    platform::RunnerTable::Flush();
    host.RemoveReplicant();
    host.Window()->Unlock();

    EXPECT_EQ(platform::RunnerTable::CountActiveRunners(), 0);
    // Nothing more is asserted: the test passes by getting through further ticks and two more sync
    // intervals without the view.
    host.Ticks(100);
    platform::AdvanceTime(120000000);
    platform::RunnerTable::Flush();
    host.Sync();
}

} // namespace
