// A private X server (Xvfb on a display it picks itself) for end-to-end tests, with the X tools
// run against it: xdotool for input and window lookup, xwd for the screen's pixels. The server
// ends with the object.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OutsideProgram.h"
#include "Pictures.h"

namespace e2e {

class XServer {
public:
    // The X tools the tests need; the first one missing, or nullptr.
    static const char* MissingTool()
    {
        for (const char* program : {"Xvfb", "xdotool", "xwd"}) {
            if (!HaveProgram(program))
                return program;
        }
        return nullptr;
    }

    // Starts a server with one screen of that size; Display() is empty when it did not start.
    XServer(int width, int height)
    {
        // Xvfb picks a free display itself and writes its number to the descriptor. Without
        // -noreset it resets whenever its last client leaves, and a program connecting during
        // the reset (while the tests' short-lived xdotool and xwd come and go) is turned away.
        // Two servers starting at once may reach for the same free display, and the later one
        // ends ("server already running") without a number: that one tries again.
        for (int attempt = 0; attempt < 5 && fDisplay.empty(); attempt++) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0)
                return;
            fXvfb = std::make_unique<Child>(
                std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                         std::to_string(width) + "x" + std::to_string(height) +
                                             "x24",
                                         "-nolisten", "tcp", "-noreset"},
                std::vector<std::string>{}, fds[1], 3);
            close(fds[1]);
            std::string number;
            char c;
            while (read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            close(fds[0]);
            if (!number.empty())
                fDisplay = ":" + number;
        }
    }

    // "DISPLAY=:n", for a program's environment.
    std::string Variable() const { return "DISPLAY=" + fDisplay; }
    const std::string& Display() const { return fDisplay; }
    pid_t Pid() const { return fXvfb != nullptr ? fXvfb->Pid() : -1; }

    // The standard output of a shell command run on this display.
    std::string X(const std::string& command) const
    {
        return Output(Variable() + " " + command + " 2>/dev/null");
    }

    // The whole screen as it is now.
    Picture Screen() const { return ParseXwd(X("xwd -root -silent")); }

    // Finds the mapped window of that name and size: its id and left-top corner on the screen;
    // false when there is none now.
    bool FindWindow(const std::string& name, int width, int height, std::string* window, int* left,
                    int* top, std::string* seen = nullptr) const
    {
        std::istringstream found(X("xdotool search --onlyvisible --name '" + name + "'"));
        for (std::string id; std::getline(found, id);) {
            const std::string geometry = X("xdotool getwindowgeometry --shell " + id);
            if (seen != nullptr)
                *seen += geometry;
            int w = 0, h = 0;
            const size_t at = geometry.find("X=");
            if (at != std::string::npos &&
                sscanf(geometry.c_str() + at, "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", left, top, &w,
                       &h) == 4 &&
                w == width && h == height) {
                *window = id;
                return true;
            }
        }
        return false;
    }

    // A press and release of `button` (1 left, 3 right) at a point of the screen.
    void Click(int x, int y, int button = 1) const
    {
        X("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
          std::to_string(button));
    }

private:
    std::unique_ptr<Child> fXvfb;
    std::string fDisplay;
};

} // namespace e2e
