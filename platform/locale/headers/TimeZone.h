// A time zone of the zone database, by its name ("Europe/Berlin", "UTC").
//
// The part of the locale kit's time zone that this platform has: the zone's ID and whether the
// database knows it. The session's zone comes from and goes to BLocaleRoster.
#pragma once

#include <String.h>
#include <SupportDefs.h>

class BLanguage;

class BTimeZone {
public:
    // NULL: the zone the session runs in now. `language` is not used.
    BTimeZone(const char* zoneID = NULL, const BLanguage* language = NULL);
    BTimeZone(const BTimeZone& other);
    ~BTimeZone();

    BTimeZone& operator=(const BTimeZone& source);

    // The zone's name in the database.
    const BString& ID() const;
    // B_OK for a zone of the database, B_NAME_NOT_FOUND for any other name.
    status_t InitCheck() const;
    status_t SetTo(const char* zoneID, const BLanguage* language = NULL);

private:
    BString fZoneID;
    status_t fInitStatus;
};
