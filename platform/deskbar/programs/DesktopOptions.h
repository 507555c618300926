// The desktop program's command line: its flags, what each one does (the --help text, which
// README.md's table repeats word for word) and the checks a value must pass.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "present/Presenter.h"

namespace platform {

struct DesktopOptions {
    std::string boot; // absolute; empty for the default boot volume
    const char* image = NULL;
    std::vector<const char*> installs;
    std::vector<const char*> starts; // programs the session starts once it is ready
    const char* at = NULL;           // checked to be a local time that exists
    const char* zone = NULL;         // checked to be a zone of the database
    long ticks = -1;
    double seconds = -1;
    bool click = false;
    long scale = 1;
    bool scaleGiven = false; // without --scale the native presenter asks the host
    TrayPlace trayAt;        // where the native presenter puts the tray
    const char* viewSnapshot = NULL;
    const char* screenSnapshot = NULL;
    bool stats = false;
    bool installOnly = false;
    bool noReserve = false; // the native tray keeps no room along the screen's edge
    bool session = false;   // started with the person's session (the autostart entry)
    // Not a flag: the icon of the first image installed that has one, as _NET_WM_ICON holds it.
    std::vector<uint32> icon;
    const char* presenter =
        NULL; // "native", "window", "terminal", "headless", "auto"; NULL: not asked
};

enum class ParseOutcome { kRun, kHelp, kWrong };

// Reads the command line. kWrong after a line on standard error that says what is wrong.
ParseOutcome ParseDesktopOptions(int argc, char** argv, DesktopOptions* options);

// What --help prints: the usage, then each flag with what it does.
std::string DesktopHelp();

// The presenter of a run: the one asked for; else, for a run that can be seen, the one that
// fits the place (kAuto: the host's own windows where an X display answers, else the
// terminal); else headless. A run
// of --ticks, of --seconds 0 or for a snapshot cannot be seen.
PresenterKind ChoosePresenter(const DesktopOptions& options);

// The fields of "YYYY-MM-DD HH:MM:SS" when that is a date and time of the calendar (not
// 30 February, not 24:00 or a 60th second); false otherwise.
bool ParseLocalTimeText(const char* text, tm* fields);

} // namespace platform
