// `cmake --install` as a user runs it: the programs and the image land under the prefix, the
// image goes into the installing user's boot volume with its signature registered, and the
// installed desktop and `lumitick` bring the clock up from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Session.h"
#include "presenters/OutsideProgram.h"

namespace {

class Install : public Session {
protected:
    std::string prefix() const { return dir + "/prefix"; }
};

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(Install, PutsTheClockIntoThePrefixAndTheBootVolume)
{
    const Result install = Run({CMAKE_PROGRAM, "--install", BUILD_TREE, "--prefix", prefix()});
    ASSERT_EQ(install.status, 0) << install.out << ToolErrors();
    for (const char* file : {"bin/lumitick-desktop", "bin/lumitick", "bin/lumictl",
                             "lib/lumitick/Lumitick.so", "lib/lumitick/Time.so",
                             "lib/lumitick/libplatform.so", "lib/lumitick/window-presenter.so"})
        EXPECT_TRUE(std::filesystem::exists(prefix() + "/" + file)) << file;

    // The install put the image into the boot volume and registered its signature.
    EXPECT_EQ(Contents(boot + "/system/add-ons/Lumitick.so"),
              Contents(prefix() + "/lib/lumitick/Lumitick.so"));
    const std::string registry = Contents(boot + "/system/settings/applications");
    EXPECT_NE(registry.find("application/x-vnd.orvel-Lumitick"), std::string::npos);
    EXPECT_NE(registry.find("/boot/system/add-ons/Lumitick.so"), std::string::npos);
    // So did the Time preferences, which the clock's "Change Time..." launches.
    EXPECT_NE(registry.find("application/x-vnd.Be-TIME"), std::string::npos);
    EXPECT_TRUE(Contents(boot + "/system/add-ons/Time.so") ==
                Contents(prefix() + "/lib/lumitick/Time.so"));

    // The installed programs alone, with nothing from the build tree, show the clock once.
    desktopCommand = {prefix() + "/bin/lumitick-desktop", "--boot", boot, "--presenter",
                      "headless"};
    ASSERT_TRUE(StartDesktop()) << desktopErrors;
    EXPECT_EQ(ItemCount(), 0);
    for (int run = 0; run < 2; run++)
        EXPECT_EQ(Run({prefix() + "/bin/lumitick"}).status, 0) << ToolErrors();
    EXPECT_EQ(ItemCount(), 1);
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;

    // To show a window the installed desktop opens the installed module, not the build's
    // (SDL's dummy video needs no X server).
    const std::string module = prefix() + "/lib/lumitick/window-presenter.so";
    desktopCommand = {"/usr/bin/env",
                      "SDL_VIDEODRIVER=dummy",
                      prefix() + "/bin/lumitick-desktop",
                      "--boot",
                      boot,
                      "--presenter",
                      "window"};
    ASSERT_TRUE(StartDesktop()) << desktopErrors;
    EXPECT_TRUE(e2e::PollUntil([&] { return DesktopMaps().find(module) != std::string::npos; }, 60))
        << DesktopMaps();
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
    EXPECT_EQ(desktopErrors.find("no window"), std::string::npos) << desktopErrors;
}

} // namespace
