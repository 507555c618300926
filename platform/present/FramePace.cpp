/*
 * Paces a presenter's looks at the screen: WaitFd() and NextFrame() say what to wait for,
 * RunEnd::Timeout() turns that into a poll() timeout, and Due() grants the look.
 */
#include "present/FramePace.h"

#include <algorithm>
#include <ctime>

#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform::present {

PLATFORM_HOT bigtime_t RealTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

FramePace::FramePace() : fFd(Screen::Default().ChangeFd()) {}

PLATFORM_HOT int FramePace::WaitFd() const
{
    return fDue ? -1 : fFd;
}

PLATFORM_HOT bool FramePace::Due(bigtime_t now)
{
    // Without the screen's descriptor there is nothing to wait on: look at the idle pace.
    if (fFd < 0 && now >= fLast + kIdlePeriod)
        fDue = true;
    // A look refused as too early stays due: after one at 100000, a change noted at 105000 is
    // granted from 116666 on.
    if (!fDue || now < fLast + kFramePeriod)
        return false;
    fDue = false;
    fLast = now;
    Screen::Default().TakeChangeNote();
    return true;
}

PLATFORM_HOT bigtime_t FramePace::NextFrame() const
{
    if (fDue)
        return fLast + kFramePeriod;
    return fFd < 0 ? fLast + kIdlePeriod : B_INFINITE_TIMEOUT;
}

RunEnd::RunEnd(bigtime_t duration) : fEnd(duration >= 0 ? RealTime() + duration : -1) {}

PLATFORM_HOT int RunEnd::Timeout(bigtime_t next) const
{
    if (fEnd >= 0)
        next = std::min(next, fEnd);
    if (next == B_INFINITE_TIMEOUT)
        return -1;
    const bigtime_t wait = std::max<bigtime_t>(0, next - RealTime());
    // Rounded up so that poll() does not wake before the deadline: 1001 microseconds give 2 ms.
    return static_cast<int>(std::min<bigtime_t>((wait + 999) / 1000, 1000000));
}

} // namespace platform::present
