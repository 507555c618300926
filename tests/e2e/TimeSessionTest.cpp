// The Time preferences in a desktop session, driven from outside as a user would: the zone
// chosen there is the zone of the next session, and the desktop's --at reads a local time that
// a zone shows twice, or skips, one way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Session.h"

namespace {

class TimeSession : public Session {
protected:
    // The desktop with the clock and the Time preferences, the clock added by `lumitick`.
    void Start(const std::vector<std::string>& flags)
    {
        std::vector<std::string> all = {"--install", TIME_IMAGE};
        all.insert(all.end(), flags.begin(), flags.end());
        ASSERT_TRUE(StartDesktop(all)) << desktopErrors;
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    }

    // "Change Time..." from the clock's menu.
    void OpenTime()
    {
        ASSERT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0)
            << ToolErrors();
        ASSERT_EQ(Lumictl({"click-label", "Change Time..."}).status, 0) << ToolErrors();
        ASSERT_EQ(Lumictl({"--wait", "20", "click-label", "Find:"}).status, 0) << ToolErrors();
    }

    // The label of the first text of the window "Time" that starts so; "" when none.
    std::string Text(const std::string& start)
    {
        std::istringstream tree(Lumictl({"tree"}).out);
        for (std::string line; std::getline(tree, line);) {
            const size_t at = line.find("text \"" + start);
            if (at != std::string::npos)
                return line.substr(at + 6, line.find('"', at + 6) - at - 6);
        }
        return "";
    }
};

TEST_F(TimeSession, TheZoneChosenIsTheNextSessionsZone)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--at", "2009-03-05 21:47:08", "--tz", "UTC"}));
    ASSERT_NO_FATAL_FAILURE(OpenTime());
    ASSERT_EQ(Lumictl({"type", "tokyo"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", "Asia/Tokyo", "--role", "list item"}).status, 0)
        << ToolErrors();
    EXPECT_EQ(Text("In use"), "In use: Asia/Tokyo (JST, UTC+09:00)");
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;

    // Without --tz the desktop starts in the zone kept; --at is a local time of that zone.
    ASSERT_NO_FATAL_FAILURE(Start({"--at", "2009-03-05 21:47:08"}));
    ASSERT_NO_FATAL_FAILURE(OpenTime());
    EXPECT_EQ(Text("In use"), "In use: Asia/Tokyo (JST, UTC+09:00)");
    EXPECT_EQ(Text("Thursday").substr(0, 31), "Thursday, 5 March 2009, 21:47:0");
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(TimeSession, AtReadsATimeShownTwiceAsItsFirstAndASkippedOneMovedOn)
{
    const struct {
        const char* zone;
        const char* at;
        const char* shown; // up to the tens of seconds, and the zone
        const char* abbreviation;
    } cases[] = {
        {"Europe/Berlin", "2024-03-31 02:30:00", "Sunday, 31 March 2024, 03:30:0", "CEST"},
        {"Europe/Berlin", "2024-10-27 02:30:00", "Sunday, 27 October 2024, 02:30:0", "CEST"},
        {"America/New_York", "2024-11-03 01:30:00", "Sunday, 3 November 2024, 01:30:0", "EDT"},
        {"America/New_York", "2024-03-10 02:30:00", "Sunday, 10 March 2024, 03:30:0", "EDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.at);
        ASSERT_NO_FATAL_FAILURE(Start({"--at", c.at, "--tz", c.zone}));
        ASSERT_NO_FATAL_FAILURE(OpenTime());
        const std::string shown = Text("Sunday");
        EXPECT_EQ(shown.substr(0, std::string(c.shown).size()), c.shown) << shown;
        EXPECT_EQ(shown.substr(shown.rfind(' ') + 1), c.abbreviation) << shown;
        EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
    }
}

} // namespace
