// The tray's archive file: each record stands alone.
#include <gtest/gtest.h>

#include "../storage/TempBootVolume.h"
#include "deskbar/TrayArchives.h"

namespace {

class TrayArchivesTest : public TempBootVolume {
protected:
    std::string File() const { return Host("home/config/settings/deskbar/tray"); }

    static int32 N(const BMessage& archive)
    {
        int32 n = -1;
        archive.FindInt32("n", &n);
        return n;
    }

    static BMessage Archive(int32 n)
    {
        BMessage archive('item');
        archive.AddInt32("n", n);
        return archive;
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
    const size_t record = (good.size() - 8) / 3; // equal records: length and body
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

} // namespace
