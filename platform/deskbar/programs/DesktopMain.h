// The desktop program: the Deskbar host with its command line (see README.md), for the
// `lumitick-desktop` executable's main.
#pragma once

namespace platform {

// Runs the desktop until it is asked to quit (a quit request on the control socket, SIGINT or
// SIGTERM) or its --ticks / --seconds are over. The exit status: 0, 1 on failure, 2 for a wrong
// command line.
int DesktopMain(int argc, char** argv);

} // namespace platform
