#include <Deskbar.h>

#include <Entry.h>

#include "deskbar/TrayRegistry.h"

using platform::TrayRegistry;

BDeskbar::BDeskbar() = default;
BDeskbar::~BDeskbar() = default;

bool BDeskbar::IsRunning() const
{
    return TrayRegistry::Default().IsRunning();
}

bool BDeskbar::HasItem(const char* name) const
{
    return TrayRegistry::Default().Has(name);
}

bool BDeskbar::HasItem(int32 id) const
{
    return TrayRegistry::Default().Has(id);
}

int32 BDeskbar::CountItems() const
{
    return TrayRegistry::Default().Count();
}

status_t BDeskbar::AddItem(entry_ref* addOn, int32* id)
{
    if (addOn == nullptr)
        return B_BAD_VALUE;
    return TrayRegistry::Default().Add(*addOn, id);
}

status_t BDeskbar::RemoveItem(const char* name)
{
    return TrayRegistry::Default().Remove(name);
}

status_t BDeskbar::RemoveItem(int32 id)
{
    return TrayRegistry::Default().Remove(id);
}
