/*
 * Pairs a zone's name with the database's verdict on it, taken in SetTo(); InitCheck() returns
 * that stored verdict and does not look again.
 */
#include <TimeZone.h>

#include "locale/ZoneDatabase.h"

BTimeZone::BTimeZone(const char* zoneID, const BLanguage* language) : fInitStatus(B_NO_INIT)
{
    SetTo(zoneID, language);
}

BTimeZone::BTimeZone(const BTimeZone& other) = default;
BTimeZone::~BTimeZone() = default;
BTimeZone& BTimeZone::operator=(const BTimeZone& source) = default;

const BString& BTimeZone::ID() const
{
    return fZoneID;
}

status_t BTimeZone::InitCheck() const
{
    return fInitStatus;
}

status_t BTimeZone::SetTo(const char* zoneID, const BLanguage*)
{
    const std::string name = zoneID != NULL ? zoneID : platform::CurrentTimeZoneName();
    // The name is stored even when the database does not know it, so ID() can still show what was
    // refused.
    fZoneID.SetTo(name.c_str());
    fInitStatus = platform::IsTimeZoneName(name.c_str()) ? B_OK : B_NAME_NOT_FOUND;
    return fInitStatus;
}
