// The desktop host run as a user runs it: a process with flags, leaving PNG snapshots behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "FramePictures.h"
#include "ProcessTest.h"
#include "render/RenderDefs.h"
#include "timesync/RoviDuridid.h"

namespace {

class DesktopHost : public ProcessTest {
protected:
    // Runs the host on a fresh boot volume; its exit status.
    int RunHost(const std::vector<std::string>& flags)
    {
        std::vector<std::string> argv = {DESKTOP_PROGRAM, "--boot", dir + "/boot", "--image",
                                         CLOCK_IMAGE};
        argv.insert(argv.end(), flags.begin(), flags.end());
        ChildOptions options;
        options.errorFile = dir + "/stderr";
        return Run(argv, options).status;
    }

    struct Image {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        bool Is(int x, int y, unsigned char r, unsigned char g, unsigned char b) const
        {
            const unsigned char* p = &rgb[(y * width + x) * 3];
            return p[0] == r && p[1] == g && p[2] == b;
        }
    };

    Image Load(const std::string& path)
    {
        Image image;
        int channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
        EXPECT_NE(pixels, nullptr) << path;
        if (pixels != nullptr) {
            image.rgb.assign(pixels, pixels + image.width * image.height * 3);
            stbi_image_free(pixels);
        }
        return image;
    }

    // The clock's frame as text: '#' for its black, '.' for its background, '?' for the rest.
    static std::vector<std::string> Picture(const Image& clock)
    {
        std::vector<std::string> picture;
        for (int y = 0; y < clock.height; y++) {
            std::string row;
            for (int x = 0; x < clock.width; x++) {
                if (clock.Is(x, y, 0, 0, 0))
                    row += '#';
                else if (clock.Is(x, y, DBBackground.red, DBBackground.green, DBBackground.blue))
                    row += '.';
                else
                    row += '?';
            }
            picture.push_back(row);
        }
        return picture;
    }
};

TEST_F(DesktopHost, SnapshotOfTheClockShowsThePinnedTime)
{
    ASSERT_EQ(
        RunHost({"--at", "2009-03-05 12:34:56", "--tz", "UTC", "--ticks", "12", "--snapshot-view",
                 dir + "/clock.png", "--snapshot-screen", dir + "/screen.png"}),
        0);

    const Image clock = Load(dir + "/clock.png");
    ASSERT_EQ(clock.width, 71);
    ASSERT_EQ(clock.height, 16);
    EXPECT_EQ(Picture(clock), kTimeFrame);

    const Image screen = Load(dir + "/screen.png");
    EXPECT_EQ(screen.width, 800);
    EXPECT_EQ(screen.height, 600);
}

TEST_F(DesktopHost, ABootSyncAsleepDoesNotMoveTheSimulatedTime)
{
    // The updater on with "Update Time on Boot": its thread sleeps 30 s on the time line, which
    // twelve ticks move by 0.6 s only, so the clock still shows 12:34:56 (not 12:35:26).
    const std::filesystem::path settings = dir + "/boot/home/config/settings";
    std::filesystem::create_directories(settings);
    UTSettings record = {};
    record.enabled = 1;
    strcpy(record.serverName, "127.0.0.1");
    record.updateOnBoot = 1;
    record.intervalMinutes = 60;
    std::ofstream(settings / kUTSettingsFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(&record), sizeof(record));
    ASSERT_EQ(RunHost({"--at", "2009-03-05 12:34:56", "--tz", "UTC", "--ticks", "12",
                       "--snapshot-view", dir + "/clock.png"}),
              0);
    EXPECT_EQ(Picture(Load(dir + "/clock.png")), kTimeFrame);
}

TEST_F(DesktopHost, ClickShowsTheDate)
{
    ASSERT_EQ(RunHost({"--at", "2009-03-05 12:34:56", "--tz", "UTC", "--click", "--ticks", "12",
                       "--snapshot-view", dir + "/date.png"}),
              0);
    const Image date = Load(dir + "/date.png");
    ASSERT_EQ(date.width, 71);
    // The first slash starts at its bottom left corner.
    EXPECT_TRUE(date.Is(19, 14, 0, 0, 0));
    EXPECT_FALSE(date.Is(21, 3, 0, 0, 0)) << "no colon in the date";
}

TEST_F(DesktopHost, BadFlagsAreRefusedWithUsage)
{
    EXPECT_EQ(RunHost({"--ticks", "many"}), 2);
    EXPECT_EQ(RunHost({"--at", "yesterday", "--ticks", "1"}), 2);
    EXPECT_EQ(RunHost({"--frobnicate"}), 2);
}

} // namespace
