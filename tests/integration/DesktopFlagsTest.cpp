// The desktop's command line as a user types it: relative boot folders, and values that are
// refused with what is wrong with them before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProcessTest.h"

namespace {

class DesktopFlags : public ProcessTest {
protected:
    // Runs the desktop in the test's folder with the clock's image; its exit status, and what
    // it said on standard error in `said`.
    int Run(const std::vector<std::string>& flags)
    {
        std::vector<std::string> argv = {DESKTOP_PROGRAM, "--image", CLOCK_IMAGE};
        argv.insert(argv.end(), flags.begin(), flags.end());
        ChildOptions options;
        options.directory = dir;
        // A file of its own each run: what a run said is all that file holds.
        options.errorFile = dir + "/stderr-" + std::to_string(++fRuns);
        const int status = ProcessTest::Run(argv, options).status;
        std::ifstream errors(options.errorFile);
        said = std::string(std::istreambuf_iterator<char>(errors), {});
        return status;
    }

    std::string said;

private:
    int fRuns = 0;
};

// The words of a command line, for a case's trace.
std::string Words(const std::vector<std::string>& flags)
{
    std::string line;
    for (const std::string& flag : flags)
        line += (line.empty() ? "" : " ") + flag;
    return line;
}

TEST_F(DesktopFlags, ARelativeBootFolderLiesInTheCurrentOne)
{
    ASSERT_EQ(Run({"--boot", "b0", "--ticks", "2"}), 0) << said;
    EXPECT_TRUE(std::filesystem::exists(dir + "/b0/home/config/settings/deskbar/tray"));
    // The same folder named another way is the same volume: the tray comes back from it.
    ASSERT_EQ(Run({"--boot", "./b1/../b0", "--ticks", "2"}), 0) << said;
    EXPECT_FALSE(std::filesystem::exists(dir + "/b1"));
    EXPECT_EQ(said, "");
}

TEST_F(DesktopFlags, ValuesThatCannotBeUsedAreRefusedWithWhatIsWrong)
{
    std::ofstream(dir + "/file") << "not a folder";
    const struct {
        std::vector<std::string> flags;
        int status;
        std::string said;
    } cases[] = {
        {{"--boot", "b0", "--tz", "America/New_Yrok", "--ticks", "1"},
         2,
         "lumitick-desktop: --tz wants a zone of the zone database (/usr/share/zoneinfo): there is "
         "none "
         "named \"America/New_Yrok\"\n"},
        {{"--boot", "b0", "--tz", "../../../etc/passwd", "--ticks", "1"}, 2, "there is none named"},
        {{"--boot", "b0", "--at", "2009-02-30 21:47:08", "--ticks", "1"},
         2,
         "lumitick-desktop: --at wants a date and time of the calendar as \"YYYY-MM-DD HH:MM:SS\", "
         "not "
         "\"2009-02-30 21:47:08\"\n"},
        {{"--boot", "b0", "--at", "2009-03-05 24:00:00", "--ticks", "1"},
         2,
         "not \"2009-03-05 24:00:00\""},
        {{"--boot", "b0", "--at", "1969-12-31 23:59:59", "--tz", "UTC", "--ticks", "1"},
         2,
         "lumitick-desktop: --at wants a time from 1970 to 2106\n"},
        {{"--boot", "b0", "--at"}, 2, "lumitick-desktop: --at wants \"YYYY-MM-DD HH:MM:SS\"\n"},
        {{"--boot", "file", "--ticks", "1"},
         1,
         "lumitick-desktop: cannot use " + dir + "/file as the boot volume: Not a directory\n"},
        {{"--boot", "b0", "--ticks", "1", "--presenter", "terminal"},
         2,
         "--ticks runs as fast as it can"},
        {{"--boot", "b0", "--presenter", "tv"},
         2,
         "lumitick-desktop: --presenter wants native, wayland, window, terminal, headless or "
         "auto\n"},
        {{"--boot", "b0", "--frobnicate"},
         2,
         "lumitick-desktop: unknown flag --frobnicate (lumitick-desktop --help lists them)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Words(c.flags));
        EXPECT_EQ(Run(c.flags), c.status);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir + "/b0/home/config/settings/deskbar/tray"))
            << "nothing ran";
    }
}

TEST_F(DesktopFlags, AKeptZoneThatIsNoZoneIsSaidAndTheHostsIsUsed)
{
    std::filesystem::create_directories(dir + "/b0/home/config/settings");
    std::ofstream(dir + "/b0/home/config/settings/timezone") << "Mars/Olympus_Mons\n";
    ASSERT_EQ(Run({"--boot", "b0", "--ticks", "1"}), 0) << said;
    EXPECT_EQ(said, "lumitick-desktop: no time zone named Mars/Olympus_Mons in the zone database "
                    "(/boot/home/config/settings/timezone): the host's zone is used\n");
}

} // namespace
