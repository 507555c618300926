// The end of a desktop session, as the real desktop's shutdown goes: every window is asked to
// quit (B_QUIT_REQUESTED, as its close box asks), then the application, all within one bound,
// so that what a window keeps when it closes (the updater's record, a text typed but not
// committed) is kept whichever way the session ends, and a window that refuses or hangs keeps
// neither the session nor the other windows waiting beyond the bound.
#pragma once

#include <string>
#include <vector>

#include <Messenger.h>
#include <OS.h>

namespace platform {

// How long a session's windows have, all together, to quit.
inline constexpr bigtime_t kShutdownBound = 3000000;

struct ShutdownOutcome {
    // The titles of the windows still open after the bound (refused, or not gone in time).
    std::vector<std::string> stillOpen;
};

// Asks every shown window but `spared` (the Deskbar's, saved and closed by its host) to quit,
// then be_app, waiting at most `bound` of the host's steady clock in all. Call it from a thread
// that holds no window's lock.
ShutdownOutcome CloseSessionWindows(const BMessenger& spared, bigtime_t bound = kShutdownBound);

} // namespace platform
