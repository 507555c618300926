/*
 * Keeps the named clipboards of the process in one shared table, while each BClipboard works on a
 * private copy of its entry. Lock() downloads the entry, the caller edits the message from Data(),
 * and Commit() stores it back, raises the entry's count and notifies. Watchers get a message for
 * every store; listeners are called only for commits made through BClipboard, not for text set
 * from the host. The table and the listeners have separate locks, and Store() lets go of the first
 * before it takes the second.
 */
#include <Clipboard.h>

#include <map>
#include <mutex>
#include <vector>

#include <Application.h>
#include <Message.h>

#include "app/ClipboardHost.h"

namespace {

// One clipboard as the session has it.
struct Shared {
    // Replaced as a whole by each store, together with the source; the count goes up by one each
    // time and is 0 until the first.
    BMessage data;
    uint32 count = 0;
    BMessenger source;
    std::vector<BMessenger> watchers;
};

struct Clipboards {
    std::mutex lock;
    std::map<std::string, Shared> named;
    std::mutex listenersLock; // held while a listener runs, so that removal waits for it
    std::map<int32, platform::ClipboardListener> listeners;
    // Ids only go up, so the id of a removed listener is not given out again.
    int32 nextListener = 1;
};

// Never destroyed: clipboards may be used while the process ends.
Clipboards& Session()
{
    static Clipboards* clipboards = new Clipboards;
    return *clipboards;
}

// Stores a commit and tells the watchers (and, for one from this process, the listeners).
void Store(const std::string& name, const BMessage& data, const BMessenger& source, bool fromHost,
           uint32* count)
{
    Clipboards& session = Session();
    std::vector<BMessenger> watchers;
    {
        std::lock_guard<std::mutex> lock(session.lock);
        Shared& shared = session.named[name];
        shared.data = data;
        shared.source = source;
        *count = ++shared.count;
        // Copied so that the messages are sent without the session lock. A watcher removed in the
        // meantime may still get this one.
        watchers = shared.watchers;
    }
    for (const BMessenger& watcher : watchers)
        watcher.SendMessage(B_CLIPBOARD_CHANGED);
    if (fromHost)
        return;
    std::lock_guard<std::mutex> lock(session.listenersLock);
    // Runs under listenersLock, so a listener must not commit, or add or remove listeners: it
    // would wait for the lock its own thread holds.
    for (const auto& [id, listener] : session.listeners)
        listener(name, data);
}

} // namespace

BClipboard* be_clipboard = new BClipboard(platform::kSystemClipboard);

// A NULL name means the system clipboard, and the second argument is ignored. Objects of the same
// name share one session entry.
BClipboard::BClipboard(const char* name, bool)
    : fData(NULL), fLock("clipboard"), fCount(0),
      fName(name != NULL ? name : platform::kSystemClipboard)
{
}

BClipboard::~BClipboard()
{
    delete fData;
}

const char* BClipboard::Name() const
{
    return fName.c_str();
}

// The count as of this object's last download or commit; it falls behind SystemCount() when
// somebody else commits.
uint32 BClipboard::LocalCount() const
{
    return fCount;
}

uint32 BClipboard::SystemCount() const
{
    std::lock_guard<std::mutex> lock(Session().lock);
    // find() rather than [], so that asking about an unknown name does not create an entry.
    auto found = Session().named.find(fName);
    return found == Session().named.end() ? 0 : found->second.count;
}

status_t BClipboard::StartWatching(BMessenger target)
{
    if (!target.IsValid())
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(Session().lock);
    // Duplicates are kept: a target added twice gets two messages for each change and needs two
    // StopWatching() calls.
    Session().named[fName].watchers.push_back(target);
    return B_OK;
}

status_t BClipboard::StopWatching(BMessenger target)
{
    std::lock_guard<std::mutex> lock(Session().lock);
    std::vector<BMessenger>& watchers = Session().named[fName].watchers;
    for (auto it = watchers.begin(); it != watchers.end(); ++it) {
        if (*it == target) {
            watchers.erase(it);
            return B_OK;
        }
    }
    return B_BAD_VALUE;
}

bool BClipboard::Lock()
{
    if (!fLock.Lock())
        return false;
    // Every successful Lock() refreshes the copy, so changes not yet committed are replaced.
    Download();
    return true;
}

void BClipboard::Unlock()
{
    fLock.Unlock();
}

bool BClipboard::IsLocked() const
{
    return fLock.IsLocked();
}

status_t BClipboard::Download()
{
    std::lock_guard<std::mutex> lock(Session().lock);
    Shared& shared = Session().named[fName];
    // Made on first use: be_clipboard is made while the library loads, before messages can be.
    if (fData == NULL)
        fData = new BMessage();
    *fData = shared.data;
    fCount = shared.count;
    fDataSource = shared.source;
    return B_OK;
}

status_t BClipboard::Clear()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    // Empties the private copy only; others see the change after Commit(). fData is set here
    // because Lock() has downloaded.
    fData->MakeEmpty();
    return B_OK;
}

status_t BClipboard::Commit()
{
    return Commit(false);
}

status_t BClipboard::Commit(bool failIfChanged)
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    // With a copy downloaded at count 4, a commit by another object makes the session's count 5,
    // and this one is refused with its changes still in the copy.
    if (failIfChanged && SystemCount() != fCount)
        return B_ERROR;
    // Store() writes the new count into fCount, so this object's own commit does not look like a
    // foreign change next time.
    Store(fName, *fData, be_app_messenger, false, &fCount);
    fDataSource = be_app_messenger;
    return B_OK;
}

status_t BClipboard::Revert()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    return Download();
}

BMessenger BClipboard::DataSource() const
{
    return fDataSource;
}

BMessage* BClipboard::Data() const
{
    return IsLocked() ? fData : NULL;
}

namespace platform {

int32 AddClipboardListener(ClipboardListener listener)
{
    std::lock_guard<std::mutex> lock(Session().listenersLock);
    const int32 id = Session().nextListener++;
    Session().listeners[id] = std::move(listener);
    return id;
}

void RemoveClipboardListener(int32 id)
{
    // Waits for a listener that is running, so once this returns the removed one is not called
    // again. An unknown id does nothing.
    std::lock_guard<std::mutex> lock(Session().listenersLock);
    Session().listeners.erase(id);
}

void SetClipboardTextFromHost(const std::string& name, const std::string& text)
{
    BMessage data;
    data.AddData("text/plain", B_MIME_TYPE, text.data(), static_cast<ssize_t>(text.size()));
    uint32 count = 0;
    // The text replaces all former data of the clipboard. The source is an empty messenger, as no
    // application made the commit, and the new count is not needed.
    Store(name, data, BMessenger(), true, &count);
}

// Gives an empty string both when there is no plain text and when the text is empty.
std::string ClipboardText(const BMessage& data)
{
    const void* bytes = NULL;
    ssize_t size = 0;
    if (data.FindData("text/plain", B_MIME_TYPE, &bytes, &size) != B_OK || size < 0)
        return std::string();
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

} // namespace platform
