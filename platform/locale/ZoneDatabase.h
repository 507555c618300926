// The host's zone database (tzdata) and the session's chosen zone.
//
// A zone is named as in the database ("Europe/Berlin", "UTC"); the database is the folder
// $TZDIR, else /usr/share/zoneinfo, the one the C library reads. The zone chosen for the
// session is kept in the boot volume, kTimeZoneSettingsPath: one line, the zone's name.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace platform {

inline constexpr char kTimeZoneSettingsPath[] = "/boot/home/config/settings/timezone";

std::string ZoneDatabaseFolder();
// Whether the database has a zone of that name: a relative name of letters, digits and
// "/_+-." without empty, "." or ".." parts, whose file there is a zone file (TZif).
bool IsTimeZoneName(const char* name);
// The zones to choose from, sorted: the database's own zones by region ("Europe/Berlin"; not
// the older aliases, nor the fixed offsets of "Etc/"), and "UTC".
std::vector<std::string> TimeZoneNames();
// The zone this process runs in: TZ when it names a zone, else the host's (/etc/localtime, or
// /etc/timezone), else "UTC".
std::string CurrentTimeZoneName();

// The zone kept in the boot volume; false when none is kept or it is not a zone (then
// `problem`, when given, says why).
bool ReadSavedTimeZone(std::string* zone, std::string* problem = NULL);
// Runs the process in `zone` (PinTimeZone) and keeps it in the boot volume for the next start.
// B_NAME_NOT_FOUND when it is not a zone of the database (nothing changes); the file's error
// when it cannot be kept (the zone is in use all the same).
status_t ApplyTimeZone(const char* zone);
// Runs the process in the zone it started in (the host's, as TZ or the host's files say) and
// removes the kept zone, so that the next start follows the host too. The file's error when it
// cannot be removed (the host's zone is in use all the same).
status_t FollowHostTimeZone();

} // namespace platform
