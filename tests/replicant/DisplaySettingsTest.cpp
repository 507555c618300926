// The display settings file "Lumitick".
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include <DataIO.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include "../platform/storage/UnusualEntries.h"
#include "PinnedClockFixture.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"

namespace {

// Checks how the display options travel between a replicant and its settings file, in both
// directions. Loading is tested by writing a file, whole or damaged, and restoring a replicant
// from it; saving by changing a replicant's options in place, calling SaveSettings and reading the
// folder or a second replicant. The last tests disturb the save itself and also watch the
// updater's file, which the same call writes. Drawing a frame changes the background's alpha, so
// tests that compare stored colours do so without a tick.
class DisplaySettings : public PinnedClockFixture {
protected:
    // Compares all four bytes, so two colours that differ only in alpha are not the same.
    static bool Same(rgb_color a, rgb_color b) { return memcmp(&a, &b, 4) == 0; }

    // The options a replicant restored now starts with.
    DisplayOptions Restored()
    {
        // The options are returned by value, because the replicant is destroyed on return.
        std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
        return ReplicantTestAccess(*replicant).Options();
    }

    // The names in the settings folder, sorted, separated by spaces.
    std::string SettingsNames() const
    {
        // "x" only serves to form a path whose parent is the settings folder; no such file is
        // needed.
        return FolderNames(std::filesystem::path(SettingsPath("x")).parent_path());
    }

    // Every option is checked, so a caller that expects one to differ must first set it back, as
    // the test of mistyped keys does with hour24.
    void ExpectDefaults(const DisplayOptions& options)
    {
        EXPECT_TRUE(options.showSeconds);
        EXPECT_FALSE(options.hour24);
        EXPECT_FALSE(options.americanDate);
        EXPECT_FALSE(options.gmtDate);
        EXPECT_FALSE(options.gmtTime);
        EXPECT_FALSE(options.blinking);
        EXPECT_TRUE(Same(options.fgColor, BeBlack));
        EXPECT_TRUE(Same(options.bgColor, DBBackground));
    }
};

TEST_F(DisplaySettings, DefaultBackgroundIsTheMenuColourOneTintDarker)
{
    const rgb_color menu = ui_color(B_MENU_BACKGROUND_COLOR);
    // The factor is 0.853, and adding a half before the cast rounds to the nearest value: a menu
    // red of 216 gives 184.248 and so 184. Alpha is not scaled.
    EXPECT_EQ(DBBackground.red, static_cast<uint8>(menu.red * (2 - 1.147f) + 0.5f));
    EXPECT_EQ(DBBackground.alpha, menu.alpha);
}

TEST_F(DisplaySettings, NoFileMeansTheDefaults)
{
    ExpectDefaults(Restored());
}

TEST_F(DisplaySettings, SaveWritesTheEightKeysInOrderWithTheirTypes)
{
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    DisplayOptions& options = access.Options();
    // All but gmtDate move away from their defaults, so a value that was not stored shows up after
    // loading. gmtDate stays false beside a true gmtTime, which would reveal the two keys being
    // swapped.
    options.showSeconds = false;
    options.hour24 = true;
    options.americanDate = true;
    options.gmtDate = false;
    options.gmtTime = true;
    options.blinking = true;
    options.fgColor = make_color(1, 2, 3, 0);
    options.bgColor = make_color(200, 100, 50, 7);
    access.SaveSettings();

    const std::string bytes = ReadHostFile(SettingsPath("Lumitick"));
    BMessage stored;
    ASSERT_EQ(stored.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(stored.what, 0u);

    const struct {
        const char* key;
        type_code type;
    } fields[] = {{"seconds", B_BOOL_TYPE},      {"24hr", B_BOOL_TYPE},
                  {"crazydate", B_BOOL_TYPE},    {"gmt_date", B_BOOL_TYPE},
                  {"gmt_time", B_BOOL_TYPE},     {"blinkybill", B_BOOL_TYPE},
                  {"fgcolor", B_RGB_COLOR_TYPE}, {"bgcolor", B_RGB_COLOR_TYPE}};
    // The loop below looks at eight positions only; this count is what catches a ninth key.
    EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 8);
    for (int32 i = 0; i < 8; i++) {
        char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        ASSERT_EQ(stored.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
        EXPECT_STREQ(name, fields[i].key);
        EXPECT_EQ(type, fields[i].type) << name;
        EXPECT_EQ(count, 1) << name;
    }
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(stored.FindData("bgcolor", B_RGB_COLOR_TYPE, &data, &size), B_OK);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(memcmp(data, "\xC8\x64\x32\x07", 4), 0) << "red, green, blue, alpha as in memory";

    // A fresh replicant reads the file, which shows that loading and saving agree on keys and
    // types.
    const DisplayOptions back = Restored();
    EXPECT_FALSE(back.showSeconds);
    EXPECT_TRUE(back.hour24);
    EXPECT_TRUE(back.americanDate);
    EXPECT_FALSE(back.gmtDate);
    EXPECT_TRUE(back.gmtTime);
    EXPECT_TRUE(back.blinking);
    EXPECT_TRUE(Same(back.fgColor, make_color(1, 2, 3, 0)));
    EXPECT_TRUE(Same(back.bgColor, make_color(200, 100, 50, 7)));
}

TEST_F(DisplaySettings, MissingOrMistypedKeysKeepTheirDefaults)
{
    BMessage settings(static_cast<uint32>(0));
    settings.AddBool("24hr", true);
    settings.AddInt32("seconds", 0);                                  // not a bool
    settings.AddData("bgcolor", B_RGB_COLOR_TYPE, "\x01\x02\x03", 3); // too short
    settings.AddData("fgcolor", B_RAW_TYPE, "\x01\x02\x03\x04", 4);   // not a colour
    WriteDisplaySettings(settings);

    DisplayOptions options = Restored();
    EXPECT_TRUE(options.hour24);
    // Set back after its own check, so that one call can confirm that everything else kept its
    // default.
    options.hour24 = false;
    ExpectDefaults(options);
}

TEST_F(DisplaySettings, CorruptFilesGiveTheDefaults)
{
    BMessage valid(static_cast<uint32>(0));
    valid.AddBool("24hr", true);
    valid.AddData("fgcolor", B_RGB_COLOR_TYPE, "\x10\x20\x30\x40", 4);
    BMallocIO flattened;
    ASSERT_EQ(valid.Flatten(&flattened), B_OK);
    const std::string good(static_cast<const char*>(flattened.Buffer()), flattened.BufferLength());

    std::string bitFlipped = good;
    // Inverts every seventh byte from offset 8 on and leaves the first eight as they were, so the
    // damage falls inside the message and not at its start.
    for (size_t i = 8; i < bitFlipped.size(); i += 7)
        bitFlipped[i] = static_cast<char>(bitFlipped[i] ^ 0xFF);

    // From nothing at all, through text and messages cut in half or short by one byte, to a long
    // run of 0xFF.
    const std::string files[] = {
        "",
        "not a message at all",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        std::string(4096, '\xFF'),
        bitFlipped,
    };
    for (const std::string& bytes : files) {
        WriteHostFile(SettingsPath("Lumitick"), bytes);
        const DisplayOptions options = Restored();
        // A damaged file may still yield what it holds intact, but never anything it does not.
        if (options.hour24) {
            // Once 24hr was read, the colour may be the stored one or the default; a mixture of
            // the two would mean that damaged bytes were taken over.
            EXPECT_TRUE(Same(options.fgColor, make_color(0x10, 0x20, 0x30, 0x40)) ||
                        Same(options.fgColor, BeBlack));
            continue;
        }
        // Reached only when 24hr was not read; then the colour must be the default as well.
        ExpectDefaults(options);
    }
}

TEST_F(DisplaySettings, FrameLeavesTheBackgroundOpaqueForTheNextSave)
{
    BMessage settings(static_cast<uint32>(0));
    settings.AddData("bgcolor", B_RGB_COLOR_TYPE, "\x11\x22\x33\x00", 4);
    WriteDisplaySettings(settings);

    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    EXPECT_EQ(access.Options().bgColor.alpha, 0) << "as stored, until a frame is drawn";
    // The frame sets alpha to 255 in the options themselves and not in a copy, while red, green
    // and blue stay as loaded.
    access.Tick();
    EXPECT_TRUE(Same(access.Options().bgColor, make_color(0x11, 0x22, 0x33, 255)));
}

// A save that cannot be completed (here: the file size limit, as a full disk would) leaves the
// previous files as they were.
TEST_F(DisplaySettings, FailedSaveKeepsThePreviousFiles)
{
    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    access.Options().hour24 = true;
    access.SaveSettings();
    // Both files need known contents first, or the comparisons after the failed save would prove
    // nothing.
    const std::string display = ReadHostFile(SettingsPath("Lumitick"));
    const std::string updater = ReadHostFile(SettingsPath("LumitickUTSettings"));
    ASSERT_FALSE(display.empty());
    ASSERT_EQ(updater.size(), 264u);

    // Changes something in each file's data, so a save that got through would show in either one.
    access.Options().hour24 = false;
    strcpy(access.Record().serverName, "pool.ntp.example");

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored, the write fails with an error instead.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit drops, so it can be raised again without privileges. Sixteen bytes are
    // far too few for the updater's 264.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    access.SaveSettings();
    // Lifted before the checks, because the limit holds for every file this process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(ReadHostFile(SettingsPath("Lumitick")), display);
    EXPECT_EQ(ReadHostFile(SettingsPath("LumitickUTSettings")), updater);
    EXPECT_EQ(SettingsNames(), "Lumitick LumitickUTSettings") << "no temporary stays";

    // The changed options are still in memory, so the same call succeeds once there is room.
    access.SaveSettings();
    EXPECT_NE(ReadHostFile(SettingsPath("Lumitick")), display) << "the next save goes through";
}

// Whatever an earlier run left beside the files, where a save writes first, never stops a save,
// and is left alone.
TEST_F(DisplaySettings, LeftoversBesideTheFilesNeverStopASave)
{
    const std::string outside = root + "-outside";
    WriteHostFile(outside, "not the clock's");
    // A directory takes the name beside the first file and a symbolic link the one beside the
    // second. Writing through that link would change the file outside, which is compared at the
    // end.
    std::filesystem::create_directory(SettingsPath("Lumitick.new"));
    ASSERT_EQ(symlink(outside.c_str(), SettingsPath("LumitickUTSettings.new").c_str()), 0);

    std::unique_ptr<LumitickReplicant> replicant(RestoreReplicant());
    ReplicantTestAccess access(*replicant);
    access.Options().hour24 = true;
    strcpy(access.Record().serverName, "pool.ntp.example");
    access.SaveSettings();
    EXPECT_TRUE(Restored().hour24);
    UTSettings stored;
    LoadUTSettings(stored);
    EXPECT_STREQ(stored.serverName, "pool.ntp.example");
    // Both leftovers are still there, and no further name has been added.
    EXPECT_EQ(SettingsNames(), "Lumitick Lumitick.new LumitickUTSettings LumitickUTSettings.new");
    EXPECT_EQ(ReadHostFile(outside), "not the clock's");
    // This file lies beside the root folder and not in it, so the test removes it itself.
    std::filesystem::remove(outside);
}

} // namespace
