// The applications installed on the boot volume, for every process of the session: one file,
// kInstalledAppsPath, holding a flattened BMessage with one "app" message per application:
// "signature", "path" (the boot path of its image) and, optionally, "command" (a host program
// that BRoster::Launch starts, with $LUMITICK_BOOT set to this boot volume). The file may be
// edited by hand; a missing or damaged file means nothing is installed, and one that cannot be
// read (no regular file, or not this user's to read) is never written over.
//
// The roster consults this file for signatures that its in-process registry does not know. An
// installed application with a command runs as a process of its own; one without runs inside
// the process that launches it (on the desktop: in the desktop, whose windows it shows), when
// its image exports kAppImageEntry.
#pragma once

#include <string>

#include <OS.h>
#include <SupportDefs.h>

class BMessage;

namespace platform {

inline constexpr char kInstalledAppsPath[] = "/boot/system/settings/applications";

// The entry of an application image that runs inside the launching process:
//   extern "C" status_t launch_desktop_app(const BMessage* initialMessage);
// It opens the application (its windows run in threads of their own) and returns; launched
// again while it runs, it shows the application again instead of opening a second one.
inline constexpr char kAppImageEntry[] = "launch_desktop_app";

struct InstalledApp {
    std::string signature;
    std::string bootPath;
    std::string command;
};

// Adds or replaces the entry of app.signature. B_BAD_VALUE for an empty signature or a path
// that is not a boot path; the file's error when it cannot be read or written.
status_t RecordInstalledApp(const InstalledApp& app);
bool FindInstalledApp(const char* signature, InstalledApp* app);
// Starts the host program `command` (no arguments, no initial message) in the boot volume of
// this process; its team is its process id. It runs on its own: this process collects its
// end (so that it leaves no zombie), and nobody else may wait for it.
status_t StartCommand(const std::string& command, team_id* team);
// Runs the host program `command` the same way to its end; its exit status (-1 when a signal
// ended it) goes to `exitStatus`.
status_t RunCommand(const std::string& command, int* exitStatus);
// Loads the application image at a boot path (once: it stays loaded while its windows may run)
// and calls its kAppImageEntry with a copy of `initialMessage` (may be NULL); its team is this
// process's. B_LAUNCH_FAILED_EXECUTABLE when it cannot be loaded or has no such entry, else
// what the entry returns.
status_t LaunchAppImage(const std::string& bootPath, const BMessage* initialMessage, team_id* team);

} // namespace platform
