// The window presenter under a real X server (Xvfb), driven by real X input (xdotool): a click
// reaches the window under it, and the X screen shows the desktop's own snapshot pixel for
// pixel, at scale 1 and 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Prerequisite.h"
#include "ProcessTest.h"
#include "XServer.h"

namespace {

class WindowPresenterTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        const char* missing = e2e::XServer::MissingTool();
        REQUIRE_PREREQUISITE(missing == nullptr,
                             missing << " is not installed (./dev test installs it)");
        xserver = std::make_unique<e2e::XServer>(1700, 1300);
        ASSERT_FALSE(xserver->Display().empty()) << "Xvfb did not start";
    }

    void TearDown() override
    {
        demo.reset();
        xserver.reset();
        ProcessTest::TearDown();
    }

    // Asks the demo for its snapshot and state, and waits for them.
    std::string Dump()
    {
        std::filesystem::remove(dir + "/state.txt");
        demo->Signal(SIGUSR1);
        e2e::PollUntil([&] { return std::filesystem::exists(dir + "/state.txt"); });
        return e2e::ReadFile(dir + "/state.txt");
    }

    // Starts the demo's window presenter at `scale`; the X window's id and its left-top corner.
    void StartDemo(int scale, std::string* window, int* left, int* top)
    {
        // The X and D-Bus libraries SDL loads keep some allocations until the process ends (some
        // in modules it has unloaded by then); the leak check stays on for everything else.
        demo = std::make_unique<e2e::Child>(
            std::vector<std::string>{PRESENTER_DEMO, "--presenter", "window", "--still", "--scale",
                                     std::to_string(scale), "--dump", dir},
            std::vector<std::string>{xserver->Variable(), "ASAN_OPTIONS=detect_leaks=0"}, -1, -1,
            dir + "/stderr");
        // The window is the mapped one of the screen's size times the scale.
        std::string seen;
        ASSERT_TRUE(e2e::PollUntil([&] {
            return xserver->FindWindow("presenter demo", 800 * scale, 600 * scale, window, left,
                                       top, &seen);
        })) << "no window appeared (the demo "
            << (demo->Running() ? "runs" : "ended") << "): " << seen
            << e2e::ReadFile(dir + "/stderr");
    }

    // Whether the X screen shows the demo's snapshot at `scale` with its left-top corner there;
    // else where it does not.
    bool ShowsSnapshot(int left, int top, int scale, std::string* difference)
    {
        Dump();
        const e2e::Picture snapshot = e2e::LoadPng(dir + "/screen.png");
        *difference = e2e::FirstDifference(xserver->Screen(), left, top, scale, snapshot);
        return difference->empty();
    }

    std::unique_ptr<e2e::XServer> xserver;
    std::unique_ptr<e2e::Child> demo;
};

class WindowPresenterScaleTest : public WindowPresenterTest,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(WindowPresenterScaleTest, XInputReachesTheWindowAndTheXScreenShowsTheSnapshot)
{
    const int scale = GetParam();
    std::string window;
    int left = -1, top = -1;
    ASSERT_NO_FATAL_FAILURE(StartDemo(scale, &window, &left, &top));

    // The window shows what the desktop's own snapshot shows, once it has caught up.
    std::string difference;
    const auto showsSnapshot = [&] {
        return ShowsSnapshot(left, top, scale, &difference);
    };
    ASSERT_TRUE(e2e::PollUntil(showsSnapshot)) << difference;

    // The demo's check box "Show Seconds" spans screen pixels (110, 110) to (300, 128).
    xserver->Click(left + 120 * scale, top + 119 * scale);
    std::string state;
    ASSERT_TRUE(e2e::PollUntil([&] {
        state = Dump();
        return state.find("check box \"Show Seconds\" = on") != std::string::npos;
    })) << state;
    // And again with the check mark.
    EXPECT_TRUE(e2e::PollUntil(showsSnapshot)) << difference;

    demo->Signal(SIGTERM);
    const int status = demo->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << e2e::ReadFile(dir + "/stderr");
    EXPECT_NE(e2e::ReadFile(dir + "/state.txt").find("stopped interrupted"), std::string::npos);
}

TEST_F(WindowPresenterTest, TheCloseButtonEndsTheDesktopCleanly)
{
    REQUIRE_PREREQUISITE(e2e::HaveProgram("python3"),
                         "python3 is not installed (./dev test installs it)");
    std::string window;
    int left = -1, top = -1;
    ASSERT_NO_FATAL_FAILURE(StartDemo(1, &window, &left, &top));
    // Up and drawing before it is closed.
    std::string difference;
    ASSERT_TRUE(e2e::PollUntil([&] { return ShowsSnapshot(left, top, 1, &difference); }))
        << difference;

    const std::string said =
        e2e::Output(xserver->Variable() + " python3 " + CLOSE_WINDOW + " " + window + " 2>&1");
    EXPECT_EQ(said, "") << window;
    const int status = demo->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << e2e::ReadFile(dir + "/stderr");
    // The desktop was told why, while its windows were still there to quit.
    const std::string state = e2e::ReadFile(dir + "/state.txt");
    EXPECT_NE(state.find("stopped closed"), std::string::npos) << state;
    EXPECT_NE(state.find("window \"Demo\""), std::string::npos) << state;
}

TEST_F(WindowPresenterTest, AScaleThatDoesNotFitTheDisplayIsReducedUntilItFits)
{
    const struct {
        int width, height; // of the X screen
        int asked, shown;  // scale
    } cases[] = {{1024, 768, 2, 1}, {2500, 1300, 4, 2}, {1700, 1300, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.asked));
        demo.reset();
        std::filesystem::remove(dir + "/stderr");
        xserver = std::make_unique<e2e::XServer>(c.width, c.height);
        ASSERT_FALSE(xserver->Display().empty()) << "Xvfb did not start";
        demo = std::make_unique<e2e::Child>(
            std::vector<std::string>{PRESENTER_DEMO, "--presenter", "window", "--still", "--scale",
                                     std::to_string(c.asked)},
            std::vector<std::string>{xserver->Variable(), "ASAN_OPTIONS=detect_leaks=0"}, -1, -1,
            dir + "/stderr");
        std::string window, seen;
        int left = -1, top = -1;
        EXPECT_TRUE(e2e::PollUntil([&] {
            return xserver->FindWindow("presenter demo", 800 * c.shown, 600 * c.shown, &window,
                                       &left, &top, &seen);
        })) << seen
            << e2e::ReadFile(dir + "/stderr");
        const std::string said = e2e::ReadFile(dir + "/stderr");
        if (c.shown == c.asked) {
            EXPECT_EQ(said.find("does not fit"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find("the screen at --scale " + std::to_string(c.asked) + " (" +
                                std::to_string(800 * c.asked) + "x" +
                                std::to_string(600 * c.asked) + ") does not fit the display"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("scale " + std::to_string(c.shown) + " instead"), std::string::npos)
                << said;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowPresenterScaleTest, ::testing::Values(1, 2));

} // namespace
