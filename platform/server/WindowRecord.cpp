#include "server/WindowRecord.h"

#include <mutex>
#include <unordered_map>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessengerAccess.h"
#include "support/HotPath.h"

namespace platform {

namespace {

struct RecordTable {
    std::mutex lock;
    std::unordered_map<int32, WindowRecord*> records; // by the window's looper token
};

RecordTable& Table()
{
    // Lives until the process ends: windows may still go while it exits.
    static RecordTable* table = new RecordTable;
    return *table;
}

} // namespace

void AttachRecord(WindowRecord* record)
{
    RecordTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    table.records[MessengerAccess::LooperToken(record->owner)] = record;
}

void DetachRecord(WindowRecord* record)
{
    RecordTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    auto found = table.records.find(MessengerAccess::LooperToken(record->owner));
    if (found != table.records.end() && found->second == record)
        table.records.erase(found);
}

// The looper's core is held across the unlock: a window quitting meanwhile may delete itself the
// moment it is unlocked. Its record is looked up with the window locked, so it cannot be
// detached in between.
PLATFORM_HOT bool WithRecord(const BMessenger& messenger,
                             const std::function<void(WindowRecord&)>& action)
{
    const int32 token = MessengerAccess::LooperToken(messenger);
    const std::shared_ptr<LooperCore> core = HandlerRegistry::CoreOf(token);
    if (core == NULL || !messenger.LockTarget())
        return false;
    WindowRecord* record = NULL;
    {
        RecordTable& table = Table();
        std::lock_guard<std::mutex> lock(table.lock);
        auto found = table.records.find(token);
        if (found != table.records.end())
            record = found->second;
    }
    if (record != NULL)
        action(*record);
    core->lock.Unlock();
    return true;
}

} // namespace platform
