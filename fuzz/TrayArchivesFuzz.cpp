// The tray's archive file holding any bytes, restored as a desktop restores its tray at the start.
// Nothing but the records that are messages come back, and they save and read back unchanged; a
// host starts with at most that many items, and the file it leaves behind reads back cleanly.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <Message.h>

#include "FuzzBootVolume.h"
#include "deskbar/DeskbarHost.h"
#include "deskbar/TrayArchives.h"

namespace {

std::string gTrayFile;

std::string Flattened(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    if (message.Flatten(bytes.data(), message.FlattenedSize()) != B_OK)
        abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string settings = fuzz::MakeBootVolume("deskbar");
    std::filesystem::create_directories(settings);
    gTrayFile = settings + "/tray";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(gTrayFile, data, size);
    std::vector<std::string> problems;
    const std::vector<BMessage> archives = platform::TrayArchives().Load(&problems);
    for (const BMessage& archive : archives)
        if (archive.FlattenedSize() <= 0 ||
            static_cast<size_t>(archive.FlattenedSize()) > platform::TrayArchives::kMaxRecord)
            abort();
    if (archives.empty() && problems.empty() && size > 8)
        abort(); // bytes past the magic are records or a reported problem

    // What came back is saved and read back unchanged.
    const platform::TrayArchives copy("/boot/home/config/settings/deskbar/copy");
    std::vector<std::string> copyProblems;
    if (copy.Save(archives) != B_OK)
        abort();
    const std::vector<BMessage> again = copy.Load(&copyProblems);
    if (!copyProblems.empty() || again.size() != archives.size())
        abort();
    for (size_t i = 0; i < again.size(); i++)
        if (Flattened(again[i]) != Flattened(archives[i]))
            abort();

    {
        platform::DeskbarHost host;
        if (host.Start(false) != B_OK || host.CountItems() > static_cast<int32>(archives.size()))
            abort();
    }
    std::vector<std::string> after;
    const std::vector<BMessage> saved = platform::TrayArchives().Load(&after);
    if (!after.empty() || saved.size() > archives.size())
        abort();
    return 0;
}
