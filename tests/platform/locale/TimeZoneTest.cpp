// The session's time zone: names checked against the host's zone database, the zones to choose
// from, and the zone applied to the whole process at once and kept in the boot volume.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <LocaleRoster.h>
#include <Message.h>
#include <TimeZone.h>

#include "../storage/TempBootVolume.h"
#include "kernel/PlatformClock.h"
#include "locale/ZoneDatabase.h"

namespace {

// Zone names go through the name check, BTimeZone and the locale roster, and the outcome is read
// back from two independent places: the local time the C library gives and the settings file in a
// temporary boot volume. A zone that is accepted has to show in both, and a refused one in
// neither. The zone and TZDIR belong to the whole process, not to the fixture, so the clock is
// reset around each test and TZDIR is put back by the test that changes it.
class TimeZone : public TempBootVolume {
protected:
    void SetUp() override
    {
        // The base makes the volume before the clock is reset, and TearDown goes the opposite way,
        // so both resets run between the base's SetUp and TearDown.
        TempBootVolume::SetUp();
        platform::ResetClock();
    }
    void TearDown() override
    {
        platform::ResetClock();
        TempBootVolume::TearDown();
    }

    // The local time of 2024-07-01 12:00 UTC in the process's zone now.
    static std::string Summer()
    {
        const time_t instant = 1719835200;
        tm local;
        // POSIX does not oblige localtime_r to read TZ again as localtime does, so the text shows
        // the zone the process has already taken up.
        localtime_r(&instant, &local);
        char text[32];
        // The abbreviation tells apart zones that share an offset at this instant.
        strftime(text, sizeof text, "%H:%M %Z", &local);
        return text;
    }

    // Gives the raw content, so the expected texts include the line break that ends the file.
    std::string Kept() const { return Read(Host("home/config/settings/timezone")); }
};

TEST_F(TimeZone, OnlyNamesOfTheZoneDatabaseAreZones)
{
    const struct {
        std::string name;
        bool zone;
    } cases[] = {
        {"Europe/Berlin", true},
        {"UTC", true},
        {"America/Argentina/Buenos_Aires", true},
        {"America/New_Yrok", false},
        {"europe/berlin", false},
        {"", false},
        {"Europe", false},           // a folder of the database
        {"zone1970.tab", false},     // a file of it that is no zone
        {"CET-1CEST,M3.5.0", false}, // a rule, not a name
        {"../../../etc/passwd", false},
        {"/usr/share/zoneinfo/UTC", false},
        {"Europe//Berlin", false},
        {"Europe/./Berlin", false},
        {"Europe/Berlin/", false},
        {"Europe/Berlin\n", false},
        {"Europe/Berlin " + std::string(200, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::IsTimeZoneName(c.name.c_str()), c.zone);
        // The constructor itself reports nothing; a malformed name and a merely unknown one both
        // show up as B_NAME_NOT_FOUND in InitCheck.
        EXPECT_EQ(BTimeZone(c.name.c_str()).InitCheck(), c.zone ? B_OK : B_NAME_NOT_FOUND);
    }
    // Checked outside the table because a std::string cannot be made from a null pointer.
    EXPECT_FALSE(platform::IsTimeZoneName(nullptr));
}

// Files of a database that are zone files but name no zone of their own, and links of it that
// lead out of it, are no zones.
TEST_F(TimeZone, RulesOnlyFilesAndLinksOutOfTheDatabaseAreNoZones)
{
    const std::string database = fRoot + "-zones", outside = fRoot + "-outside";
    std::filesystem::create_directories(database + "/Europe");
    std::filesystem::create_directories(outside);
    const std::string berlin = platform::ZoneDatabaseFolder() + "/Europe/Berlin";
    // All four copies hold the same genuine zone data, so a refusal below must come from the name
    // or the place of a file, not from its content.
    for (const std::string& copy : {database + "/Europe/Berlin", database + "/posixrules",
                                    database + "/Factory", outside + "/Mars"})
        std::filesystem::copy_file(berlin, copy);
    // A relative target is resolved from the link's own folder, so this one stays in the database
    // and counts as a zone.
    ASSERT_EQ(symlink("Europe/Berlin", (database + "/Berlin").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/Mars").c_str(), (database + "/Mars").c_str()), 0);
    ASSERT_EQ(symlink("/etc/localtime", (database + "/localtime").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that did so
    // would hang here instead of answering.
    ASSERT_EQ(mkfifo((database + "/Fifo").c_str(), 0600), 0);
    const char* kept = getenv("TZDIR");
    // setenv may invalidate the text getenv returned, so it is copied first; afterwards the
    // pointer is only compared with null.
    const std::string before = kept != nullptr ? kept : "";
    setenv("TZDIR", database.c_str(), 1);
    const struct {
        const char* name;
        bool zone;
    } cases[] = {
        {"Europe/Berlin", true}, {"Berlin", true}, {"posixrules", false}, {"Factory", false},
        {"localtime", false},    {"Mars", false},  {"Fifo", false},
    };
    // EXPECT rather than ASSERT: a failing row must not leave the test before TZDIR is restored
    // and the folders are removed.
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsTimeZoneName(c.name), c.zone) << c.name;
    if (kept != nullptr)
        setenv("TZDIR", before.c_str(), 1);
    else
        unsetenv("TZDIR");
    std::filesystem::remove_all(database);
    std::filesystem::remove_all(outside);
}

TEST_F(TimeZone, TheZonesToChooseFromAreTheDatabasesOwnBesideUtc)
{
    BMessage zones;
    ASSERT_EQ(BLocaleRoster::Default()->GetAvailableTimeZones(&zones), B_OK);
    std::vector<std::string> names;
    const char* name = nullptr;
    // The index runs until the message has no further string, and each name is copied out of it.
    for (int32 i = 0; zones.FindString("timeZone", i, &name) == B_OK; i++)
        names.push_back(name);
    EXPECT_GT(names.size(), 300u);
    // The order is by bytes, so UTC stands after the Pacific zones and not at the front.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const auto has = [&names](const char* zone) {
        return std::find(names.begin(), names.end(), zone) != names.end();
    };
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Pacific/Apia"})
        EXPECT_TRUE(has(zone)) << zone;
    // Aliases, fixed offsets and the database's own files are no choices.
    for (const char* zone : {"US/Eastern", "Etc/GMT+5", "posixrules", "Factory", "localtime"})
        EXPECT_FALSE(has(zone)) << zone;
    // Whatever is offered must also pass the name check, or choosing it would be refused.
    for (const std::string& zone : names)
        EXPECT_TRUE(platform::IsTimeZoneName(zone.c_str())) << zone;
    EXPECT_EQ(BLocaleRoster::Default()->GetAvailableTimeZones(nullptr), B_BAD_VALUE);
}

TEST_F(TimeZone, AChosenZoneAppliesAtOnceAndIsKept)
{
    BLocaleRoster* roster = BLocaleRoster::Default();
    ASSERT_EQ(roster->SetDefaultTimeZone(BTimeZone("Asia/Tokyo")), B_OK);
    // Tokyo is nine hours ahead of UTC, so 12:00 becomes 21:00; New York in July is four behind,
    // which gives 08:00 below.
    EXPECT_EQ(Summer(), "21:00 JST");
    BTimeZone current;
    ASSERT_EQ(roster->GetDefaultTimeZone(&current), B_OK);
    EXPECT_STREQ(current.ID().String(), "Asia/Tokyo");
    // A BTimeZone made without a name stands for the zone in use.
    EXPECT_STREQ(BTimeZone().ID().String(), "Asia/Tokyo");
    EXPECT_EQ(Kept(), "Asia/Tokyo\n");
    std::string saved;
    // Reading takes the line break off again, so the name comes back as it was set.
    ASSERT_TRUE(platform::ReadSavedTimeZone(&saved));
    EXPECT_EQ(saved, "Asia/Tokyo");

    ASSERT_EQ(roster->SetDefaultTimeZone(BTimeZone("America/New_York")), B_OK);
    EXPECT_EQ(Summer(), "08:00 EDT");
    EXPECT_EQ(Kept(), "America/New_York\n");

    // A name the database does not know changes nothing.
    EXPECT_EQ(roster->SetDefaultTimeZone(BTimeZone("America/New_Yrok")), B_NAME_NOT_FOUND);
    EXPECT_EQ(Summer(), "08:00 EDT");
    EXPECT_EQ(Kept(), "America/New_York\n");
}

TEST_F(TimeZone, AKeptFileThatNamesNoZoneIsNotUsed)
{
    const struct {
        // A std::string with a given length, because one row has a zero byte inside: 13 characters
        // of Europe/Berlin, the zero and an x make 15 bytes. Cut off at the zero, it would pass
        // for a good name.
        std::string content;
        const char* zone;    // nullptr: not used
        // A well-formed name that the database lacks is quoted in the message; text that cannot be
        // a name, such as one with an escape sequence, is not repeated.
        const char* problem; // what is said then
    } cases[] = {
        {"Europe/Berlin\n", "Europe/Berlin", ""},
        {"  Europe/Lisbon \r\n", "Europe/Lisbon", ""},
        {"Mars/Olympus_Mons\n", nullptr,
         "no time zone named Mars/Olympus_Mons in the zone database"},
        {"../../etc/passwd", nullptr, "no time zone's name"},
        {"Europe/Berlin\x1b[2J", nullptr, "no time zone's name"},
        {std::string("Europe/Berlin\0x", 15), nullptr, "no time zone's name"},
        {std::string(100000, 'A'), nullptr, "no time zone's name"},
        {"", nullptr, "no time zone's name"},
    };
    for (const auto& c : cases) {
        // Shortened so that the row of 100000 letters does not flood the output of a failure.
        SCOPED_TRACE(c.content.substr(0, 40));
        Write(Host("home/config/settings/timezone"), c.content);
        // Fresh strings for each row, so a refused file is seen to leave the zone empty.
        std::string zone, problem;
        EXPECT_EQ(platform::ReadSavedTimeZone(&zone, &problem), c.zone != nullptr);
        EXPECT_EQ(zone, c.zone != nullptr ? c.zone : "");
        EXPECT_EQ(problem, c.problem);
    }
    std::filesystem::remove(Host("home/config/settings/timezone"));
    std::string zone, problem;
    EXPECT_FALSE(platform::ReadSavedTimeZone(&zone, &problem));
    EXPECT_EQ(problem, "") << "no file is no problem";
}

} // namespace
