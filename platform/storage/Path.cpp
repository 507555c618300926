/*
 * Holds a path as normalised text together with a status. SetTo() and Append() pass their text
 * through NormalizeAbsolutePath(), and Leaf() and GetParent() rely on that form when they cut at
 * the last slash.
 */
#include <Path.h>

#include <Entry.h>

#include "storage/BootVolume.h"
#include "storage/EntryRefAccess.h"

// Normalising needs no disk access here, so paths are always kept in normal form; the normalize
// arguments are accepted for compatibility.

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* path, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
    SetTo(path, leaf, normalize);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
    SetTo(ref);
}

BPath::BPath(const BPath& other) = default;

BPath::~BPath() = default;

status_t BPath::SetTo(const char* path, const char* leaf, bool)
{
    Unset();
    if (path == NULL || path[0] != '/' || (leaf != NULL && leaf[0] == '/'))
        return fStatus = B_BAD_VALUE;
    std::string joined = path;
    // "/boot/home" with leaf "config" becomes "/boot/home/config". An empty leaf adds nothing.
    if (leaf != NULL && leaf[0] != '\0')
        joined += "/" + std::string(leaf);
    fPath = platform::NormalizeAbsolutePath(joined);
    return fStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    if (ref == NULL) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    std::string path = platform::EntryRefAccess::PathOf(*ref);
    if (path.empty()) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(path.c_str());
}

status_t BPath::Append(const char* path, bool)
{
    // Unlike SetTo(), a refused Append() leaves both text and status as they were.
    if (fStatus != B_OK || path == NULL || path[0] == '/')
        return B_BAD_VALUE;
    if (path[0] == '\0')
        return B_OK;
    // A ".." in the argument can climb: "../x" appended to "/boot/home" gives "/boot/x".
    fPath = platform::NormalizeAbsolutePath(fPath + "/" + path);
    return B_OK;
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

const char* BPath::Path() const
{
    return fStatus == B_OK ? fPath.c_str() : NULL;
}

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return NULL;
    // In "/boot/home" the last slash is at 5, so the result points at 6, "home". It points into
    // fPath and holds only until the path changes.
    return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* path) const
{
    if (path == NULL)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    size_t slash = fPath.rfind('/');
    // For "/boot" the slash is at 0 and an empty prefix would be refused, hence "/". The prefix is
    // a separate copy that outlives the call, so path may be this object.
    return path->SetTo(slash == 0 ? "/" : fPath.substr(0, slash).c_str());
}

BPath& BPath::operator=(const BPath& other) = default;

BPath& BPath::operator=(const char* path)
{
    SetTo(path);
    return *this;
}

bool BPath::operator==(const BPath& other) const
{
    // The statuses count too: a path never set differs from one whose SetTo() failed.
    return fStatus == other.fStatus && fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
    // NULL stands for a path that is not initialised, matching what Path() returns.
    if (path == NULL)
        return fStatus != B_OK;
    return fStatus == B_OK && fPath == path;
}
