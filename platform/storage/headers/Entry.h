// Entries (files, folders, links) on the boot volume, by location.
#pragma once

#include <string>

#include <StorageDefs.h>
#include <SupportDefs.h>

class BPath;
namespace platform {
struct EntryRefAccess;
}

// Where an entry is: the folder holding it and its name. device and directory identify the
// folder on the host when it exists (-1 otherwise); the folder's boot path is kept as well, so
// a reference stays usable for an entry that does not exist yet.
struct entry_ref {
    entry_ref();
    entry_ref(dev_t device, ino_t directory, const char* name);
    entry_ref(const entry_ref& other);
    ~entry_ref();

    status_t set_name(const char* name);

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }
    entry_ref& operator=(const entry_ref& other);

    dev_t device;
    ino_t directory;
    char* name;

private:
    friend struct platform::EntryRefAccess;
    std::string folder; // boot path of the folder holding the entry
};

// Fills ref for the entry at path. B_ENTRY_NOT_FOUND when the path is not on the boot volume.
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry {
public:
    BEntry();
    // traverse is accepted for compatibility; links are not followed by BEntry.
    BEntry(const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const BEntry& other);
    virtual ~BEntry();

    // B_OK when the path lies on the boot volume and its folder exists (the entry itself need not
    // exist); B_ENTRY_NOT_FOUND otherwise; B_NO_INIT when unset.
    status_t InitCheck() const { return fStatus; }
    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();

    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;
    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;
    status_t GetParent(BEntry* parent) const;
    // Copies the name into buffer, which must hold B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    // Moves the entry. A bare name renames it within its folder; a relative path is taken from
    // its folder; an absolute path may move it anywhere on the volume. B_FILE_EXISTS when the
    // target exists and clobber is false; with clobber an existing file is replaced atomically.
    // The entry then refers to the new location.
    status_t Rename(const char* path, bool clobber = false);
    // Deletes the entry (an empty folder too).
    status_t Remove();

    BEntry& operator=(const BEntry& other);
    bool operator==(const BEntry& other) const;
    bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
    std::string fPath; // normalised boot path
    status_t fStatus;
};
