/*
 * Keeps the tray's items as id and name pairs under one mutex and passes the real loading and
 * removal to the installed hooks. Add runs its hook first and records the item only on success,
 * while removal erases the record first and then runs the hook. Until Install is called, both
 * return B_ERROR for valid arguments.
 */
#include "deskbar/TrayRegistry.h"

#include <algorithm>
#include <cstring>

namespace platform {

TrayRegistry& TrayRegistry::Default()
{
    static TrayRegistry* registry = new TrayRegistry; // lives until exit, for late callers
    return *registry;
}

void TrayRegistry::Install(Hooks hooks)
{
    std::lock_guard<std::mutex> lock(fLock);
    fHooks = std::move(hooks);
    fRunning = true;
}

void TrayRegistry::Uninstall()
{
    std::lock_guard<std::mutex> lock(fLock);
    // The id counter is not reset, so an id handed out before this cannot match an item noted
    // later.
    fHooks = Hooks{};
    fRunning = false;
    fItems.clear();
}

bool TrayRegistry::IsRunning()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fRunning;
}

// Neither a running desktop nor a unique name is required; two items may share a name and differ
// by id.
int32 TrayRegistry::Note(const std::string& name)
{
    std::lock_guard<std::mutex> lock(fLock);
    const int32 id = fNextId++;
    fItems.push_back(Item{id, name});
    return id;
}

bool TrayRegistry::Has(const char* name)
{
    if (name == NULL)
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    return std::any_of(fItems.begin(), fItems.end(),
                       [name](const Item& item) { return item.name == name; });
}

bool TrayRegistry::Has(int32 id)
{
    std::lock_guard<std::mutex> lock(fLock);
    return std::any_of(fItems.begin(), fItems.end(),
                       [id](const Item& item) { return item.id == id; });
}

int32 TrayRegistry::Count()
{
    std::lock_guard<std::mutex> lock(fLock);
    return static_cast<int32>(fItems.size());
}

std::vector<std::string> TrayRegistry::Names()
{
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<std::string> names;
    for (const Item& item : fItems)
        names.push_back(item.name);
    return names;
}

status_t TrayRegistry::Add(const entry_ref& addOn, int32* id)
{
    std::function<status_t(const entry_ref&, std::string*)> add;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fRunning || !fHooks.add)
            return B_ERROR;
        // The copy stays callable without the lock, even if Uninstall clears the hooks meanwhile.
        add = fHooks.add;
    }
    std::string name;
    const status_t status = add(addOn, &name);
    if (status != B_OK)
        return status;
    // Note takes the lock itself, and std::mutex is not recursive, so the block above must have
    // ended.
    const int32 newId = Note(name);
    if (id != NULL)
        *id = newId;
    return B_OK;
}

// Takes out the first match only. Erasing under the lock means that of two threads removing the
// same item, one runs the hook and the other gets `missing`. The predicate runs with the lock held
// and must not call the registry.
status_t TrayRegistry::RemoveWhere(const std::function<bool(const Item&)>& match, status_t missing)
{
    Item removed{0, ""};
    std::function<void(int32, const std::string&)> remove;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fRunning)
            return B_ERROR;
        auto it = std::find_if(fItems.begin(), fItems.end(), match);
        if (it == fItems.end())
            return missing;
        // Copied before the erase, which invalidates the iterator.
        removed = *it;
        fItems.erase(it);
        remove = fHooks.remove;
    }
    if (remove)
        remove(removed.id, removed.name);
    return B_OK;
}

status_t TrayRegistry::Remove(const char* name)
{
    if (name == NULL)
        return B_BAD_VALUE;
    // With two items of this name, the one noted first goes and Has(name) stays true.
    return RemoveWhere([name](const Item& item) { return item.name == name; }, B_NAME_NOT_FOUND);
}

status_t TrayRegistry::Remove(int32 id)
{
    return RemoveWhere([id](const Item& item) { return item.id == id; }, B_BAD_INDEX);
}

} // namespace platform
