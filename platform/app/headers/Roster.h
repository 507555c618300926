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

class BMessage;
struct entry_ref;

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
};

extern const BRoster* be_roster;
