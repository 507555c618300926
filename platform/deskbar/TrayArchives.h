// The tray's archives on the boot volume, one file: the magic "TRAYARC1", then per item a
// 32-bit little-endian length and that many bytes of a flattened BMessage. Each record stands
// alone, so one damaged archive costs only its own item. What is read is bounded (the file's
// size, each record's, the number of records), so that a damaged or padded file costs little.
#pragma once

#include <string>
#include <vector>

#include <Message.h>
#include <SupportDefs.h>

namespace platform {

inline constexpr char kTrayArchivesPath[] = "/boot/home/config/settings/deskbar/tray";

// The bounds on what is read and written (smaller ones for the fuzz target).
struct TrayArchiveLimits {
    size_t file = 4 * 1024 * 1024; // bytes of the file
    uint32 record = 1 << 20;       // bytes of one record's message
    int32 records = 256;           // records
};

class TrayArchives {
public:
    using Limits = TrayArchiveLimits;

    explicit TrayArchives(std::string bootPath = kTrayArchivesPath, Limits limits = Limits());

    // Replaces the file with these archives (written beside it, then renamed). B_BAD_VALUE,
    // writing nothing, for archives beyond the limits: whatever is written reads back whole.
    status_t Save(const std::vector<BMessage>& archives) const;

    // The archives that read back. Damage costs only what it touches and is described in
    // `problems`, one phrase for each kind with a count. `status` (when given) is B_OK when there
    // is no file or it was read, and the error when something is there that cannot be read (no
    // regular file, or not readable by this user): `problems` says what, and the caller must
    // leave it alone rather than save over it.
    std::vector<BMessage> Load(std::vector<std::string>* problems, status_t* status = NULL) const;

    // Where the file is on the host, for messages.
    std::string HostPath() const;

private:
    std::string fBootPath;
    Limits fLimits;
};

} // namespace platform
