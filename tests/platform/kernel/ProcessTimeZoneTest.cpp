// The host's zone followed while loopers run: a zone file swapped, rewritten or re-linked under a
// looper whose runner reads the local time shows at the first tick of the next second, and not
// before (the look costs one read a second); a zone pinned through the platform shows at once.
// All on the manual time line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <OS.h>

#include "Prerequisite.h"
#include "ProcessTest.h"
#include "app/RunnerTable.h"
#include "kernel/PlatformClock.h"

namespace {

namespace fs = std::filesystem;

enum { kTick = 'tick', kSync = 'sync' };

// 2024-01-01 00:00:00 UTC; India is 5 h 30 min ahead all year.
constexpr time_t kNewYear = 1704067200;
constexpr long kIndia = 19800; // seconds east of UTC
constexpr char kZoneFolder[] = "/usr/share/zoneinfo";

// Notes, for each tick, the second it read and how far east of UTC the local time then was.
class ZoneReader : public BHandler {
public:
    ZoneReader() : BHandler("zone reader") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kSync) {
            message->SendReply('done');
            return;
        }
        if (message->what != kTick) {
            BHandler::MessageReceived(message);
            return;
        }
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        std::lock_guard<std::mutex> lock(fLock);
        fReadings.push_back({now, local.tm_gmtoff});
    }
    struct Reading {
        time_t second;
        long east;
    };
    std::vector<Reading> Readings()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fReadings;
    }

private:
    std::mutex fLock;
    std::vector<Reading> fReadings;
};

// A looper with a runner that ticks every 50 ms and reads the local time, from a whole second
// on. `change` runs 100 ms into the first second; the ticks go on until the second after it.
std::vector<ZoneReader::Reading> TicksAroundAChange(time_t startSecond,
                                                    const std::function<void()>& change)
{
    platform::PinWallClock(static_cast<bigtime_t>(startSecond) * 1000000);
    auto* looper = new BLooper("zone looper");
    auto* reader = new ZoneReader;
    looper->AddHandler(reader);
    looper->Run();
    const BMessenger target(reader);
    std::vector<ZoneReader::Reading> readings;
    {
        const BMessage tick(kTick);
        BMessageRunner runner(target, &tick, 1000);
        auto step = [&](int ticks) {
            for (int i = 0; i < ticks; i++) {
                platform::AdvanceTime(platform::kRunnerGranularity);
                platform::RunnerTable::Flush();
                BMessage sync(kSync), reply;
                target.SendMessage(&sync, &reply);
            }
        };
        step(2);
        change();
        step(20);
        readings = reader->Readings();
    }
    if (looper->Lock())
        looper->Quit();
    delete reader;
    return readings;
}

// Empty when the zone changed from UTC to India at the first tick of the second after the
// change and not before; else what went wrong.
std::string ChangeShownAtTheNextSecond(const std::vector<ZoneReader::Reading>& readings,
                                       time_t startSecond)
{
    if (readings.size() != 22)
        return "ticks: " + std::to_string(readings.size());
    for (size_t i = 0; i < readings.size(); i++) {
        const bool nextSecond = readings[i].second > startSecond;
        const long expected = nextSecond ? kIndia : 0;
        if (readings[i].east != expected)
            return "tick " + std::to_string(i) + " at second " +
                   std::to_string(readings[i].second - startSecond) + " shows " +
                   std::to_string(readings[i].east) + " s east";
    }
    return "";
}

void Copy(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Puts `with` in the place of `path` at once, as installers and `ln -sf` do.
void RenameOver(const fs::path& with, const fs::path& path)
{
    ASSERT_EQ(rename(with.c_str(), path.c_str()), 0) << strerror(errno);
}

class Zone : public testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetClock();
        platform::SetManualTime(true);
        char name[] = "/tmp/lumitick-zone-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        Copy(fs::path(kZoneFolder) / "UTC", dir / "utc");
        Copy(fs::path(kZoneFolder) / "Asia/Kolkata", dir / "india");
    }
    void TearDown() override
    {
        platform::ResetClock();
        fs::remove_all(dir);
    }

    fs::path dir;
};

} // namespace

TEST_F(Zone, AZoneFileChangedUnderARunningLooperShowsAtTheNextSecond)
{
    const struct {
        const char* how;
        const char* zone; // what TZ names, in the test's folder
        std::function<void(const fs::path&)> prepare;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"replaced by a rename", "zone", [](const fs::path& d) { Copy(d / "utc", d / "zone"); },
         [](const fs::path& d) {
             Copy(d / "india", d / "zone.new");
             RenameOver(d / "zone.new", d / "zone");
         }},
        {"rewritten in place", "zone", [](const fs::path& d) { Copy(d / "utc", d / "zone"); },
         [](const fs::path& d) {
             // The inode stays; the C library tells the contents apart by the modification
             // time in whole seconds, which a rewrite after the file was first read moves on.
             std::ifstream india(d / "india", std::ios::binary);
             std::ofstream zone(d / "zone", std::ios::binary | std::ios::trunc);
             zone << india.rdbuf();
             zone.close();
             timespec later[2] = {{0, UTIME_OMIT}, {}};
             clock_gettime(CLOCK_REALTIME, &later[1]);
             later[1].tv_sec += 3600;
             ASSERT_EQ(utimensat(AT_FDCWD, (d / "zone").c_str(), later, 0), 0);
         }},
        {"a link re-pointed", "link",
         [](const fs::path& d) { fs::create_symlink(d / "utc", d / "link"); },
         [](const fs::path& d) {
             fs::create_symlink("india", d / "link.new");
             RenameOver(d / "link.new", d / "link");
         }},
        {"the file behind a link replaced", "link",
         [](const fs::path& d) {
             Copy(d / "utc", d / "target");
             fs::create_symlink(d / "target", d / "link");
         },
         [](const fs::path& d) {
             Copy(d / "india", d / "target.new");
             RenameOver(d / "target.new", d / "target");
         }},
    };
    time_t start = kNewYear;
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A folder of its own: the C library may take a new file that got an old one's inode
        // within the same second for the old one.
        const fs::path d = dir / std::to_string(folder++);
        fs::create_directory(d);
        Copy(dir / "utc", d / "utc");
        Copy(dir / "india", d / "india");
        c.prepare(d);
        const std::string zone = (d / c.zone).string();
        platform::PinTimeZone(zone.c_str());
        start += 10;
        EXPECT_EQ(
            ChangeShownAtTheNextSecond(TicksAroundAChange(start, [&] { c.change(d); }), start), "");
        EXPECT_STREQ(getenv("TZ"), zone.c_str()) << "TZ reads as it did";
    }
}

TEST_F(Zone, AZonePinnedWhileALooperRunsShowsAtTheNextTick)
{
    platform::PinTimeZone("UTC");
    const std::vector<ZoneReader::Reading> readings =
        TicksAroundAChange(kNewYear, [] { platform::PinTimeZone("Asia/Kolkata"); });
    ASSERT_EQ(readings.size(), 22u);
    EXPECT_EQ(readings[1].east, 0);
    for (size_t i = 2; i < readings.size(); i++)
        EXPECT_EQ(readings[i].east, kIndia) << i;
}

TEST_F(Zone, ANameThatIsNoFileKeepsItsRules)
{
    // Rules in TZ itself name no file to follow; a change of other files leaves them alone.
    platform::PinTimeZone("IST-5:30");
    const std::vector<ZoneReader::Reading> readings = TicksAroundAChange(kNewYear, [&] {
        Copy(dir / "utc", dir / "india.new");
        RenameOver(dir / "india.new", dir / "india");
    });
    ASSERT_EQ(readings.size(), 22u);
    for (const ZoneReader::Reading& reading : readings)
        EXPECT_EQ(reading.east, kIndia);
    EXPECT_STREQ(getenv("TZ"), "IST-5:30");
}

namespace {

// Set in the program that runs inside the namespace.
constexpr char kInside[] = "LUMITICK_ZONE_TEST_INSIDE";
constexpr int kNoNamespace = 77;

class HostZone : public ProcessTest {
protected:
    // Runs this test again in a fresh program inside a user and mount namespace of its own, with
    // `etc` in the place of /etc and TZ unset; its exit status, or kNoNamespace, and what it
    // wrote in `said`. (A program with threads cannot enter a user namespace itself, so
    // util-linux's unshare makes it.)
    int RunAgainWithEtc(const fs::path& etc)
    {
        const std::vector<std::string> unshare = {"unshare", "--user", "--map-root-user",
                                                  "--mount"};
        std::vector<std::string> probe = unshare;
        probe.push_back("true");
        if (Run(probe).status != 0)
            return kNoNamespace;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::vector<std::string> command = unshare;
        command.insert(
            command.end(),
            {"sh", "-c",
             "mount --bind \"$1\" /etc || exit 77; exec env -u TZ " + std::string(kInside) +
                 "=1 \"$2\" \"$3\"",
             "sh", etc.string(), fs::read_symlink("/proc/self/exe").string(),
             std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
        const RunResult result = Run(command);
        said = result.out;
        return result.status;
    }

    std::string said;
};

} // namespace

// TZ unset: the host's zone is /etc/localtime, here a link re-pointed from UTC to India as the
// system's own tools do it, in a namespace where the test's folder stands for /etc.
TEST_F(HostZone, ALocaltimeLinkReplacedWithTZUnsetShowsAtTheNextSecond)
{
    if (getenv(kInside) != nullptr) {
        ASSERT_EQ(getenv("TZ"), nullptr);
        platform::SetManualTime(true);
        EXPECT_EQ(ChangeShownAtTheNextSecond(
                      TicksAroundAChange(kNewYear,
                                         [] {
                                             fs::create_symlink(fs::path(kZoneFolder) /
                                                                    "Asia/Kolkata",
                                                                "/etc/localtime.new");
                                             RenameOver("/etc/localtime.new", "/etc/localtime");
                                         }),
                      kNewYear),
                  "");
        platform::ResetClock();
        return;
    }
    const fs::path etc = dir + "/etc";
    fs::create_directory(etc);
    fs::create_symlink(fs::path(kZoneFolder) / "UTC", etc / "localtime");
    const int status = RunAgainWithEtc(etc);
    REQUIRE_PREREQUISITE(status != kNoNamespace,
                         "needs a user and mount namespace (install util-linux and allow user "
                         "namespaces: sysctl user.max_user_namespaces)");
    EXPECT_EQ(status, 0) << "the run inside the namespace failed:\n" << said;
}
