// The registry of tray items behind BDeskbar. The desktop installs hooks that load and remove
// the real views, and tells the registry about items it restored by itself; BDeskbar asks it.
//
// Hooks run in the caller's thread without the registry's lock held, so they may lock the
// tray's window.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

namespace platform {

class TrayRegistry {
public:
    struct Hooks {
        // Loads the add-on's item into the tray and stores the item's name.
        std::function<status_t(const entry_ref& addOn, std::string* name)> add;
        // Takes the item out of the tray and destroys it. Often called by the item itself, in
        // its own hook and thread (a Quit command): destroy it later, from the tray's queue.
        std::function<void(int32 id, const std::string& name)> remove;
    };

    static TrayRegistry& Default();

    // Hooks installed: the desktop runs. Uninstalling forgets every item too.
    void Install(Hooks hooks);
    void Uninstall();
    bool IsRunning();

    // Desktop side: an item that is in the tray already. Returns its id.
    int32 Note(const std::string& name);

    // BDeskbar's side.
    bool Has(const char* name);
    bool Has(int32 id);
    int32 Count();
    status_t Add(const entry_ref& addOn, int32* id);
    status_t Remove(const char* name);
    status_t Remove(int32 id);
    std::vector<std::string> Names();

private:
    struct Item {
        int32 id;
        std::string name;
    };
    status_t RemoveWhere(const std::function<bool(const Item&)>& match, status_t missing);

    std::mutex fLock;
    bool fRunning = false;
    Hooks fHooks;
    std::vector<Item> fItems;
    int32 fNextId = 1;
};

} // namespace platform
