// The updater settings record and its 264-byte file.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "BootVolumeFixture.h"
#include "timesync/RoviDuridid.h"

namespace {

class UTSettingsFile : public BootVolumeFixture {
protected:
    std::string FilePath() const { return SettingsPath(kUTSettingsFileName); }

    UTSettings Load() const
    {
        UTSettings record;
        // Poisoned first, so a field that LoadUTSettings leaves unset shows up as 0xAA instead of
        // passing as a lucky zero.
        memset(&record, 0xAA, sizeof(record));
        LoadUTSettings(record);
        return record;
    }
};

// The file the defaults make, byte by byte.
std::string DefaultFileBytes()
{
    // Layout: enabled at 0, the name in 1 to 256, on boot at 257, manually at 258, every at 259,
    // the interval in 260 to 263. Only the name, the manual flag and the interval's low byte (0x3C
    // is 60) are nonzero.
    std::string bytes(264, '\0');
    bytes.replace(1, 24, "Enter a local NTP Server");
    bytes[258] = 0x01;
    bytes[260] = 0x3C;
    return bytes;
}

TEST_F(UTSettingsFile, MissingFileGivesTheDefaults)
{
    const UTSettings record = Load();
    EXPECT_EQ(record.enabled, 0);
    EXPECT_STREQ(record.serverName, "Enter a local NTP Server");
    EXPECT_EQ(record.updateOnBoot, 0);
    EXPECT_EQ(record.updateManually, 1);
    EXPECT_EQ(record.updateEvery, 0);
    EXPECT_EQ(record.intervalMinutes, 60);
    EXPECT_FALSE(HostFileExists(FilePath())) << "loading never creates the file";
}

TEST_F(UTSettingsFile, SavedDefaultsAreTheExact264Bytes)
{
    UTSettings record;
    SetDefaultUTSettings(record);
    SaveUTSettings(record);
    EXPECT_EQ(ReadHostFile(FilePath()), DefaultFileBytes());
}

TEST_F(UTSettingsFile, IntervalIsStoredLittleEndianAndSigned)
{
    const struct {
        int32 minutes;
        // Four bytes and the literal's own NUL. 1440 is 0x05A0, so A0 comes first, then 05.
        const char bytes[5];
    } cases[] = {
        {1440, "\xA0\x05\x00\x00"},
        {-5, "\xFB\xFF\xFF\xFF"},
        {0, "\x00\x00\x00\x00"},
    };
    for (const auto& c : cases) {
        UTSettings record;
        SetDefaultUTSettings(record);
        record.intervalMinutes = c.minutes;
        SaveUTSettings(record);
        // The length is given because a zero byte would otherwise end the expected string early.
        EXPECT_EQ(ReadHostFile(FilePath()).substr(260), std::string(c.bytes, 4)) << c.minutes;
        EXPECT_EQ(Load().intervalMinutes, c.minutes);
    }
}

TEST_F(UTSettingsFile, EveryFieldRoundTrips)
{
    UTSettings record;
    SetDefaultUTSettings(record);
    record.enabled = 1;
    memset(record.serverName, 0, sizeof(record.serverName));
    memset(record.serverName, 'n', 255); // the longest name: its NUL is byte 256
    record.updateOnBoot = 1;
    record.updateManually = 0;
    record.updateEvery = 1;
    // The lowest int32, written as a difference because 2147483648 does not fit an int.
    record.intervalMinutes = -2147483647 - 1;
    SaveUTSettings(record);

    const std::string bytes = ReadHostFile(FilePath());
    ASSERT_EQ(bytes.size(), 264u);
    EXPECT_EQ(bytes[255], 'n');
    EXPECT_EQ(bytes[256], '\0');
    // Comparing raw memory also pins the struct's layout to the file's: a padding byte or a moved
    // field would fail here.
    EXPECT_EQ(memcmp(bytes.data(), &record, 264), 0);
    const UTSettings loaded = Load();
    EXPECT_EQ(memcmp(&loaded, &record, 264), 0);
}

TEST_F(UTSettingsFile, NonzeroFlagBytesReadAsTrueAndAreStoredAsOne)
{
    std::string bytes = DefaultFileBytes();
    bytes[0] = 2;
    // Byte 257 is updateOnBoot. The two flags take different nonzero values, and both must come
    // back from the save as 1.
    bytes[257] = static_cast<char>(0xFF);
    WriteHostFile(FilePath(), bytes);

    const UTSettings loaded = Load();
    EXPECT_TRUE(loaded.enabled);
    EXPECT_TRUE(loaded.updateOnBoot);

    SaveUTSettings(loaded);
    const std::string saved = ReadHostFile(FilePath());
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(saved[257], 1);
}

TEST_F(UTSettingsFile, ShortFileFillsFromItsStartAndKeepsTheDefaultsForTheRest)
{
    // enabled, then "pool" and its NUL: the rest of the record is missing.
    WriteHostFile(FilePath(), std::string("\x01pool\0", 6));
    const UTSettings loaded = Load();
    EXPECT_EQ(loaded.enabled, 1);
    EXPECT_STREQ(loaded.serverName, "pool");
    // The default here is 1, so a loader that filled the missing bytes with zeros would fail.
    EXPECT_EQ(loaded.updateManually, 1);
    EXPECT_EQ(loaded.intervalMinutes, 60);
}

// A file that ends inside a field gives that field its default, never the file's bytes spliced
// with the default's.
TEST_F(UTSettingsFile, AFieldTheFileEndsInKeepsItsDefault)
{
    // The flag and the 12 characters of the name make 13 bytes; 244 zeros fill the name's 256, so
    // the next string starts at byte 257.
    std::string full = std::string("\x01pool.ntp.org", 13) + std::string(244, '\0');
    full += std::string("\x01\x00\x01\x1e\x00\x00\x00", 7); // on boot, every 30 minutes
    ASSERT_EQ(full.size(), 264u);
    const struct {
        size_t size;
        uint8 enabled;
        const char* server;
        uint8 onBoot, manually, every;
        int32 minutes;
    } cases[] = {
        {0, 0, "Enter a local NTP Server", 0, 1, 0, 60},
        {1, 1, "Enter a local NTP Server", 0, 1, 0, 60},
        {5, 1, "Enter a local NTP Server", 0, 1, 0, 60}, // "pool" without its end
        {13, 1, "Enter a local NTP Server", 0, 1, 0, 60},
        {14, 1, "pool.ntp.org", 0, 1, 0, 60}, // its NUL: the name is whole
        {257, 1, "pool.ntp.org", 0, 1, 0, 60},
        {258, 1, "pool.ntp.org", 1, 1, 0, 60},
        {260, 1, "pool.ntp.org", 1, 0, 1, 60},
        {261, 1, "pool.ntp.org", 1, 0, 1, 60}, // one byte of the interval
        {263, 1, "pool.ntp.org", 1, 0, 1, 60},
        {264, 1, "pool.ntp.org", 1, 0, 1, 30},
    };
    // A size of n holds bytes 0 to n - 1, so 258 just takes in the boot flag. Splicing would show:
    // 5 bytes would give "poolr a local NTP Server", and 261 bytes would give 30 minutes, since
    // 0x1E would replace the low byte of the default 60.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WriteHostFile(FilePath(), full.substr(0, c.size));
        const UTSettings loaded = Load();
        EXPECT_EQ(loaded.enabled, c.enabled);
        EXPECT_STREQ(loaded.serverName, c.server);
        EXPECT_EQ(loaded.updateOnBoot, c.onBoot);
        EXPECT_EQ(loaded.updateManually, c.manually);
        EXPECT_EQ(loaded.updateEvery, c.every);
        EXPECT_EQ(loaded.intervalMinutes, c.minutes);
    }
}

TEST_F(UTSettingsFile, ServerWithoutNulIsCutTo255Characters)
{
    std::string bytes = DefaultFileBytes();
    // Fills the name's 256 bytes and leaves no room for a NUL; the loader has to give up the last
    // character for one.
    bytes.replace(1, 256, std::string(256, 'x'));
    WriteHostFile(FilePath(), bytes);
    EXPECT_EQ(strlen(Load().serverName), 255u);
}

TEST_F(UTSettingsFile, LongerFileIsReadToByte264AndShrinksOnSave)
{
    WriteHostFile(FilePath(), DefaultFileBytes() + "trailing junk");
    const UTSettings loaded = Load();
    EXPECT_EQ(loaded.intervalMinutes, 60);
    SaveUTSettings(loaded);
    // Equality covers the length too: a save that only overwrote the first 264 bytes would leave
    // the junk behind them.
    EXPECT_EQ(ReadHostFile(FilePath()), DefaultFileBytes());
}

TEST_F(UTSettingsFile, BytesAfterTheNameAreWrittenAsZero)
{
    UTSettings record;
    SetDefaultUTSettings(record);
    // strcpy replaces just the first 10 bytes, so '#' stays behind the NUL in memory. The file
    // must hold the 9 characters and 247 zeros instead, 256 in all.
    memset(record.serverName, '#', sizeof(record.serverName));
    strcpy(record.serverName, "ntp.local");
    SaveUTSettings(record);
    const std::string bytes = ReadHostFile(FilePath());
    EXPECT_EQ(bytes.substr(1, 256), std::string("ntp.local") + std::string(247, '\0'));
}

} // namespace
