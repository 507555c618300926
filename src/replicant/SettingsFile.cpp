#include "replicant/SettingsFile.h"

#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>
#include <StorageDefs.h>
#include <String.h>

bool WriteSettingsFile(const char* name, const void* data, size_t size)
{
    BPath path;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, false, NULL) != B_OK)
        return false;
    path.Append(name, true);

    BString temporary(path.Path());
    temporary << ".new";

    BFile file(temporary.String(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK)
        return false;
    const ssize_t written = file.Write(data, size);
    const bool complete = written == static_cast<ssize_t>(size) && file.Sync() == B_OK;
    file.Unset();

    BEntry entry(temporary.String());
    if (!complete) {
        entry.Remove();
        return false;
    }
    return entry.Rename(name, true) == B_OK;
}
