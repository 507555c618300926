// A path name. Paths of the platform live on the boot volume ("/boot/..."); BPath itself only
// handles text and never touches the disk.
//
// Normalising resolves "." and ".." lexically, collapses repeated slashes and drops a trailing
// one. A ".." above "/boot" stays at "/boot", so a normalised boot path never leaves the volume.
#pragma once

#include <string>

#include <SupportDefs.h>

struct entry_ref;

class BPath {
public:
    BPath();
    // path must be absolute; leaf, when given, is appended to it.
    BPath(const char* path, const char* leaf = NULL, bool normalize = false);
    BPath(const entry_ref* ref);
    BPath(const BPath& other);
    ~BPath();

    // B_OK, B_NO_INIT for an empty path, B_BAD_VALUE for a relative one.
    status_t InitCheck() const { return fStatus; }

    status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
    status_t SetTo(const entry_ref* ref);
    // Appends a relative path below the current one. B_BAD_VALUE for an absolute path or when this
    // path is not initialised.
    status_t Append(const char* path, bool normalize = false);
    void Unset();

    // The full path, or NULL when not initialised.
    const char* Path() const;
    // The last component ("" for "/"), or NULL when not initialised.
    const char* Leaf() const;
    // The path without its last component. B_ENTRY_NOT_FOUND for "/", B_BAD_VALUE for NULL.
    status_t GetParent(BPath* path) const;

    BPath& operator=(const BPath& other);
    BPath& operator=(const char* path);
    bool operator==(const BPath& other) const;
    bool operator==(const char* path) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }
    bool operator!=(const char* path) const { return !(*this == path); }

private:
    std::string fPath;
    status_t fStatus;
};
