#include "replicant/SettingsFile.h"

#include <random>

#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>
#include <StorageDefs.h>
#include <String.h>

namespace {

// Names tried for the temporary before giving up: each one taken already costs one.
constexpr int kTemporaryNames = 16;

// Six random letters and digits: a name nobody can know in advance.
BString RandomSuffix()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kLetters)) - 2);
    BString suffix;
    for (int i = 0; i < 6; i++)
        suffix << kLetters[pick(random)];
    return suffix;
}

} // namespace

bool WriteSettingsFile(const char* name, const void* data, size_t size)
{
    BPath path;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, false, NULL) != B_OK)
        return false;
    path.Append(name, true);

    // The temporary gets a fresh name and is created exclusively: whatever an earlier run left
    // beside the file (its temporary, a folder, a link to elsewhere) is never opened or
    // followed, and never stops the save.
    BString temporary;
    BFile file;
    for (int attempt = 0; attempt < kTemporaryNames; attempt++) {
        temporary.SetTo(path.Path());
        temporary << ".new-" << RandomSuffix();
        if (file.SetTo(temporary.String(), B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS) !=
            B_FILE_EXISTS)
            break;
    }
    if (file.InitCheck() != B_OK)
        return false;
    const ssize_t written = file.Write(data, size);
    const bool complete = written == static_cast<ssize_t>(size) && file.Sync() == B_OK;
    file.Unset();

    BEntry entry(temporary.String());
    if (complete && entry.Rename(name, true) == B_OK)
        return true;
    entry.Remove();
    return false;
}
