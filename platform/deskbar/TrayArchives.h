// The tray's archives on the boot volume, one file: the magic "TRAYARC1", then per item a
// 32-bit little-endian length and that many bytes of a flattened BMessage. Each record stands
// alone, so one damaged archive costs only its own item.
#pragma once

#include <string>
#include <vector>

#include <Message.h>
#include <SupportDefs.h>

namespace platform {

inline constexpr char kTrayArchivesPath[] = "/boot/home/config/settings/deskbar/tray";

class TrayArchives {
public:
    static constexpr uint32 kMaxRecord = 1 << 20;

    explicit TrayArchives(std::string bootPath = kTrayArchivesPath);

    // Replaces the file with these archives (written beside it, then renamed).
    status_t Save(const std::vector<BMessage>& archives) const;
    // The archives that read back. A record that is no message is skipped and described in
    // `problems`; a truncated or oversized record ends the file there. No file: no archives.
    std::vector<BMessage> Load(std::vector<std::string>* problems) const;

private:
    std::string fBootPath;
};

} // namespace platform
