// One sync against an NTP server, on the virtual clock as the desktop runs it with --at (pinned
// far from the host's time, on the real time line), and how far the clock it set is from the
// host's clock. The server takes its time from the host's clock, so that is the truth.
//   sync_error [SERVER]      default 127.0.0.1
// Prints the sync's own lines, then "error_us N" (the clock less the truth, in microseconds).
// Exits 1 when the sync did not set the clock.
#include <cstdio>
#include <ctime>
#include <iostream>

#include <Message.h>
#include <OS.h>

#include "kernel/PlatformClock.h"
#include "replicant/LumitickReplicant.h"

namespace {

// Far enough from the host's time that only a sync can bring the clock near it.
constexpr bigtime_t kPinnedOff = -1000LL * 86400 * 1000000 - 370000; // microseconds

bigtime_t HostClock()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

int main(int argc, char** argv)
{
    const char* server = argc > 1 ? argv[1] : "127.0.0.1";
    platform::PinWallClock(HostClock() + kPinnedOff);

    auto* request = new BMessage('uptm');
    request->AddString("server", server);
    request->AddBool("wait", false);
    LumitickReplicant::thread_func(request);

    // The host's clock read on both sides of the virtual one, so that the reading between them
    // is compared with the same instant.
    const bigtime_t before = HostClock();
    const bigtime_t clock = real_time_clock_usecs();
    const bigtime_t after = HostClock();
    const bigtime_t error = clock - (before + after) / 2;
    if (error < kPinnedOff / 2) {
        std::cout << "the clock was not set" << std::endl;
        return 1;
    }
    std::cout << "error_us " << error << std::endl;
    return 0;
}
