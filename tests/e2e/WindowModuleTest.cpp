// The window, the native and the Wayland presenter are modules the desktop opens only to show
// windows: a headless desktop maps neither SDL2 nor XCB nor libwayland-client, a window, native
// or Wayland one maps its module beside its platform library, and without the module or a
// display the desktop says why it shows no window and goes on headless.
#include <gtest/gtest.h>

#include <filesystem>

#include "Prerequisite.h"
#include "Session.h"
#include "presenters/OutsideProgram.h"
#include "presenters/XServer.h"

namespace {

class WindowModule : public Session {};

TEST_F(WindowModule, OnlyAWindowOrNativeDesktopLoadsItsModuleAndItsLibraries)
{
    const char* missing = e2e::XServer::MissingTool();
    REQUIRE_PREREQUISITE(missing == nullptr,
                         missing << " is not installed (./dev test installs it)");
    // The build puts the modules beside the platform library, as an install does.
    const std::filesystem::path window = WINDOW_MODULE, native = NATIVE_MODULE,
                                wayland = WAYLAND_MODULE;
    ASSERT_EQ(window.parent_path(), std::filesystem::path(PLATFORM_LIBRARY).parent_path());
    ASSERT_EQ(native.parent_path(), window.parent_path());
    const e2e::XServer xserver(320, 240);
    ASSERT_FALSE(xserver.Display().empty()) << "Xvfb did not start";
    const struct {
        const char* presenter;
        const std::filesystem::path* module; // nullptr: none
        const char* library;                 // what comes with the module
    } cases[] = {{"headless", nullptr, nullptr},
                 {"window", &window, "libSDL2"},
                 {"native", &native, "libxcb.so"},
                 // No compositor answers: loaded, and the desktop goes on headless.
                 {"wayland", &wayland, "libwayland-client"},
                 // Where an X display answers (and no Wayland compositor), auto is native.
                 {"auto", &native, "libxcb.so"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presenter);
        // SDL's dummy video shows the window nowhere; the native windows go to the Xvfb. The
        // D-Bus library SDL loads keeps some allocations until the process ends.
        const std::string leaks = c.module == &window ? "0" : "1";
        desktopCommand = {"/usr/bin/env",
                          "-uWAYLAND_DISPLAY",
                          "SDL_VIDEODRIVER=dummy",
                          "ASAN_OPTIONS=detect_leaks=" + leaks,
                          xserver.Variable(),
                          DESKTOP_PROGRAM,
                          "--boot",
                          boot,
                          "--presenter",
                          c.presenter};
        ASSERT_TRUE(StartDesktop());
        if (c.module != nullptr) {
            EXPECT_TRUE(e2e::PollUntil(
                [&] { return DesktopMaps().find(c.module->string()) != std::string::npos; }, 60))
                << DesktopMaps();
            EXPECT_NE(DesktopMaps().find(c.library), std::string::npos);
        }
        // No other module; a headless desktop none of their libraries either (SDL brings XCB
        // with its X11 driver, so that one is not asked of the window).
        for (const auto& other : cases) {
            if (other.module == nullptr || other.module == c.module)
                continue;
            EXPECT_EQ(DesktopMaps().find(other.module->filename().string()), std::string::npos);
            if (c.module == nullptr) {
                EXPECT_EQ(DesktopMaps().find(other.library), std::string::npos) << DesktopMaps();
            }
        }
        EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
        EXPECT_EQ(desktopErrors.find("no window"), std::string::npos) << desktopErrors;
        EXPECT_EQ(desktopErrors.find("no native windows"), std::string::npos) << desktopErrors;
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
        const char* presenter;
        std::string said;
    } cases[] = {
        {"LD_LIBRARY_PATH=" + lib, "window",
         "lumitick-desktop: no window: cannot load the window presenter: " + lib + "/" +
             std::filesystem::path(WINDOW_MODULE).filename().string()},
        {"LD_LIBRARY_PATH=" + lib, "native",
         "lumitick-desktop: no native windows: cannot load the native presenter: " + lib + "/" +
             std::filesystem::path(NATIVE_MODULE).filename().string()},
        {"LD_LIBRARY_PATH=" + lib, "wayland",
         "lumitick-desktop: no Wayland surfaces: cannot load the Wayland presenter: " + lib + "/" +
             std::filesystem::path(WAYLAND_MODULE).filename().string()},
        {"-uDISPLAY", "wayland",
         "lumitick-desktop: no Wayland surfaces: no compositor (the variable WAYLAND_DISPLAY is "
         "not set); "
         "try --presenter native or --presenter terminal"},
        // Auto tries the compositor named first, and says why it goes on without it.
        {"WAYLAND_DISPLAY=" + dir + "/no-compositor", "auto",
         "lumitick-desktop: no Wayland surfaces: cannot connect to the compositor \"" + dir +
             "/no-compositor\" that WAYLAND_DISPLAY names"},
        // SDL would go on with a driver that shows nothing.
        {"-uDISPLAY", "window", "lumitick-desktop: no window: no display answered"},
        {"-uDISPLAY", "native",
         "lumitick-desktop: no native windows: no X display (the variable DISPLAY is not set); run "
         "in a "
         "terminal with --presenter terminal"},
        {"DISPLAY=:4095", "native",
         "lumitick-desktop: no native windows: cannot open the X display \":4095\" that DISPLAY "
         "names"},
        // Auto goes on without it (in the terminal when there is one), and says why.
        {"DISPLAY=:4095", "auto",
         "lumitick-desktop: no native windows: cannot open the X display \":4095\" that DISPLAY "
         "names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        std::filesystem::remove_all(boot);
        desktopCommand = {"/usr/bin/env", "-uWAYLAND_DISPLAY", "-uSDL_VIDEODRIVER",
                          c.environment,  DESKTOP_PROGRAM,     "--boot",
                          boot,           "--install",         CLOCK_IMAGE,
                          "--presenter",  c.presenter};
        ASSERT_TRUE(StartDesktop());
        EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0) << ToolErrors();
        EXPECT_EQ(ItemCount(), 1);
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_NE(desktopErrors.find(c.said), std::string::npos) << desktopErrors;
    }
}

} // namespace
