// The host's time service: org.freedesktop.timedate1 on the system bus (systemd-timedated),
// which sets the host's clock and zone for programs without the privilege to do so themselves,
// once the system's policy (polkit) allows it. A request made while the user waits for it
// (interactive) lets polkit ask the user for a password through the session's agent; any other
// is answered by the policy alone.
//
// The bus is reached through sd-bus, from libsystemd, loaded only when a request is made: a
// process that never asks loads nothing, and a host without that library or without a system
// bus answers kNoService. Every request opens a connection of its own and closes it, so that the
// callers (a window's thread, a sync's) share nothing. DBUS_SYSTEM_BUS_ADDRESS names another bus.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace platform {

enum class TimeServiceAnswer {
    kDone,          // the service did as asked
    kNoService,     // no system bus, no time service on it, or no libsystemd
    kNotAuthorised, // the system's policy refused (or wanted a password it could not ask for)
    kKeptByNtp,     // NTP keeps the host's clock; the service was not asked to set it
    kFailed,        // the service answered with another error
};

struct TimeServiceReply {
    TimeServiceAnswer answer = TimeServiceAnswer::kNoService;
    std::string words; // why, in words, for every answer but kDone
};

struct HostTimeStatus {
    bool answers = false;      // the service answered on the system bus
    bool ntp = false;          // its NTP is on (an NTP service it starts keeps the clock)
    bool synchronised = false; // the kernel's clock is kept by an NTP service (any)
    std::string zone;          // its time zone
    bool KeptByNtp() const { return ntp || synchronised; }
};

HostTimeStatus AskHostTimeService();
// Sets the host's clock to usecsSince1970 (absolute, in microseconds), unless NTP keeps it.
TimeServiceReply SetHostClockThroughService(bigtime_t usecsSince1970, bool interactive);
// Sets the host's zone (a name of the zone database, "Europe/Berlin").
TimeServiceReply SetHostZoneThroughService(const std::string& zone, bool interactive);

} // namespace platform
