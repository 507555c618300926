// Loading and saving the updater settings record.
#include "timesync/RoviDuridid.h"

#include <cstddef>
#include <cstring>

#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

#include "replicant/SettingsFile.h"

void SetDefaultUTSettings(UTSettings& record)
{
    memset(&record, 0, sizeof(record));
    record.enabled = 0;
    strcpy(record.serverName, kDefaultServerName);
    record.updateOnBoot = 0;
    record.updateManually = 1;
    record.updateEvery = 0;
    record.intervalMinutes = 60;
}

void LoadUTSettings(UTSettings& record)
{
    // Defaults first: a short file overwrites only the fields it holds.
    SetDefaultUTSettings(record);

    BPath path;
    find_directory(B_USER_SETTINGS_DIRECTORY, &path, false, NULL);
    path.Append(kUTSettingsFileName, true);

    BFile file(path.Path(), B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return;
    UTSettings stored;
    memset(&stored, 0, sizeof(stored));
    const ssize_t read = file.Read(&stored, sizeof(stored));
    const size_t have = read > 0 ? static_cast<size_t>(read) : 0;
    // A field the file does not hold whole keeps its default: a file that ends inside one
    // would splice its bytes with the default's. The name is whole once its NUL is there.
    auto whole = [have](size_t offset, size_t size) {
        return have >= offset + size;
    };
    const size_t nameAt = offsetof(UTSettings, serverName);
    if (whole(offsetof(UTSettings, enabled), 1))
        record.enabled = stored.enabled;
    if (whole(nameAt, sizeof(stored.serverName)) ||
        (have > nameAt && memchr(stored.serverName, '\0', have - nameAt) != NULL))
        memcpy(record.serverName, stored.serverName, sizeof(record.serverName));
    if (whole(offsetof(UTSettings, updateOnBoot), 1))
        record.updateOnBoot = stored.updateOnBoot;
    if (whole(offsetof(UTSettings, updateManually), 1))
        record.updateManually = stored.updateManually;
    if (whole(offsetof(UTSettings, updateEvery), 1))
        record.updateEvery = stored.updateEvery;
    if (whole(offsetof(UTSettings, intervalMinutes), sizeof(stored.intervalMinutes)))
        record.intervalMinutes = stored.intervalMinutes;
    // The name must stay a C string for whoever reads it.
    record.serverName[sizeof(record.serverName) - 1] = '\0';
}

UTSettings StoredUTSettings(const UTSettings& record)
{
    UTSettings stored;
    memset(&stored, 0, sizeof(stored));
    stored.enabled = record.enabled ? 1 : 0;
    memcpy(stored.serverName, record.serverName,
           strnlen(record.serverName, sizeof(stored.serverName) - 1));
    stored.updateOnBoot = record.updateOnBoot ? 1 : 0;
    stored.updateManually = record.updateManually ? 1 : 0;
    stored.updateEvery = record.updateEvery ? 1 : 0;
    stored.intervalMinutes = record.intervalMinutes;
    return stored;
}

void SaveUTSettings(const UTSettings& record)
{
    const UTSettings stored = StoredUTSettings(record);
    WriteSettingsFile(kUTSettingsFileName, &stored, sizeof(stored));
}
