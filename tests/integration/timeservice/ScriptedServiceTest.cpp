// The platform's set of the host's clock against a scripted time service of the test's own on a
// private bus. The probe runs without CAP_SYS_TIME (BusFixture::WithoutSettingTheClock), so it
// cannot set the machine's clock itself, and the scripted service sets nothing: it notes what it
// was asked.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BusFixture.h"

namespace {

// Given to the probe in whole seconds, while the service's log shows microseconds: 1234567891
// becomes 1234567891000000 in the expected lines below.
constexpr char kSeconds[] = "1234567891";

// Each search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa". No hit gives 0, which is how a row asserts that something was not said.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

class ScriptedService : public BusFixture {
protected:
    // Needs StartBus() first, since the child is told the address of the running bus. The child
    // prints "ready" only after it owns its name, so waiting for that word keeps the probe from
    // asking before anyone can answer.
    void StartService(const std::vector<std::string>& script)
    {
        std::vector<std::string> argv = {SCRIPTED_TIMEDATE, "--log", dir + "/service.log"};
        argv.insert(argv.end(), script.begin(), script.end());
        ChildOptions options;
        options.environment = {BusAssignment()};
        options.captureOutput = true;
        options.errorFile = dir + "/service.err";
        std::string said;
        ASSERT_TRUE(Start(argv, options).ReadUntil("ready\n", &said, 30))
            << said << ReadFile(dir + "/service.err");
    }
};

TEST_F(ScriptedService, ASetCarriesTheTimeInMicrosecondsAndAsksForAPasswordOnlyForTheUser)
{
    const std::string kAsked =
        "SetTime 1234567891000000 relative=0 interactive=1 allow-interactive=1\n";
    // `interactive` is an argument of the call, while `allow-interactive` is a flag in the
    // message's header. The two are logged apart so that a timer's set is seen to leave both off.
    const std::string kUnasked =
        "SetTime 1234567891000000 relative=0 interactive=0 allow-interactive=0\n";
    const std::string kRefused = "org.freedesktop.DBus.Error.AccessDenied";
    struct Case {
        const char* what;
        std::vector<std::string> script; // the service's; empty: none on the bus
        // This alone decides whether a service is started: an empty script with true runs one that
        // accepts every set.
        bool serviceThere;
        std::vector<std::string> sets; // "user" or "timer", one set each
        std::string answers;           // the probe's lines
        std::string asked;             // the service's log
        const char* reason;            // in what the platform said, as often as `reasonCount`
        size_t reasonCount;
    };
    // An empty `asked` means the set ended before any SetTime call. With "--ntp", for example, two
    // sets give two errno=16 (EBUSY) lines and no log, whereas a refusal is logged first and then
    // comes back as errno=1 (EPERM) or errno=5 (EIO).
    const Case cases[] = {
        {"for the user", {}, true, {"user"}, "done errno=0\n", kAsked, "not set", 0},
        {"for a timer", {}, true, {"timer"}, "done errno=0\n", kUnasked, "not set", 0},
        {"NTP on",
         {"--ntp"},
         true,
         {"user", "timer"},
         "kept-by-ntp errno=16\nkept-by-ntp errno=16\n",
         "",
         "the system keeps its clock by NTP (the time service's NTP is on)",
         2},
        {"the kernel's clock synchronised",
         {"--synchronised"},
         true,
         {"timer"},
         "kept-by-ntp errno=16\n",
         "",
         "the kernel's clock is synchronised",
         1},
        {"refused for timers, said once",
         {"--refuse", kRefused},
         true,
         {"timer", "timer"},
         "not-authorised errno=1\nnot-authorised errno=1\n",
         kUnasked + kUnasked,
         "not authorised by the system's policy (polkit): refused by the script",
         1},
        {"refused for the user, said each time",
         {"--refuse", kRefused},
         true,
         {"user", "user"},
         "not-authorised errno=1\nnot-authorised errno=1\n",
         kAsked + kAsked,
         "not authorised by the system's policy (polkit)",
         2},
        {"another refusal",
         {"--refuse", "org.freedesktop.DBus.Error.Failed"},
         true,
         {"user"},
         "failed errno=5\n",
         kAsked,
         "the time service refused: refused by the script",
         1},
        {"no service on the bus",
         {},
         false,
         {"timer"},
         "no-service errno=1\n",
         "",
         "no time service answers on the system bus",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls SetUp() once for the whole test, so each row ends the previous
        // fixture and begins a new one; the last row's is ended by the framework. The service
        // appends to its log and the log is compared whole, so lines of an earlier row would fail
        // the next.
        TearDown();
        SetUp();
        StartBus();
        if (c.serviceThere)
            StartService(c.script);
        std::vector<std::string> arguments = {"set-clock", kSeconds};
        arguments.insert(arguments.end(), c.sets.begin(), c.sets.end());
        std::string said;
        const RunResult result = Probe(arguments, WithoutSettingTheClock(), &said);
        // A set that is refused still leaves the probe's exit status at 0; the outcome is in its
        // output lines.
        EXPECT_EQ(result.status, 0) << said;
        EXPECT_EQ(result.out, c.answers) << said;
        // The service creates its log with the first line it notes, so in rows that expect ""
        // there is no file, and ReadFile has to give an empty string for it.
        EXPECT_EQ(ReadFile(dir + "/service.log"), c.asked);
        // The exact count matters, not mere presence: two refused timer sets must give the reason
        // once, two refused user sets twice.
        EXPECT_EQ(CountOf(said, c.reason), c.reasonCount) << said;
    }
}

TEST_F(ScriptedService, TheComputersZoneIsAskedForInteractively)
{
    StartBus();
    StartService({});
    std::string said;
    RunResult result = Probe({"set-zone", "Europe/Berlin"}, WithoutSettingTheClock(), &said);
    EXPECT_EQ(result.out, "done \n") << said;
    EXPECT_EQ(ReadFile(dir + "/service.log"),
              "SetTimezone Europe/Berlin interactive=1 allow-interactive=1\n");
    // The zone comes back from the service's memory, which starts as Etc/UTC, so Europe/Berlin
    // here shows that the set was accepted and that the property is read over the bus.
    result = Probe({"status"}, WithoutSettingTheClock(), &said);
    EXPECT_EQ(result.out, "answers=1 ntp=0 synchronised=0 zone=Europe/Berlin\n") << said;
}

} // namespace
