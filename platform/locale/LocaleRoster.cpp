/*
 * Checks the arguments and passes each request to the zone database functions, which hold the
 * running zone and the kept one; the roster itself has no fields.
 */
#include <LocaleRoster.h>

#include <Message.h>
#include <TimeZone.h>

#include "locale/ZoneDatabase.h"

BLocaleRoster::BLocaleRoster() = default;
BLocaleRoster::~BLocaleRoster() = default;

BLocaleRoster* BLocaleRoster::Default()
{
    // The first call creates it; C++ makes threads that arrive meanwhile wait for that one
    // construction.
    static BLocaleRoster* roster = new BLocaleRoster; // lives until exit, as be_roster does
    return roster;
}

status_t BLocaleRoster::GetDefaultTimeZone(BTimeZone* timezone) const
{
    if (timezone == NULL)
        return B_BAD_VALUE;
    return timezone->SetTo(platform::CurrentTimeZoneName().c_str());
}

status_t BLocaleRoster::GetAvailableTimeZones(BMessage* timeZones) const
{
    if (timeZones == NULL)
        return B_BAD_VALUE;
    for (const std::string& name : platform::TimeZoneNames())
        timeZones->AddString("timeZone", name.c_str());
    return B_OK;
}

status_t BLocaleRoster::SetDefaultTimeZone(const BTimeZone& timezone)
{
    // An invalid zone stops here, before the running zone or the kept one changes.
    if (timezone.InitCheck() != B_OK)
        return B_NAME_NOT_FOUND;
    return platform::ApplyTimeZone(timezone.ID().String());
}

status_t BLocaleRoster::FollowHostTimeZone()
{
    return platform::FollowHostTimeZone();
}
