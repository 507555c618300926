// The updater settings file "LumitickUTSettings" holding any bytes: the record takes each field
// the file holds whole and the defaults for the rest, and its server name is always a C string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzBootVolume.h"
#include "timesync/RoviDuridid.h"

namespace {

std::string gSettingsFile;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gSettingsFile = fuzz::MakeBootVolume(kUTSettingsFileName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(gSettingsFile, data, size);

    UTSettings record;
    memset(&record, 0xAA, sizeof(record));
    LoadUTSettings(record);

    if (memchr(record.serverName, '\0', sizeof(record.serverName)) == nullptr)
        abort();

    // Field by field: the file's bytes for each field it holds whole (the server name once its
    // NUL is there, over zeros; its last byte always the NUL), the default for every other.
    UTSettings expected;
    SetDefaultUTSettings(expected);
    uint8 file[sizeof(UTSettings)] = {};
    memcpy(file, data, size < sizeof(file) ? size : sizeof(file));
    const size_t have = size < sizeof(file) ? size : sizeof(file);
    struct Field {
        size_t offset, length;
    };
    const Field fixed[] = {{offsetof(UTSettings, enabled), 1},
                           {offsetof(UTSettings, updateOnBoot), 1},
                           {offsetof(UTSettings, updateManually), 1},
                           {offsetof(UTSettings, updateEvery), 1},
                           {offsetof(UTSettings, intervalMinutes), 4}};
    for (const Field& field : fixed)
        if (have >= field.offset + field.length)
            memcpy(reinterpret_cast<uint8*>(&expected) + field.offset, file + field.offset,
                   field.length);
    const size_t nameAt = offsetof(UTSettings, serverName);
    if (have >= nameAt + sizeof(expected.serverName) ||
        (have > nameAt && memchr(file + nameAt, '\0', have - nameAt) != nullptr))
        memcpy(expected.serverName, file + nameAt, sizeof(expected.serverName));
    expected.serverName[sizeof(expected.serverName) - 1] = '\0';
    if (memcmp(&expected, &record, sizeof(expected)) != 0)
        abort();

    // What is stored again reads back the same.
    const UTSettings stored = StoredUTSettings(record);
    if (strcmp(stored.serverName, record.serverName) != 0 ||
        stored.intervalMinutes != record.intervalMinutes)
        abort();
    return 0;
}
