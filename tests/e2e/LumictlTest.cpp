// lumictl as a person or a script uses it: a boot volume named relative to the current folder, a
// desktop that is still starting waited for, and a wrong command line told apart from a desktop
// that does not answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Session.h"

namespace {

class LumictlTool : public Session {};

TEST_F(LumictlTool, WaitsForADesktopThatIsStillStarting)
{
    // Asked before the desktop runs: without --wait, nobody answers; with it, the answer comes
    // once the desktop does.
    EXPECT_EQ(Lumictl({"--boot", boot, "count-items"}).status, 3);
    EXPECT_NE(ToolErrors().find("lumictl: no desktop answers at "), std::string::npos);
    Result waited;
    std::thread asking([&] { waited = Lumictl({"--boot", boot, "--wait", "60", "tree"}); });
    ASSERT_TRUE(StartDesktop());
    asking.join();
    EXPECT_EQ(waited.status, 0) << ToolErrors();
    EXPECT_NE(waited.out.find("window \"Deskbar\""), std::string::npos) << waited.out;
    // A request the desktop refuses is tried again until the wait is over, then reported.
    const Result refused = Lumictl({"--boot", boot, "--wait", "0.3", "click-view", "NoSuchView"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

TEST_F(LumictlTool, ARelativeBootFolderIsTheCurrentFoldersAndWrongLinesAreTold)
{
    ASSERT_TRUE(StartDesktop());
    ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
    const std::string relative = std::filesystem::relative(boot).string();
    ASSERT_NE(relative[0], '/');
    const Result count = Lumictl({"--boot", relative, "count-items"});
    EXPECT_EQ(count.status, 0) << ToolErrors();
    EXPECT_EQ(count.out, "1\n");

    const struct {
        std::vector<std::string> args;
        std::string said;
    } wrong[] = {
        {{"frobnicate"},
         "lumictl: cannot read the command frobnicate as written (lumictl --help "
         "lists the commands)\n"},
        {{"click", "ten", "20"}, "lumictl: cannot read the command click as written"},
        {{"--wait", "soon", "tree"}, "lumictl: --wait wants a number of seconds up to 3600"},
        {{"--boot"}, "lumictl: --boot wants a value"},
        // A file where the folder should be.
        {{"--boot", boot + "/system/settings/applications", "tree"},
         "lumictl: cannot use " + boot +
             "/system/settings/applications as the boot volume: " + "Not a directory\n"},
        {{}, "lumictl: no command"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.said);
        const size_t before = ToolErrors().size();
        EXPECT_EQ(Lumictl(w.args).status, 2);
        EXPECT_NE(ToolErrors().find(w.said, before), std::string::npos) << ToolErrors();
    }
    const Result help = Lumictl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("  count-items\n      print how many items the tray has\n"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

} // namespace
