// The Deskbar as seen by applications: the named items in its tray, which can be asked about,
// added (from an add-on's entry) and removed.
//
// In the desktop's own process calls reach the tray through the platform's registry of tray
// items; in any other process they go over the desktop's control socket. With no desktop
// running, HasItem is false and the others fail with B_ERROR.
#pragma once

#include <SupportDefs.h>

class BView;
struct entry_ref;

class BDeskbar {
public:
    BDeskbar();
    ~BDeskbar();

    bool IsRunning() const;
    bool HasItem(const char* name) const;
    bool HasItem(int32 id) const;
    uint32 CountItems() const;
    // Loads the add-on's item into the tray; `id`, when given, receives the item's id.
    // B_BAD_VALUE for no entry; the desktop's error when it cannot load it.
    status_t AddItem(entry_ref* addOn, int32* id = NULL);
    // Adding a live view is the API's other form, which this platform does not provide; declared
    // so that overload resolution stays the API's.
    status_t AddItem(BView* archivableView, int32* id = NULL) = delete;
    // B_NAME_NOT_FOUND (B_BAD_INDEX for an id) when there is no such item.
    status_t RemoveItem(const char* name);
    status_t RemoveItem(int32 id);
};
