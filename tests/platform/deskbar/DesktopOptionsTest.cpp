// The desktop's command line: which presenter a run gets, and which texts are local times.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "deskbar/programs/DesktopOptions.h"

namespace {

using platform::ChoosePresenter;
using platform::DesktopOptions;
using platform::ParseOutcome;
using platform::PresenterKind;

// The strings are taken by value because the parser gets mutable char pointers into them, and they
// live until the helper returns. The options come back even when the expected outcome is kWrong;
// the tests of refusals drop them.
DesktopOptions Parse(std::vector<std::string> flags, ParseOutcome expected = ParseOutcome::kRun)
{
    // The program name goes in before any pointer is taken: inserting at the front moves the
    // strings, and the characters of a short string may move with it.
    flags.insert(flags.begin(), "desktop");
    std::vector<char*> argv;
    // By reference, so that data() points into the vector's own strings and not into a copy that
    // is gone after each step.
    for (std::string& flag : flags)
        argv.push_back(flag.data());
    DesktopOptions options;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(platform::ParseDesktopOptions(static_cast<int>(argv.size()), argv.data(), &options),
              expected);
    return options;
}

TEST(DesktopOptions, ARunThatCanBeSeenIsShownAsFitsAndOthersStayHeadless)
{
    // Where it runs decides what fits (a display, a terminal, or neither), when the presenter
    // opens: auto tries them for real.
    const PresenterKind fits = PresenterKind::kAuto;
    const struct {
        std::vector<std::string> flags;
        PresenterKind kind;
    } cases[] = {
        {{}, fits},
        {{"--at", "2009-03-05 21:47:08", "--tz", "UTC"}, fits},
        {{"--seconds", "5"}, fits},
        {{"--ticks", "40"}, PresenterKind::kHeadless},
        {{"--seconds", "0"}, PresenterKind::kHeadless},
        {{"--snapshot-view", "clock.png"}, PresenterKind::kHeadless},
        {{"--seconds", "3", "--snapshot-screen", "screen.png"}, PresenterKind::kHeadless},
        // Asked for, a presenter is shown whatever the run.
        {{"--presenter", "terminal", "--seconds", "0"}, PresenterKind::kTerminal},
        {{"--presenter", "window", "--snapshot-view", "clock.png"}, PresenterKind::kWindow},
        {{"--presenter", "native", "--seconds", "0"}, PresenterKind::kNative},
        {{"--presenter", "auto", "--snapshot-view", "clock.png"}, fits},
        {{"--presenter", "auto", "--seconds", "0"}, fits},
        {{"--presenter", "headless"}, PresenterKind::kHeadless},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& flag : c.flags)
            line += flag + " ";
        // The trace names the flags for the outcome check inside Parse too, which does not know
        // the case it runs for.
        SCOPED_TRACE(line);
        EXPECT_EQ(ChoosePresenter(Parse(c.flags)), c.kind);
    }
}

// Naming a presenter that shows something is the conflict. Headless and auto still parse with
// ticks, since neither insists on being seen.
TEST(DesktopOptions, TicksShowNothingSoAPresenterForThemIsRefused)
{
    Parse({"--ticks", "4", "--presenter", "terminal"}, ParseOutcome::kWrong);
    Parse({"--ticks", "4", "--presenter", "window"}, ParseOutcome::kWrong);
    Parse({"--ticks", "4", "--presenter", "native"}, ParseOutcome::kWrong);
    Parse({"--ticks", "4", "--presenter", "headless"});
    Parse({"--ticks", "4", "--presenter", "auto"});
    // No presenter is named here: ticks and seconds are two ways to bound a run, and giving both
    // is refused by itself.
    Parse({"--ticks", "4", "--seconds", "1"}, ParseOutcome::kWrong);
}

TEST(DesktopOptions, OnlyDatesAndTimesOfTheCalendarAreLocalTimes)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"2009-03-05 21:47:08", true},
        {"2024-02-29 00:00:00", true},  // a leap day
        {"2023-02-29 12:00:00", false}, // not in a common year
        {"2009-02-30 21:47:08", false},
        {"2009-04-31 10:00:00", false},
        {"2009-13-01 10:00:00", false},
        {"2009-00-10 10:00:00", false},
        {"2009-03-00 10:00:00", false},
        {"2009-03-05 24:00:00", false},
        {"2009-03-05 21:60:00", false},
        {"2009-03-05 21:47:60", false}, // no leap seconds
        {"2009-3-5 21:47:08", false},
        {" 2009-03-05 21:47:08", false},
        {"2009-03-05 21:47:08 ", false},
        {"2009-03-05T21:47:08", false},
        {"+009-03-05 21:47:08", false},
        {"yesterday", false},
        {"", false},
    };
    for (const auto& c : cases) {
        tm fields{};
        EXPECT_EQ(platform::ParseLocalTimeText(c.text, &fields), c.valid) << c.text;
    }
    tm fields{};
    ASSERT_TRUE(platform::ParseLocalTimeText("2009-03-05 21:47:08", &fields));
    // A tm counts years from 1900 and months from 0, so 2009 gives 109 and March gives 2.
    EXPECT_EQ(fields.tm_year, 109);
    EXPECT_EQ(fields.tm_mon, 2);
    EXPECT_EQ(fields.tm_mday, 5);
    EXPECT_EQ(fields.tm_hour, 21);
    EXPECT_EQ(fields.tm_min, 47);
    EXPECT_EQ(fields.tm_sec, 8);
    // The fields started zeroed, so -1 shows that the parser sets this one. It tells mktime to
    // work out daylight saving itself.
    EXPECT_EQ(fields.tm_isdst, -1) << "the zone decides";
    EXPECT_FALSE(platform::ParseLocalTimeText(nullptr, &fields));
}

TEST(DesktopOptions, ARelativeBootFolderIsTakenFromTheCurrentOne)
{
    // The path is normalised as well as made absolute: "b0/.." cancels out, although this test
    // creates neither folder.
    const DesktopOptions options = Parse({"--boot", "b0/../b1"});
    EXPECT_EQ(options.boot, (std::filesystem::current_path() / "b1").string());
    // An absolute path is kept as it was typed, down to its trailing slash.
    EXPECT_EQ(Parse({"--boot", "/tmp/x/"}).boot, "/tmp/x/");
}

} // namespace
