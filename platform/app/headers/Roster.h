// The roster: which applications are installed, by signature, and a way to start them.
//
// Applications are known from the platform's registry of signatures (filled by the desktop, or
// by a test) and from those installed on the boot volume (an image and, optionally, a command to
// start): an unknown signature fails with B_LAUNCH_FAILED_APP_NOT_FOUND and nothing happens. An
// installed image without a command that exports
//   extern "C" status_t launch_desktop_app(const BMessage* initialMessage);
// runs inside the launching process (on the desktop, its windows are the desktop's).
#pragma once

#include <OS.h>
#include <SupportDefs.h>

class BList;
class BMessage;
struct entry_ref;

// Application flags, as an application's resources carry them: a launch mode, and whether the
// application runs in the background or takes arguments only.
#define B_SINGLE_LAUNCH (0x0)
#define B_MULTIPLE_LAUNCH (0x1)
#define B_EXCLUSIVE_LAUNCH (0x2)
#define B_LAUNCH_MASK (0x3)
#define B_BACKGROUND_APP (0x4)
#define B_ARGV_ONLY (0x8)

class BRoster {
public:
    BRoster();
    ~BRoster();

    // The registered application's entry. B_BAD_VALUE for NULL arguments.
    status_t FindApp(const char* signature, entry_ref* app) const;
    // Starts the registered application, handing it a copy of `initialMessage` (may be NULL);
    // `team`, when given, receives its team. The launcher's error when it fails.
    status_t Launch(const char* signature, BMessage* initialMessage = NULL,
                    team_id* team = NULL) const;

    // The API's other forms, which this platform does not provide; declared so that overload
    // resolution stays the API's (a bare NULL as the message is ambiguous there).
    status_t FindApp(entry_ref* ref, entry_ref* app) const = delete;
    status_t Launch(const char* signature, BList* messageList, team_id* team = NULL) const = delete;
    status_t Launch(const char* signature, int argc, const char* const* args,
                    team_id* team = NULL) const = delete;
    status_t Launch(const entry_ref* ref, const BMessage* initialMessage = NULL,
                    team_id* team = NULL) const = delete;
    status_t Launch(const entry_ref* ref, const BList* messageList,
                    team_id* team = NULL) const = delete;
    status_t Launch(const entry_ref* ref, int argc, const char* const* args,
                    team_id* team = NULL) const = delete;
};

extern const BRoster* be_roster;
