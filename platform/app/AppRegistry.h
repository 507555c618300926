// The registry of installed applications behind BRoster: a signature, where the application
// lives on the boot volume, and how to start it. The desktop fills it; tests fill their own.
#pragma once

#include <functional>
#include <string>

#include <OS.h>
#include <SupportDefs.h>

class BMessage;

namespace platform {

// Starts the application with a copy of the initial message (or none); stores its team.
using AppLauncher = std::function<status_t(const BMessage* initialMessage, team_id* team)>;

struct AppRegistry {
    // Registers (or replaces) an application. B_BAD_VALUE for an empty signature or a boot
    // path that does not start with "/boot/".
    static status_t Register(const char* signature, const char* bootPath, AppLauncher launcher);
    static void Unregister(const char* signature);
    static void Clear();
    // False when unknown; otherwise the boot path and launcher (either may be NULL).
    static bool Find(const char* signature, std::string* bootPath, AppLauncher* launcher);
    // How often Launch started it since it was registered.
    static int32 LaunchCount(const char* signature);
    static void NoteLaunched(const char* signature);
};

} // namespace platform
