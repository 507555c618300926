// The window presenter under a real X server (Xvfb), driven by real X input (xdotool): a click
// reaches the window under it, and the X screen shows the desktop's own snapshot pixel for
// pixel, at scale 1 and 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "OutsideProgram.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Picture LoadPng(const std::string& path)
{
    Picture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels == nullptr)
        return Picture{};
    for (int i = 0; i < picture.width * picture.height; i++)
        picture.rgb.push_back((uint32_t(pixels[i * 3]) << 16) | (pixels[i * 3 + 1] << 8) |
                              pixels[i * 3 + 2]);
    stbi_image_free(pixels);
    return picture;
}

uint32_t BigEndian(const std::string& data, size_t field)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + field * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// An X window dump (xwd) of a 24-bit TrueColor screen: a header of big-endian fields, a colour
// map, then the rows, 3 or 4 bytes a pixel (xwd packs to 3 when windows of other depths are
// mapped) in the byte order the header says.
Picture ParseXwd(const std::string& data)
{
    Picture picture;
    if (data.size() < 100)
        return picture;
    const uint32_t headerSize = BigEndian(data, 0);
    const uint32_t width = BigEndian(data, 4), height = BigEndian(data, 5);
    const uint32_t byteOrder = BigEndian(data, 7);
    const uint32_t bytesPerPixel = BigEndian(data, 11) / 8, bytesPerLine = BigEndian(data, 12);
    const uint32_t colours = BigEndian(data, 19);
    const size_t start = headerSize + size_t(colours) * 12;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < width * bytesPerPixel ||
        data.size() < start + size_t(bytesPerLine) * height)
        return picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start +
                            size_t(y) * bytesPerLine + x * bytesPerPixel;
            const unsigned char* rgb = byteOrder == 0 ? p : p + bytesPerPixel - 3;
            picture.rgb.push_back(byteOrder == 0
                                      ? (uint32_t(rgb[2]) << 16) | (rgb[1] << 8) | rgb[0]
                                      : (uint32_t(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2]);
        }
    }
    return picture;
}

// The first pixel (in snapshot coordinates) where the X screen's window area, at `scale`,
// differs from the snapshot; "" when none does.
std::string FirstDifference(const Picture& x, int left, int top, int scale, const Picture& snap)
{
    if (snap.width == 0 || left + snap.width * scale > x.width ||
        top + snap.height * scale > x.height)
        return "the window (" + std::to_string(snap.width) + " x " + std::to_string(snap.height) +
               " at " + std::to_string(left) + ", " + std::to_string(top) +
               ") is not wholly on the X screen (" + std::to_string(x.width) + " x " +
               std::to_string(x.height) + ")";
    for (int y = 0; y < snap.height * scale; y++) {
        for (int xx = 0; xx < snap.width * scale; xx++) {
            if (x.At(left + xx, top + y) != snap.At(xx / scale, y / scale)) {
                char text[96];
                snprintf(text, sizeof text, "at %d,%d: X %06x, snapshot %06x", xx / scale,
                         y / scale, x.At(left + xx, top + y), snap.At(xx / scale, y / scale));
                return text;
            }
        }
    }
    return "";
}

class WindowPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"Xvfb", "xdotool", "xwd"}) {
            if (!e2e::HaveProgram(program))
                GTEST_SKIP() << program << " is not installed (./dev test installs it)";
        }
        char pattern[] = "/tmp/window-presenter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Xvfb picks a free display itself and writes its number to the descriptor.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb = std::make_unique<e2e::Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3",
                                                                     "-screen", "0", "1700x1300x24",
                                                                     "-nolisten", "tcp"},
                                            std::vector<std::string>{}, fds[1], 3);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
    }

    void TearDown() override
    {
        demo.reset();
        xvfb.reset();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    std::string X(const std::string& command)
    {
        return e2e::Output("DISPLAY=" + display + " " + command + " 2>/dev/null");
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
            std::vector<std::string>{"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"});
        // The window is the mapped one of the screen's size times the scale.
        std::string geometry;
        ASSERT_TRUE(e2e::PollUntil([&] {
            std::istringstream found(X("xdotool search --onlyvisible --name 'presenter demo'"));
            for (std::string id; std::getline(found, id);) {
                geometry = X("xdotool getwindowgeometry --shell " + id);
                int width = 0, height = 0;
                const size_t at = geometry.find("X=");
                if (at != std::string::npos &&
                    sscanf(geometry.c_str() + at, "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", left, top,
                           &width, &height) == 4 &&
                    width == 800 * scale && height == 600 * scale) {
                    *window = id;
                    return true;
                }
            }
            return false;
        })) << "no window appeared: "
            << geometry << e2e::ReadFile(dir + "/stderr");
    }

    // Whether the X screen shows the demo's snapshot at `scale` with its left-top corner there;
    // else where it does not.
    bool ShowsSnapshot(int left, int top, int scale, std::string* difference)
    {
        Dump();
        const Picture snapshot = LoadPng(dir + "/screen.png");
        const Picture screen = ParseXwd(X("xwd -root -silent"));
        *difference = FirstDifference(screen, left, top, scale, snapshot);
        return difference->empty();
    }

    std::string dir;
    std::string display;
    std::unique_ptr<e2e::Child> xvfb;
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
    X("xdotool mousemove " + std::to_string(left + 120 * scale) + " " +
      std::to_string(top + 119 * scale) + " click 1");
    std::string state;
    ASSERT_TRUE(e2e::PollUntil([&] {
        state = Dump();
        return state.find("check box \"Show Seconds\" = on") != std::string::npos;
    })) << state;
    // And again with the check mark.
    EXPECT_TRUE(e2e::PollUntil(showsSnapshot)) << difference;

    demo->Signal(SIGTERM);
    const int status = demo->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(e2e::ReadFile(dir + "/state.txt").find("stopped interrupted"), std::string::npos);
}

TEST_F(WindowPresenterTest, TheCloseButtonEndsTheDesktopCleanly)
{
    if (!e2e::HaveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::string window;
    int left = -1, top = -1;
    ASSERT_NO_FATAL_FAILURE(StartDemo(1, &window, &left, &top));
    // Up and drawing before it is closed.
    std::string difference;
    ASSERT_TRUE(e2e::PollUntil([&] { return ShowsSnapshot(left, top, 1, &difference); }))
        << difference;

    const std::string said =
        e2e::Output("DISPLAY=" + display + " python3 " + CLOSE_WINDOW + " " + window + " 2>&1");
    EXPECT_EQ(said, "") << window;
    const int status = demo->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The desktop was told why, while its windows were still there to quit.
    const std::string state = e2e::ReadFile(dir + "/state.txt");
    EXPECT_NE(state.find("stopped closed"), std::string::npos) << state;
    EXPECT_NE(state.find("window \"Demo\""), std::string::npos) << state;
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowPresenterScaleTest, ::testing::Values(1, 2));

} // namespace
