// The clock's whole life in a desktop session: installed by `lumitick`, restored at the next
// start with its settings, and gone for good after Quit from its menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "Session.h"

namespace {

class DesktopSession : public Session {
protected:
    std::string SettingsFile() const { return boot + "/home/config/settings/Lumitick"; }

    // The colours of a snapshot taken through lumictl (of the clock's view by default).
    std::set<uint32_t> ClockColours(int* width, int* height,
                                    std::vector<std::string> what = {"--view", "LtReplicant"})
    {
        const std::string picture = dir + "/clock.png";
        std::filesystem::remove(picture);
        std::vector<std::string> args = {"snapshot", picture};
        args.insert(args.end(), what.begin(), what.end());
        EXPECT_EQ(Lumictl(args).status, 0);
        int channels = 0;
        unsigned char* pixels = stbi_load(picture.c_str(), width, height, &channels, 3);
        std::set<uint32_t> colours;
        if (pixels == nullptr) {
            ADD_FAILURE() << "no snapshot of the clock";
            return colours;
        }
        for (int i = 0; i < *width * *height; i++)
            colours.insert(uint32_t(pixels[3 * i]) << 16 | uint32_t(pixels[3 * i + 1]) << 8 |
                           pixels[3 * i + 2]);
        stbi_image_free(pixels);
        return colours;
    }

    // Opens the clock's menu with the secondary button and chooses the item.
    void Choose(const char* label)
    {
        ASSERT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0);
        ASSERT_EQ(Lumictl({"click-label", label, "--role", "menu item"}).status, 0) << label;
    }

    // Whether the menu shows the item marked; the menu is closed again afterwards.
    bool Marked(const char* label)
    {
        EXPECT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0);
        const std::string tree = Lumictl({"tree"}).out;
        EXPECT_EQ(Lumictl({"key", "\x1b"}).status, 0); // Escape closes the menu
        EXPECT_NE(tree.find(std::string("menu item \"") + label + "\""), std::string::npos) << tree;
        return tree.find(std::string("menu item \"") + label + "\" = marked") != std::string::npos;
    }
};

TEST_F(DesktopSession, TheClockIsInstalledOnceRestoredWithItsSettingsAndGoneAfterQuit)
{
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 0);

    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(Lumictl({"has-item", "LtReplicant"}).status, 0);
    int width = 0, height = 0;
    // A clock draws figures in at least two colours over its own 16-pixel strip.
    EXPECT_GE(ClockColours(&width, &height).size(), 2u);
    EXPECT_EQ(height, 16);
    EXPECT_GE(width, 49);

    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(ItemCount(), 1) << "a second run adds nothing";

    ASSERT_FALSE(Marked("24 Hour Clock"));
    Choose("24 Hour Clock");
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(desktopErrors, "");

    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 1) << "restored from the tray's archive";
    EXPECT_TRUE(Marked("24 Hour Clock")) << "with its settings";

    // Quit writes the settings before the clock leaves: a file removed meanwhile comes back.
    std::filesystem::remove(SettingsFile());
    Choose("Quit");
    EXPECT_EQ(ItemCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
    EXPECT_EQ(StopDesktop(), 0);

    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 0) << "it stays gone";
    EXPECT_EQ(Lumictl({"has-item", "LtReplicant"}).status, 1);
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(desktopErrors, "");
    EXPECT_EQ(ToolErrors(), "");
}

TEST_F(DesktopSession, SignalsStopTheDesktopAndItKeepsTheTray)
{
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    ASSERT_EQ(ItemCount(), 1);
    EXPECT_EQ(Terminate(), 0);
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(ItemCount(), 1);
}

TEST_F(DesktopSession, LumictlSeesTheScreenAndTypesIntoTheClocksWindows)
{
    ASSERT_TRUE(StartDesktop());
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    int width = 0, height = 0;
    ClockColours(&width, &height, {});
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ClockColours(&width, &height, {"--window", "Deskbar", "--scale", "2"});
    EXPECT_EQ(height, 2 * 22) << "the tray, twice as large";
    EXPECT_EQ(Lumictl({"snapshot", dir + "/none.png", "--window", "Nowhere"}).status, 1);

    Choose("RoviDuridid Prefs...");
    ASSERT_EQ(Lumictl({"click-label", "Enable Time Updater"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", "NTP Server: ", "--role", "text field"}).status, 0);
    ASSERT_EQ(Lumictl({"type", "pool.example"}).status, 0);
    const std::string tree = Lumictl({"tree"}).out;
    EXPECT_NE(tree.find("check box \"Enable Time Updater\" = on"), std::string::npos) << tree;
    EXPECT_NE(tree.find("pool.example"), std::string::npos) << tree;
    EXPECT_EQ(Lumictl({"click-label", "No Such Thing"}).status, 1);
    EXPECT_EQ(StopDesktop(), 0) << "with the clock's window still open";
    EXPECT_EQ(desktopErrors, "");
}

TEST_F(DesktopSession, TheSessionRunsLumitickOnceReadyAndAgainFindsItsClock)
{
    desktopCommand.insert(desktopCommand.end(),
                          {"--start", LUMITICK_PROGRAM, "--start", dir + "/no-such-program"});
    for (int start = 0; start < 2; start++) {
        ASSERT_TRUE(StartDesktop());
        EXPECT_EQ(ItemCount(), 1) << "start " << start;
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_NE(desktopErrors.find("desktop: cannot start " + dir + "/no-such-program"),
                  std::string::npos)
            << desktopErrors;
    }
}

TEST_F(DesktopSession, WithoutADesktopLumitickQuitsQuietly)
{
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(ToolErrors(), "");
}

} // namespace
