// Whether a thread acts on what the user did just now: handles input (a click, a key), a message
// sent while handling such, or runs in a thread started from there. The host's time service may
// then ask the user for a password (kernel/HostTimeService.h); a set that comes from a timer or
// a start never does.
//
// The mark travels with the work: the display's input is handled inside a UserActionScope, a
// message posted from a thread that acts for the user carries the mark to its looper, which
// handles it inside a scope of its own, and spawn_thread hands it to the new thread. Everything
// else (runners, messages from other programs) is handled unmarked.
#pragma once

namespace platform {

bool ActingForUser();

// Marks (or unmarks) the current thread while it lives, then puts back what was there.
class UserActionScope {
public:
    explicit UserActionScope(bool acting = true);
    ~UserActionScope();
    UserActionScope(const UserActionScope&) = delete;
    UserActionScope& operator=(const UserActionScope&) = delete;

private:
    bool fBefore;
};

} // namespace platform
