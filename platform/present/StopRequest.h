// The one stop request of a run: a flag and a self-pipe, so that poll() wakes for it and a
// signal handler may raise it. StopPresenter() (Presenter.h) raises it from anywhere.
#pragma once

#include "present/Presenter.h"

namespace platform::present {

// Readable while a stop is pending.
int StopFd();
// True (and the reason) when a stop is pending; the request stays until ClearStop.
bool StopPending(StopReason* reason);
// The first reason wins: a Ctrl-C after a close is still a close. Async-signal-safe once
// StopFd() has been called.
void RequestStop(StopReason reason);
void ClearStop();

} // namespace platform::present
