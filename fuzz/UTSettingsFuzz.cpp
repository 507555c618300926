// The updater settings file "LumitickUTSettings" holding any bytes: the record takes the file's
// first bytes over the defaults, and its server name is always a C string.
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

    if (memchr(record.serverName, '\0', sizeof(record.serverName)) == NULL)
        abort();

    // Byte for byte: the file's bytes where it has them (the name's last byte is always the
    // NUL), the defaults after them.
    UTSettings defaults;
    SetDefaultUTSettings(defaults);
    uint8 expected[sizeof(UTSettings)];
    memcpy(expected, &defaults, sizeof(expected));
    memcpy(expected, data, size < sizeof(expected) ? size : sizeof(expected));
    expected[offsetof(UTSettings, serverName) + sizeof(record.serverName) - 1] = 0;
    if (memcmp(expected, &record, sizeof(expected)) != 0)
        abort();

    // What is stored again reads back the same.
    const UTSettings stored = StoredUTSettings(record);
    if (strcmp(stored.serverName, record.serverName) != 0 ||
        stored.intervalMinutes != record.intervalMinutes)
        abort();
    return 0;
}
