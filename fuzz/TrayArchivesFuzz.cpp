// The tray's archive file holding any bytes, restored as a desktop restores its tray at the start.
// Nothing but the records that are messages come back, and they save and read back unchanged; a
// host starts with at most that many items, and the file it leaves behind reads back cleanly.
// The same file is also read under small limits, which inputs of a few hundred bytes reach: what
// comes back stays within them, and each kind of damage is reported once. (What is no regular
// file, and the real limits, are the loader's table tests.)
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

bool Mentions(const std::vector<std::string>& problems, const char* part)
{
    for (const std::string& problem : problems)
        if (problem.find(part) != std::string::npos)
            return true;
    return false;
}

// Loads the file under `limits` and checks that what comes back keeps to them.
std::vector<BMessage> LoadWithin(const platform::TrayArchives::Limits& limits, size_t size)
{
    const platform::TrayArchives store(platform::kTrayArchivesPath, limits);
    std::vector<std::string> problems;
    status_t status = B_ERROR;
    const std::vector<BMessage> archives = store.Load(&problems, &status);
    if (status != B_OK)
        abort(); // a regular file is always read
    if (archives.size() > static_cast<size_t>(limits.records))
        abort();
    for (const BMessage& archive : archives)
        if (archive.FlattenedSize() <= 0 ||
            static_cast<size_t>(archive.FlattenedSize()) > limits.record)
            abort();
    if (archives.empty() && problems.empty() && size > 8)
        abort(); // bytes past the magic are records or a reported problem
    if ((size > limits.file) != Mentions(problems, " bytes are read"))
        abort(); // a file over the limit says so, and only then
    if (problems.size() > 3)
        abort(); // one phrase for each kind of damage, however much of it there is
    return archives;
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
    const std::vector<BMessage> archives = LoadWithin(platform::TrayArchives::Limits(), size);
    for (const platform::TrayArchives::Limits& small :
         {platform::TrayArchives::Limits{64, 48, 2}, platform::TrayArchives::Limits{300, 200, 4}})
        LoadWithin(small, size);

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
