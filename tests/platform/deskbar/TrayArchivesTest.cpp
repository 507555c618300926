// The tray's archive file: each record stands alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../storage/AsPlainUser.h"
#include "../storage/TempBootVolume.h"
#include "../storage/UnusualEntries.h"
#include "deskbar/TrayArchives.h"

namespace {

// Saves small numbered archives through platform::TrayArchives on a temporary boot volume, then
// damages, replaces or limits the file and checks what still loads. The file is eight bytes of
// magic followed by records, each a four-byte length and a body, and the tests cut and splice the
// saved bytes by that arithmetic. Load returns the archives that survive and, through its two out
// parameters, the problems and a status. Damaged or surplus records leave the status B_OK; a file
// that cannot be read at all does not.
class TrayArchivesTest : public TempBootVolume {
protected:
    std::string File() const { return Host("home/config/settings/deskbar/tray"); }

    // -1 marks an archive without an n, as the tests save only 1 to 5.
    static int32 N(const BMessage& archive)
    {
        int32 n = -1;
        archive.FindInt32("n", &n);
        return n;
    }

    // An int32 has a fixed size, so these archives all take the same length in the file, which
    // lets the tests find a record by division.
    static BMessage Archive(int32 n)
    {
        BMessage archive('item');
        archive.AddInt32("n", n);
        return archive;
    }

    // The n of each archive that loads, and the problems and status of loading.
    struct Loaded {
        std::vector<int32> left;
        std::vector<std::string> problems;
        // Starts as an error, so that a Load that never sets it cannot pass for B_OK.
        status_t status = B_ERROR;
    };
    static Loaded LoadWith(const platform::TrayArchives& store)
    {
        Loaded loaded;
        for (const BMessage& archive : store.Load(&loaded.problems, &loaded.status))
            loaded.left.push_back(N(archive));
        return loaded;
    }

    // The bytes of a file of these archives as Save writes it.
    std::string Saved(const std::vector<BMessage>& archives)
    {
        // EXPECT and not ASSERT, as a fatal assertion needs a function that returns void.
        EXPECT_EQ(platform::TrayArchives().Save(archives), B_OK);
        return Read(File());
    }
};

TEST_F(TrayArchivesTest, ArchivesReadBackInOrder)
{
    platform::TrayArchives store;
    EXPECT_TRUE(store.Load(nullptr).empty()) << "no file, no archives";
    ASSERT_EQ(store.Save({Archive(1), Archive(2)}), B_OK);
    const std::vector<BMessage> archives = store.Load(nullptr);
    ASSERT_EQ(archives.size(), 2u);
    EXPECT_EQ(N(archives[0]), 1);
    EXPECT_EQ(N(archives[1]), 2);
    ASSERT_EQ(store.Save({}), B_OK);
    EXPECT_TRUE(store.Load(nullptr).empty());
}

TEST_F(TrayArchivesTest, DamageCostsOnlyWhatItTouches)
{
    platform::TrayArchives store;
    ASSERT_EQ(store.Save({Archive(1), Archive(2), Archive(3)}), B_OK);
    const std::string good = Read(File());
    // Record n, counted from 0, starts at 8 + n * record, and its body 4 bytes later.
    const size_t record = (good.size() - 8) / 3; // equal records: length and body
    // The first case keeps the second record's length and spoils only its body, so Load can still
    // step to the third. The cut takes three bytes off the last body, while its length still
    // promises them. Problems count archives from 0, so the second is archive 1.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<int32> left;
        const char* problem;
    } cases[] = {
        {"second body overwritten",
         good.substr(0, 8 + record + 4) + std::string(record - 4, '\x01') +
             good.substr(8 + 2 * record),
         {1, 3},
         "archive 1 is corrupt"},
        {"cut in the third record",
         good.substr(0, good.size() - 3),
         {1, 2},
         "archive 2 is truncated or too large"},
        {"a length beyond the cap",
         good.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4),
         {},
         "archive 0 is truncated or too large"},
        {"not the magic", "TRAYARC2" + good.substr(8), {}, "not a tray archive file"},
    };
    for (const auto& c : cases) {
        Write(File(), c.bytes);
        std::vector<std::string> problems;
        std::vector<int32> left;
        for (const BMessage& archive : store.Load(&problems))
            left.push_back(N(archive));
        EXPECT_EQ(left, c.left) << c.what;
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(problems[0], c.problem) << c.what;
    }
}

TEST_F(TrayArchivesTest, WhatIsNoFileOrCannotBeReadIsReportedAndNeverOpened)
{
    const std::string folder = Host("home/config/settings/deskbar");
    const struct {
        const char* what;
        // An ASSERT that fails in here leaves only the lambda, not the test; the checks after it
        // still run.
        std::function<void()> make;
        const char* problem;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(File()); }, "is a folder, not a file"},
        // Opened, it would wait for a writer forever.
        {"a FIFO", [&] { MakeFifo(File()); }, "is a FIFO, not a file"},
        {"a socket", [&] { MakeSocket(File()); }, "is a socket, not a file"},
        {"a link out of the volume",
         [&] { ASSERT_EQ(symlink("/etc/hostname", File().c_str()), 0); },
         "is a link that leads out of the boot volume"},
        {"its folder a file",
         [&] {
             // The folder has to go before a file can take its name; the tray's path then runs
             // through a plain file.
             std::filesystem::remove_all(folder);
             Write(folder, "x");
         },
         "cannot be read: Not a folder (B_NOT_A_DIRECTORY)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the tray's name free, whatever the case before it put there.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        const Loaded loaded = LoadWith(platform::TrayArchives());
        EXPECT_NE(loaded.status, B_OK);
        EXPECT_TRUE(loaded.left.empty());
        EXPECT_EQ(loaded.problems, std::vector<std::string>{c.problem});
    }
    // The last case left a file under this name, on which create_directories would fail.
    std::filesystem::remove_all(folder);

    // A file this user may not read: its archives may be all there, so it is no empty tray.
    std::filesystem::create_directories(folder);
    Saved({Archive(1)});
    ASSERT_EQ(chmod(File().c_str(), 0), 0);
    // Root reads a file whatever its mode, so the refusal shows only to a plain user.
    AsPlainUser([this] {
        const Loaded loaded = LoadWith(platform::TrayArchives());
        EXPECT_EQ(loaded.status, B_PERMISSION_DENIED);
        EXPECT_TRUE(loaded.left.empty());
        EXPECT_EQ(loaded.problems, std::vector<std::string>{"cannot be read: Permission denied "
                                                            "(B_PERMISSION_DENIED)"});
    });
}

TEST_F(TrayArchivesTest, WhatIsReadIsBoundedAndDamageIsCountedOnce)
{
    // The next Saved replaces this file; only the returned bytes are used below.
    const std::string two = Saved({Archive(1), Archive(2)});
    const std::string five = Saved({Archive(1), Archive(2), Archive(3), Archive(4), Archive(5)});
    const size_t record = (two.size() - 8) / 2;
    const std::string zeros(100 * 1000 * 1000, '\0');
    platform::TrayArchives::Limits three;
    three.records = 3;
    platform::TrayArchives::Limits small;
    // A body is record - 4 bytes, so this limit is one byte too small for it.
    small.record = static_cast<uint32>(record - 5);
    platform::TrayArchives::Limits cut;
    cut.file = 8 + record + 10; // inside the second record
    // In the first case two good records and 254 zero lengths reach the limit of 256 records,
    // though the zeros go on. Eight zero bytes make two records of four, reported in one line with
    // the index of the first. A cut made by the file's limit is reported as that limit alone, not
    // as a truncated archive too.
    const struct {
        const char* what;
        std::string bytes;
        platform::TrayArchives::Limits limits;
        std::vector<int32> left;
        std::vector<std::string> problems;
    } cases[] = {
        // Every zero length is a record that holds no message.
        {"padded with 100 MB of zeros",
         two + zeros,
         {},
         {1, 2},
         {"254 archives are corrupt, the first archive 2", "only the first 256 archives are read",
          "only the first 4194304 of its " + std::to_string(two.size() + zeros.size()) +
              " bytes are read"}},
        {"more records than the limit",
         five,
         three,
         {1, 2, 3},
         {"only the first 3 archives are read"}},
        {"a record over its limit", two, small, {}, {"archive 0 is truncated or too large"}},
        {"cut by the file's limit",
         two,
         cut,
         {1},
         {"only the first " + std::to_string(cut.file) + " of its " + std::to_string(two.size()) +
          " bytes are read"}},
        {"two zero lengths",
         two + std::string(8, '\0'),
         {},
         {1, 2},
         {"2 archives are corrupt, the first archive 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(File(), c.bytes);
        const Loaded loaded =
            LoadWith(platform::TrayArchives(platform::kTrayArchivesPath, c.limits));
        EXPECT_EQ(loaded.status, B_OK) << "damage is no reason to leave the file alone";
        EXPECT_EQ(loaded.left, c.left);
        EXPECT_EQ(loaded.problems, c.problems);
    }
}

// Save refuses the whole list when one limit is broken, so the file keeps its earlier archive.
TEST_F(TrayArchivesTest, NothingIsWrittenThatWouldNotReadBack)
{
    const std::string before = Saved({Archive(1)});
    platform::TrayArchives::Limits two;
    two.records = 2;
    platform::TrayArchives::Limits tiny;
    // Room for the one saved record and 4 bytes more, where three records are asked for.
    tiny.file = before.size() + 4;
    platform::TrayArchives::Limits small;
    // before is 8 + record bytes, so this is record - 5, one byte less than a body.
    small.record = static_cast<uint32>(before.size() - 13);
    for (const auto& limits : {two, tiny, small}) {
        const platform::TrayArchives store(platform::kTrayArchivesPath, limits);
        EXPECT_EQ(store.Save({Archive(1), Archive(2), Archive(3)}), B_BAD_VALUE);
        EXPECT_EQ(Read(File()), before);
    }
}

} // namespace
