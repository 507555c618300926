// SIGINT and SIGTERM as a stop of the presenter (kInterrupted) for the length of a run.
#pragma once

#include <csignal>

namespace platform::present {

// Routes SIGINT and SIGTERM to a kInterrupted stop while it lives; puts the old handlers back.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction fOldInt;
    struct sigaction fOldTerm;
};

} // namespace platform::present
