// The boot path that an entry_ref stands for, for the storage kit's own classes.
#pragma once

#include <string>

#include <Entry.h>

namespace platform {

struct EntryRefAccess {
    // "folder/name", or "" for an empty reference.
    static std::string PathOf(const entry_ref& ref);
    // Fills ref for a normalised boot path.
    static status_t Set(entry_ref* ref, const std::string& bootPath);
};

} // namespace platform
