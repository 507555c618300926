// The platform against the real systemd-timedated and polkitd, on a system bus of the test's
// own. Nothing here can reach the machine's clock or zone:
// - the program runs in a mount namespace of its own (its main re-runs it under
//   `unshare --mount --propagation private`), where /etc is an overlay whose changes land in the
//   test's folder and never propagate out; /usr/share/polkit-1/actions is one too, so that the
//   time service may ask polkit about others as the action's owner (as the machine's does as
//   root);
// - timedated runs as nobody with no capabilities at all (bounding set empty), so its SetTime
//   and its telling the kernel a zone can only fail; dbus-daemon runs as nobody; polkitd keeps
//   only the two capabilities it needs to become its own user;
// - the probe runs as a user of the overlay's own, with no capabilities.
// timedated works NTP out from the service manager, which is not on this bus: the overlay's
// list of NTP services is empty, so it reports NTP off.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "BusFixture.h"
#include "Prerequisite.h"

namespace {

using namespace std::chrono_literals;

constexpr char kInsideVariable[] = "LUMITICK_IN_MOUNT_NAMESPACE";
constexpr char kTimedated[] = "/lib/systemd/systemd-timedated";
constexpr char kPolkitd[] = "/usr/lib/polkit-1/polkitd";
constexpr char kActions[] = "/usr/share/polkit-1/actions";
constexpr char kTimedateActions[] = "/usr/share/polkit-1/actions/org.freedesktop.timedate1.policy";
// The overlay's own user, whom the probe runs as, and nobody, whom the services run as.
constexpr char kTestUser[] = "lumitest";
constexpr char kTestUid[] = "4242";
constexpr char kNobody[] = "65534";

std::string sRefusal; // why the tests cannot run here; empty inside the namespace

std::string Link(const char* path)
{
    char target[PATH_MAX] = {};
    const ssize_t length = readlink(path, target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

bool Append(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::app);
    out << text;
    return static_cast<bool>(out);
}

class RealService : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        REQUIRE_PREREQUISITE(sRefusal.empty(), sRefusal);
        for (const char* program : {kTimedated, kPolkitd})
            REQUIRE_PREREQUISITE(access(program, X_OK) == 0,
                                 program << " is missing: `./dev` installs systemd and polkitd");
        REQUIRE_PREREQUISITE(HaveProgram("dbus-daemon") && HaveProgram("setpriv"),
                             "dbus-daemon and setpriv are missing: `./dev` installs them");
        Overlay("/etc", "etc", kNobody);
        Overlay(kActions, "actions", nullptr);
        // Only here: the test's user, an empty list of NTP services, and the time service named
        // the owner of its actions.
        ASSERT_TRUE(Append("/etc/passwd", std::string(kTestUser) + ":x:" + kTestUid + ":" +
                                              kTestUid + "::/nonexistent:/usr/sbin/nologin\n"));
        ASSERT_TRUE(Append("/etc/group", std::string(kTestUser) + ":x:" + kTestUid + ":\n"));
        mkdir("/etc/systemd", 0755);
        mkdir("/etc/systemd/ntp-units.d", 0755);
        std::ofstream("/etc/systemd/ntp-units.d/80-systemd-timesync.list");
        mkdir("/etc/polkit-1", 0755);
        mkdir("/etc/polkit-1/rules.d", 0755);
        std::string policy = ReadFile(kTimedateActions);
        ASSERT_FALSE(policy.empty()) << kTimedateActions << " is missing (systemd)";
        const std::string owner =
            "<annotate key=\"org.freedesktop.policykit.owner\">unix-user:nobody</annotate>";
        for (size_t at = policy.find("<defaults>"); at != std::string::npos;
             at = policy.find("<defaults>", at + owner.size() + 10))
            policy.insert(at, owner);
        std::ofstream(kTimedateActions, std::ios::trunc) << policy;
        zoneBefore = Link("/etc/localtime");
    }

    void TearDown() override
    {
        Unmount();
        BusFixture::TearDown();
    }

    // Detached: the services still running see theirs until they are ended.
    void Unmount()
    {
        for (const std::string& mounted : mounts)
            umount2(mounted.c_str(), MNT_DETACH);
        mounts.clear();
    }

    void Overlay(const std::string& target, const std::string& name, const char* upperOwner)
    {
        const std::string upper = dir + "/" + name + "-upper";
        const std::string work = dir + "/" + name + "-work";
        ASSERT_EQ(mkdir(upper.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        if (upperOwner != nullptr) {
            const uid_t id = static_cast<uid_t>(atoi(upperOwner));
            ASSERT_EQ(chown(upper.c_str(), id, id), 0);
        }
        const std::string options =
            "lowerdir=" + target + ",upperdir=" + upper + ",workdir=" + work;
        ASSERT_EQ(mount("overlay", target.c_str(), "overlay", 0, options.c_str()), 0)
            << target << ": " << strerror(errno);
        mounts.insert(mounts.begin(), target);
    }

    // polkit allows the test's user `action` without asking.
    void Allow(const char* action)
    {
        std::ofstream("/etc/polkit-1/rules.d/50-lumitick-test.rules")
            << "polkit.addRule(function(action, subject) {\n"
               "    if (action.id == \""
            << action << "\" && subject.user == \"" << kTestUser
            << "\")\n"
               "        return polkit.Result.YES;\n"
               "});\n";
    }

    void StartServices()
    {
        StartBus({"setpriv", "--reuid", kNobody, "--regid", kNobody, "--clear-groups",
                  "--inh-caps=-all", "--bounding-set=-all", "--"});
        ChildOptions options;
        options.environment = {BusAssignment()};
        options.captureOutput = true;
        options.errorFile = dir + "/polkitd.log";
        std::string said;
        ASSERT_TRUE(Start({"setpriv", "--inh-caps=-all", "--bounding-set=-all,+setuid,+setgid",
                           "--", kPolkitd},
                          options)
                        .ReadUntil("Acquired the name", &said, 30))
            << said << ReadFile(dir + "/polkitd.log");
        ChildOptions plain;
        plain.environment = {BusAssignment()};
        plain.outputFile = dir + "/timedated.log";
        Start({"setpriv", "--reuid", kNobody, "--regid", kNobody, "--clear-groups",
               "--inh-caps=-all", "--bounding-set=-all", "--", kTimedated},
              plain);
        // Until timedated has its name: a bounded wait for a daemon to start, not a timing.
        for (int tries = 0; tries < 300; tries++) {
            std::string ignored;
            if (Probe({"status"}, AsTheUser(), &ignored).out.rfind("answers=1", 0) == 0)
                return;
            std::this_thread::sleep_for(100ms);
        }
        FAIL() << "timedated never answered:\n" << ReadFile(dir + "/timedated.log");
    }

    static std::vector<std::string> AsTheUser()
    {
        return {"setpriv", "--reuid",        kTestUid,          "--regid",
                kTestUid,  "--clear-groups", "--inh-caps=-all", "--bounding-set=-all",
                "--"};
    }

    std::vector<std::string> mounts;
    std::string zoneBefore;
};

TEST_F(RealService, TheComputersZoneIsSetWhereThePolicyAllowsAndRefusedInWordsWhereNot)
{
    struct Case {
        const char* what;
        const char* allowed; // the action a rule allows, or none
        std::string answer;  // the probe's line starts so
        bool zoneSet;
    };
    const Case cases[] = {
        {"a rule allows it", "org.freedesktop.timedate1.set-timezone", "done", true},
        {"no rule", nullptr, "not-authorised not authorised by the system's policy (polkit)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.allowed != nullptr)
            Allow(c.allowed);
        StartServices();
        // A zone the machine does not have now, so that a change shows.
        const char* zone = zoneBefore.find("Pacific/Chatham") == std::string::npos
                               ? "Pacific/Chatham"
                               : "Asia/Kathmandu";
        std::string said;
        const RunResult result = Probe({"set-zone", zone}, AsTheUser(), &said);
        EXPECT_EQ(result.out.rfind(c.answer, 0), 0u) << result.out << said;
        const std::string now = Link("/etc/localtime");
        if (c.zoneSet)
            EXPECT_NE(now.find(std::string("zoneinfo/") + zone), std::string::npos) << now;
        else
            EXPECT_EQ(now, zoneBefore);
        // With the overlay gone, /etc is the machine's again: its zone is as it was.
        Unmount();
        EXPECT_EQ(Link("/etc/localtime"), zoneBefore);
    }
}

TEST_F(RealService, ASetTheServiceRefusesIsSaidInWords)
{
    struct Case {
        const char* what;
        const char* allowed;
        const char* set;    // "user" (Set, Update Time Now) or "timer" (a boot or periodic sync)
        const char* answer; // the probe's line
        const char* words;  // in what the platform said
    };
    const Case cases[] = {
        {"Set, no rule", nullptr, "user", "not-authorised errno=1\n",
         "The host's clock was not set: not authorised by the system's policy (polkit)"},
        {"a sync, no rule", nullptr, "timer", "not-authorised errno=1\n",
         "The host's clock was not set: not authorised by the system's policy (polkit)"},
        // Allowed, but the service itself may not set the clock here.
        {"Set, allowed", "org.freedesktop.timedate1.set-time", "user", "failed errno=5\n",
         "The host's clock was not set: the time service refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.allowed != nullptr)
            Allow(c.allowed);
        StartServices();
        std::string said;
        // timedated reads the kernel's state: on a machine whose clock an NTP service keeps
        // synchronised, the platform does not ask it to set the clock at all.
        const bool synchronised =
            Probe({"status"}, AsTheUser(), &said).out.find("synchronised=1") != std::string::npos;
        const RunResult result = Probe({"set-clock", "1234567890", c.set}, AsTheUser(), &said);
        EXPECT_EQ(result.out, synchronised ? "kept-by-ntp errno=16\n" : c.answer) << said;
        EXPECT_NE(said.find(synchronised ? "the kernel's clock is synchronised" : c.words),
                  std::string::npos)
            << said;
    }
}

// Re-runs the program inside a mount namespace of its own, as root; where that cannot be, the
// tests say why.
std::string EnterMountNamespace(int argc, char** argv)
{
    if (getenv(kInsideVariable) != nullptr) {
        if (Link("/proc/self/ns/mnt") == Link("/proc/1/ns/mnt"))
            return std::string(kInsideVariable) + " is set, but this is the machine's namespace";
        return "";
    }
    if (geteuid() != 0)
        return "the real time service's tests need root (mount namespaces, overlays, users)";
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return "cannot find the test program's own path";
    std::vector<std::string> command = {"unshare", "--mount", "--propagation",
                                        "private", "--",      self};
    for (int i = 1; i < argc; i++)
        command.push_back(argv[i]);
    std::vector<char*> pointers = ArgvPointers(command);
    setenv(kInsideVariable, "1", 1);
    execvp("unshare", pointers.data());
    unsetenv(kInsideVariable);
    return std::string("cannot run unshare: ") + strerror(errno);
}

} // namespace

int main(int argc, char** argv)
{
    // Listing the tests needs no namespace.
    bool listing = false;
    for (int i = 1; i < argc; i++)
        listing = listing || strcmp(argv[i], "--gtest_list_tests") == 0;
    sRefusal = listing ? "" : EnterMountNamespace(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
