// The session's locale settings: here, its time zone and the zones there are.
//
// The session's zone is the desktop's: every clock and every program of the desktop shows the
// time in it, and it is kept in the boot volume for the next start.
#pragma once

#include <SupportDefs.h>

class BMessage;
class BTimeZone;

class BLocaleRoster {
public:
    ~BLocaleRoster();

    static BLocaleRoster* Default();

    // The zone the session runs in now.
    status_t GetDefaultTimeZone(BTimeZone* timezone) const;
    // Adds one "timeZone" string per zone of the database, sorted by name (with "UTC").
    // B_BAD_VALUE for NULL.
    status_t GetAvailableTimeZones(BMessage* timeZones) const;

    // Runs the whole session in `timezone` at once and keeps it for the next start. Kept apart
    // from the readers above on other systems (a preferences application's privilege); here
    // any program of the session may. B_NAME_NOT_FOUND for a zone the database does not know
    // (nothing changes); the settings file's error when it could not be kept (the zone is in
    // use all the same).
    status_t SetDefaultTimeZone(const BTimeZone& timezone);
    // This desktop's own: the session follows the host's zone again, as it does when none was
    // ever chosen, and the zone kept for the next start is removed (its error when it cannot
    // be; the host's zone is in use all the same).
    status_t FollowHostTimeZone();

private:
    BLocaleRoster();
};
