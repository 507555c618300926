// The time updater's settings: the 264-byte record, stored raw as the file "LumitickUTSettings",
// and the lock that guards it between the replicant and an open updater preferences window.
#pragma once

#include <cstddef>
#include <memory>

#include <Locker.h>
#include <SupportDefs.h>

// The record's memory image is the file format: no padding, little-endian interval.
struct UTSettings {
    uint8 enabled;         // any nonzero byte is true
    char serverName[256];  // at most 255 characters and a NUL
    uint8 updateOnBoot;    // sync once, 30 seconds after the replicant is created
    uint8 updateManually;  // the other state of the on-boot radio choice; stored only
    uint8 updateEvery;     // sync every intervalMinutes
    int32 intervalMinutes; // below 1: no periodic sync
};

static_assert(sizeof(UTSettings) == 264);
static_assert(offsetof(UTSettings, enabled) == 0);
static_assert(offsetof(UTSettings, serverName) == 1);
static_assert(offsetof(UTSettings, updateOnBoot) == 257);
static_assert(offsetof(UTSettings, updateManually) == 258);
static_assert(offsetof(UTSettings, updateEvery) == 259);
static_assert(offsetof(UTSettings, intervalMinutes) == 260);

inline constexpr char kUTSettingsFileName[] = "LumitickUTSettings";
inline constexpr char kDefaultServerName[] = "Enter a local NTP Server";

// The record together with its lock. The replicant and every updater preferences window it opens
// own it jointly, so a window that outlives the replicant still edits valid memory.
struct SharedUTSettings {
    UTSettings record;
    BLocker settingsLock{"settingsLock"};
};

// Fills `record` with the defaults: off, the prompt as server, manual updates, every 60 minutes.
void SetDefaultUTSettings(UTSettings& record);

// Reads the record from the user settings folder. A missing file gives the defaults; a short one
// gives each field it holds whole (the server name: up to its NUL) and the defaults for the
// rest; a server field without a NUL is cut to its first 255 characters.
void LoadUTSettings(UTSettings& record);

// The record as stored: bool bytes as 0 or 1, zero bytes after the server name's NUL.
UTSettings StoredUTSettings(const UTSettings& record);

// Writes the record (as StoredUTSettings gives it) to the user settings folder.
void SaveUTSettings(const UTSettings& record);
