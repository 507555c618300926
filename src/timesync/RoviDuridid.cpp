// Loading and saving the updater settings record.
#include "timesync/RoviDuridid.h"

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
    file.Read(&record, sizeof(record));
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
