#include "present/InterruptGuard.h"

#include "present/StopRequest.h"

namespace platform::present {

namespace {

void OnInterrupt(int)
{
    RequestStop(StopReason::kInterrupted);
}

} // namespace

InterruptGuard::InterruptGuard()
{
    StopFd(); // the pipe exists before the handler may write to it
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &fOldInt);
    sigaction(SIGTERM, &action, &fOldTerm);
}

InterruptGuard::~InterruptGuard()
{
    sigaction(SIGINT, &fOldInt, NULL);
    sigaction(SIGTERM, &fOldTerm, NULL);
}

} // namespace platform::present
