// The window presenter is a module the desktop opens only to show a window: a headless desktop
// maps no SDL2, a window one maps the module beside its platform library, and without the
// module or a display the desktop says why it shows no window and goes on headless.
#include <gtest/gtest.h>

#include <filesystem>

#include "Session.h"
#include "presenters/OutsideProgram.h"

namespace {

class WindowModule : public Session {};

TEST_F(WindowModule, OnlyAWindowDesktopLoadsTheModuleAndSdl)
{
    // The build puts the module beside the platform library, as an install does.
    const std::filesystem::path module = WINDOW_MODULE;
    ASSERT_EQ(module.parent_path(), std::filesystem::path(PLATFORM_LIBRARY).parent_path());
    const struct {
        const char* presenter;
        bool window;
    } cases[] = {{"headless", false}, {"window", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presenter);
        // SDL's dummy video shows the window nowhere, so no X server is needed.
        desktopCommand = {"/usr/bin/env", "SDL_VIDEODRIVER=dummy", DESKTOP_PROGRAM, "--boot",
                          boot,           "--presenter",           c.presenter};
        ASSERT_TRUE(StartDesktop());
        if (c.window) {
            EXPECT_TRUE(e2e::PollUntil(
                [&] { return DesktopMaps().find(module.string()) != std::string::npos; }, 60))
                << DesktopMaps();
            EXPECT_NE(DesktopMaps().find("libSDL2"), std::string::npos);
        } else {
            EXPECT_EQ(DesktopMaps().find("libSDL2"), std::string::npos) << DesktopMaps();
            EXPECT_EQ(DesktopMaps().find(module.filename().string()), std::string::npos);
        }
        EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
        EXPECT_EQ(desktopErrors.find("no window"), std::string::npos) << desktopErrors;
    }
}

TEST_F(WindowModule, WithoutTheModuleOrADisplayTheDesktopSaysSoAndGoesOnHeadless)
{
    // The platform library alone in a folder of its own, found first through the library path:
    // the module is looked for beside it.
    const std::string lib = dir + "/lib";
    std::filesystem::create_directory(lib);
    std::filesystem::copy_file(
        PLATFORM_LIBRARY, lib + "/" + std::filesystem::path(PLATFORM_LIBRARY).filename().string());
    const struct {
        std::string environment; // for env(1)
        std::string said;
    } cases[] = {
        {"LD_LIBRARY_PATH=" + lib, "desktop: no window: cannot load the window presenter: " + lib +
                                       "/" +
                                       std::filesystem::path(WINDOW_MODULE).filename().string()},
        // SDL would go on with a driver that shows nothing.
        {"-uDISPLAY", "desktop: no window: no display answered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        std::filesystem::remove_all(boot);
        desktopCommand = {"/usr/bin/env",
                          "-uWAYLAND_DISPLAY",
                          "-uSDL_VIDEODRIVER",
                          c.environment,
                          DESKTOP_PROGRAM,
                          "--boot",
                          boot,
                          "--install",
                          CLOCK_IMAGE,
                          "--presenter",
                          "window"};
        ASSERT_TRUE(StartDesktop());
        EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
        EXPECT_EQ(ItemCount(), 1);
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_NE(desktopErrors.find(c.said), std::string::npos) << desktopErrors;
    }
}

} // namespace
