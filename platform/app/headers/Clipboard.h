// Named clipboards shared by the whole session. A BClipboard object is a view of one: Lock()
// takes the session's data into Data(), Commit() hands it back (and watchers hear
// B_CLIPBOARD_CHANGED). Text goes in as "text/plain" of B_MIME_TYPE. be_clipboard is the
// "system" clipboard, the one the native presenter shares with the host's programs.
#pragma once

#include <string>

#include <Locker.h>
#include <Messenger.h>

class BMessage;

enum { B_CLIPBOARD_CHANGED = 'CLCH' };

class BClipboard {
public:
    BClipboard(const char* name, bool transient = false);
    virtual ~BClipboard();

    const char* Name() const;

    // How often the data was committed, as this object last saw it and as the session has it.
    uint32 LocalCount() const;
    uint32 SystemCount() const;
    // `target` is sent B_CLIPBOARD_CHANGED after every commit of this clipboard.
    status_t StartWatching(BMessenger target);
    status_t StopWatching(BMessenger target);

    // Locks this object and takes the session's data into it.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Empties the data (locked only); nothing changes for the session before Commit.
    status_t Clear();
    status_t Commit();
    // With failIfChanged, B_ERROR when another commit came since this object's data was taken.
    status_t Commit(bool failIfChanged);
    // Takes the session's data again, dropping what was changed since.
    status_t Revert();

    BMessenger DataSource() const;
    // The data while locked; NULL otherwise.
    BMessage* Data() const;

private:
    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;

    status_t Download();

    BMessage* fData;
    BLocker fLock;
    BMessenger fDataSource;
    uint32 fCount;
    std::string fName;
};

extern BClipboard* be_clipboard;
