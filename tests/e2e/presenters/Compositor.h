// A private Wayland compositor for end-to-end tests: Debian's sway on its headless backend
// (pixman rendering, no input devices), run as an unprivileged user of the test's own (sway
// refuses root) with every capability dropped, in a runtime folder of its own; grim reads its
// pixels back, swaymsg drives it, and WaylandInput (a virtual pointer and keyboard of the
// tests' own, wayland-input.cpp) gives it input. It ends with the object.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OutsideProgram.h"
#include "Pictures.h"

namespace e2e {

// A binary PPM (P6) as grim writes it; empty when it is not one.
inline Picture ParsePpm(const std::string& data)
{
    Picture picture;
    int width = 0, height = 0, most = 0, used = 0;
    if (sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &most, &used) != 3 || most != 255 ||
        width <= 0 || height <= 0)
        return picture;
    const size_t start = static_cast<size_t>(used) + 1; // one white space after the header
    if (data.size() < start + static_cast<size_t>(width) * height * 3)
        return picture;
    picture.width = width, picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < picture.rgb.size(); i++) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + i * 3);
        picture.rgb[i] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    return picture;
}

class Sway {
public:
    // The tools the tests need; the first one missing, or nullptr.
    static const char* MissingTool()
    {
        for (const char* program : {"sway", "swaymsg", "grim", "setpriv", "python3"}) {
            if (!HaveProgram(program))
                return program;
        }
        return nullptr;
    }

    // Starts sway with one output of that size in pixels, shown at `scale`, and the lines of
    // its configuration `config` adds; Display() is empty when it did not start.
    Sway(int width, int height, const std::string& logFile, int scale = 1,
         const std::string& extraConfig = "")
    {
        char folder[] = "/tmp/lumitick-sway-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        fRuntime = folder;
        // A user no one else is: the test's own, from its process id.
        const int user = 61000 + static_cast<int>(getpid() % 4000);
        const std::string config = fRuntime + "/config";
        {
            std::ofstream out(config);
            out << "output HEADLESS-1 mode " << width << "x" << height << " position 0 0 scale "
                << scale << "\n"
                << "xwayland disable\n"
                << extraConfig;
        }
        if (chown(fRuntime.c_str(), user, user) != 0 || chmod(fRuntime.c_str(), 0700) != 0 ||
            chown(config.c_str(), user, user) != 0)
            return;
        ChildOptions options;
        options.freshEnvironment = true;
        options.environment = {"PATH=/usr/bin:/bin",          "HOME=" + fRuntime,
                               "XDG_RUNTIME_DIR=" + fRuntime, "WLR_BACKENDS=headless",
                               "WLR_RENDERER=pixman",         "WLR_LIBINPUT_NO_DEVICES=1"};
        options.errorFile = logFile;
        options.outputFile = logFile;
        const std::string id = std::to_string(user);
        fSway = std::make_unique<ChildProcess>(
            std::vector<std::string>{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                     "--inh-caps=-all", "--bounding-set=-all", "sway", "-c",
                                     config},
            options);
        // Up once its socket and its IPC answer.
        PollUntil([&] {
            for (const auto& entry : std::filesystem::directory_iterator(fRuntime)) {
                const std::string name = entry.path().filename();
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    fDisplay = entry.path();
                if (name.rfind("sway-ipc.", 0) == 0)
                    fIpc = entry.path();
            }
            return !fDisplay.empty() && !fIpc.empty() &&
                   Msg("-t get_outputs").find("HEADLESS-1") != std::string::npos;
        });
        if (fIpc.empty() || Msg("-t get_outputs").find("HEADLESS-1") == std::string::npos)
            fDisplay.clear();
    }

    ~Sway()
    {
        Stop();
        if (!fRuntime.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(fRuntime, ignored);
        }
    }

    // The compositor goes away.
    void Stop() { fSway.reset(); }

    // The socket's path, and "WAYLAND_DISPLAY=path" for a program's environment.
    const std::string& Display() const { return fDisplay; }
    std::string Variable() const { return "WAYLAND_DISPLAY=" + fDisplay; }

    // What swaymsg says to `arguments`.
    std::string Msg(const std::string& arguments) const
    {
        return Output("SWAYSOCK=" + fIpc + " swaymsg " + arguments + " 2>&1");
    }

    // The pixels of an area of the layout, as grim reads them.
    Picture Grab(int x, int y, int width, int height) const
    {
        return ParsePpm(Output(Variable() + " grim -t ppm -g '" + std::to_string(x) + "," +
                               std::to_string(y) + " " + std::to_string(width) + "x" +
                               std::to_string(height) + "' - 2>/dev/null"));
    }

    // The content's left-top corner on the layout of the toplevel of that title and its size;
    // false when there is none.
    bool Toplevel(const std::string& title, int* x, int* y, int* width, int* height,
                  std::string* appId = nullptr) const
    {
        const std::string found = Output(
            "SWAYSOCK=" + fIpc +
            " swaymsg -r -t get_tree | python3 -c '\n"
            "import json, sys\n"
            "def walk(node):\n"
            "    yield node\n"
            "    for child in node.get(\"nodes\", []) + node.get(\"floating_nodes\", []):\n"
            "        yield from walk(child)\n"
            "for node in walk(json.load(sys.stdin)):\n"
            "    if node.get(\"name\") == sys.argv[1] and node.get(\"app_id\") is not None:\n"
            "        r, w = node[\"rect\"], node[\"window_rect\"]\n"
            "        print(r[\"x\"] + w[\"x\"], r[\"y\"] + w[\"y\"], w[\"width\"], w[\"height\"], "
            "node[\"app_id\"])\n"
            "' '" +
            title + "' 2>/dev/null");
        char id[64] = {};
        if (sscanf(found.c_str(), "%d %d %d %d %63s", x, y, width, height, id) != 5)
            return false;
        if (appId != nullptr)
            *appId = id;
        return true;
    }

private:
    std::string fRuntime, fDisplay, fIpc;
    std::unique_ptr<ChildProcess> fSway;
};

// KDE's kwin on its virtual backend, as a user of the test's own in a runtime folder of its
// own, from a copy of its binary without the file capability Debian gives it (which a
// container may refuse to execute). It has no screen copy that grim reads: what it shows is
// not read back.
class Kwin {
public:
    static bool Installed() { return HaveProgram("kwin_wayland") && HaveProgram("setpriv"); }

    Kwin(int width, int height, const std::string& logFile)
    {
        char folder[] = "/tmp/lumitick-kwin-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        fRuntime = folder;
        const int user = 61000 + static_cast<int>(getpid() % 4000);
        const std::string program = fRuntime + "/kwin_wayland";
        std::error_code error;
        std::filesystem::copy_file(Output("command -v kwin_wayland | tr -d '\\n'"), program, error);
        if (error || chown(fRuntime.c_str(), user, user) != 0 || chmod(fRuntime.c_str(), 0700) != 0)
            return;
        ChildOptions options;
        options.freshEnvironment = true;
        options.environment = {"PATH=/usr/bin:/bin", "HOME=" + fRuntime,
                               "XDG_RUNTIME_DIR=" + fRuntime};
        options.errorFile = logFile;
        options.outputFile = logFile;
        const std::string id = std::to_string(user);
        fKwin = std::make_unique<ChildProcess>(
            std::vector<std::string>{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                     "--inh-caps=-all", "--bounding-set=-all", program, "--virtual",
                                     "--width", std::to_string(width), "--height",
                                     std::to_string(height), "--socket", "wayland-kwin"},
            options);
        if (PollUntil([&] { return std::filesystem::exists(fRuntime + "/wayland-kwin"); }))
            fDisplay = fRuntime + "/wayland-kwin";
    }

    ~Kwin()
    {
        fKwin.reset();
        if (!fRuntime.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(fRuntime, ignored);
        }
    }

    const std::string& Display() const { return fDisplay; }
    std::string Variable() const { return "WAYLAND_DISPLAY=" + fDisplay; }
    bool Running() const { return fKwin != nullptr && fKwin->Running(); }

private:
    std::string fRuntime, fDisplay;
    std::unique_ptr<ChildProcess> fKwin;
};

// The tests' virtual pointer and keyboard on a compositor, alive as long as the object.
class WaylandInput {
public:
    WaylandInput(const std::string& display, int width, int height, const std::string& program)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        ChildOptions options;
        options.environment = {"WAYLAND_DISPLAY=" + display};
        options.captureOutput = true;
        options.passFd = fds[0];
        options.passFdAs = 3;
        fInput = std::make_unique<ChildProcess>(
            std::vector<std::string>{program, std::to_string(width), std::to_string(height)},
            options);
        close(fds[0]);
        fCommands = fds[1];
        std::string said;
        fReady = fInput->ReadUntil("ready\n", &said, 10);
    }

    ~WaylandInput()
    {
        if (fCommands >= 0)
            close(fCommands);
        if (fInput != nullptr)
            fInput->Wait(5);
    }

    bool Ready() const { return fReady; }

    // One command (see wayland-input.cpp); true once the compositor took it.
    bool Send(const std::string& command)
    {
        const std::string line = command + "\n";
        if (!fReady || write(fCommands, line.data(), line.size()) != ssize_t(line.size()))
            return false;
        std::string said;
        return fInput->ReadUntil("done\n", &said, 10);
    }

    bool Click(int x, int y, int button = 1)
    {
        return Send("click " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(button));
    }

private:
    std::unique_ptr<ChildProcess> fInput;
    int fCommands = -1;
    bool fReady = false;
};

} // namespace e2e
