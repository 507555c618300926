#include "locale/ZoneDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <Entry.h>

#include "kernel/PlatformClock.h"
#include "storage/BootVolume.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

// Longer than any zone's name; what is longer is refused before it reaches the file system.
constexpr size_t kMaxNameLength = 128;

bool IsNameCharacter(char c)
{
    // strchr() also finds the NUL that ends its list, so '\0' is ruled out first.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("/_+-.", c) != NULL);
}

// The name's parts are neither empty nor "." or "..": it stays inside the database's folder.
bool IsSafeName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength ||
        !std::all_of(name.begin(), name.end(), IsNameCharacter))
        return false;
    // The added slash makes a trailing one visible: "Europe/" becomes "Europe//" and yields
    // "Europe" and "", which is refused; without it getline() would stop after "Europe". A leading
    // slash gives an empty first part, so absolute paths fail too.
    std::istringstream parts(name + "/");
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return true;
}

// A zone file of the database: its real place inside the database's folder (no link out of
// it, /etc/localtime's included), a regular file (opened without blocking, so a FIFO there
// stops nothing) that starts as zone files do.
bool IsZoneFile(const std::string& path)
{
    char real[PATH_MAX], folder[PATH_MAX];
    if (realpath(path.c_str(), real) == NULL ||
        realpath(ZoneDatabaseFolder().c_str(), folder) == NULL)
        return false;
    const std::string inside = std::string(folder) + "/";
    if (std::string(real).compare(0, inside.size(), inside) != 0)
        return false;
    const int fd = open(real, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    char magic[4] = {};
    const bool zone = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      pread(fd, magic, sizeof magic, 0) == sizeof magic &&
                      memcmp(magic, "TZif", 4) == 0;
    close(fd);
    return zone;
}

// Files of the database that hold a zone's rules but name no zone of their own.
bool IsRulesOnly(const std::string& name)
{
    for (const char* rules : {"posixrules", "localtime", "Factory"}) {
        const std::string suffix = std::string("/") + rules;
        if (name == rules ||
            (name.size() > suffix.size() &&
             name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
            return true;
    }
    return false;
}

// The name of a zone file's path below the database ("/usr/share/zoneinfo/Europe/Berlin" gives
// "Europe/Berlin"); empty for a path elsewhere.
std::string NameBelowDatabase(const std::string& path)
{
    // The folder may stand anywhere in the path, so a relative link such as
    // "../usr/share/zoneinfo/Europe/Berlin" works; the second form catches a path through a
    // zoneinfo folder other than the current database.
    for (const std::string& folder : {ZoneDatabaseFolder() + "/", std::string("/zoneinfo/")}) {
        const size_t at = path.find(folder);
        if (at != std::string::npos) {
            const std::string name = path.substr(at + folder.size());
            if (IsTimeZoneName(name.c_str()))
                return name;
        }
    }
    return "";
}

std::string Trimmed(std::string text)
{
    const char* space = " \t\r\n";
    // For all-blank text the search gives npos, which erases everything; the search from the end
    // then finds nothing either, and the erase starts at 0.
    text.erase(0, text.find_first_not_of(space));
    const size_t end = text.find_last_not_of(space);
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool IsZone(const std::string& name)
{
    return IsSafeName(name) && !IsRulesOnly(name) && IsZoneFile(ZoneDatabaseFolder() + "/" + name);
}

} // namespace

std::string ZoneDatabaseFolder()
{
    const char* folder = getenv("TZDIR");
    return folder != NULL && folder[0] == '/' ? folder : "/usr/share/zoneinfo";
}

bool IsTimeZoneName(const char* name)
{
    return name != NULL && IsZone(name);
}

std::vector<std::string> TimeZoneNames()
{
    std::vector<std::string> names{"UTC"};
    const std::string folder = ZoneDatabaseFolder();
    // tzdata.zi lists every zone once ("Z Europe/Berlin ..."), its aliases apart ("L ...").
    std::ifstream source(folder + "/tzdata.zi");
    for (std::string line; std::getline(source, line);) {
        if (line.rfind("Z ", 0) != 0)
            continue;
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        if (name.find('/') != std::string::npos && name.rfind("Etc/", 0) != 0 &&
            IsTimeZoneName(name.c_str()))
            names.push_back(name);
    }
    // Without it, the zone files of the regions' folders.
    if (names.size() == 1) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string name =
                std::filesystem::relative(it->path(), folder, error).generic_string();
            const bool region = !name.empty() && name[0] >= 'A' && name[0] <= 'Z' &&
                                name.find('/') != std::string::npos && name.rfind("Etc/", 0) != 0;
            if (region && IsTimeZoneName(name.c_str()))
                names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string CurrentTimeZoneName()
{
    const char* zone = getenv("TZ");
    if (zone != NULL) {
        // ":Europe/Berlin" means the same as "Europe/Berlin".
        const std::string name = zone[0] == ':' ? zone + 1 : zone;
        if (IsTimeZoneName(name.c_str()))
            return name;
        const std::string below = NameBelowDatabase(name);
        if (!below.empty())
            return below;
    }
    // When /etc/localtime is a plain file instead of a link, reading the link fails and
    // /etc/timezone is asked for the name.
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string name = NameBelowDatabase(link.string());
        if (!name.empty())
            return name;
    }
    std::ifstream host("/etc/timezone");
    std::string name;
    if (std::getline(host, name) && IsTimeZoneName(Trimmed(name).c_str()))
        return Trimmed(name);
    return "UTC";
}

bool ReadSavedTimeZone(std::string* zone, std::string* problem)
{
    // Read the one way that never blocks (a FIFO or a link out of the volume is refused) and
    // bounded: a zone's name is short, a huge file is not one.
    BootFileContent content;
    const status_t status = ReadBootFile(kTimeZoneSettingsPath, kMaxNameLength + 2, &content);
    if (status == B_ENTRY_NOT_FOUND)
        return false;
    if (status != B_OK) {
        if (problem != NULL) {
            if (status == B_NOT_ALLOWED)
                *problem = "a link that leads out of the boot volume";
            else if (content.kind[0] != '\0')
                *problem = std::string("a ") + content.kind + ", not a file";
            else
                *problem = "unreadable: " + DescribeStatus(status);
        }
        return false;
    }
    const std::string name = Trimmed(content.bytes);
    if (!IsZone(name)) {
        // Only a name made of a zone name's characters is repeated.
        if (problem != NULL)
            *problem = IsSafeName(name) ? "no time zone named " + name + " in the zone database"
                                        : "no time zone's name";
        return false;
    }
    *zone = name;
    return true;
}

status_t ApplyTimeZone(const char* zone)
{
    // Must come before PinTimeZone(), which puts any non-NULL string into TZ unchecked. It also
    // refuses NULL, from which the line below could not be built.
    if (!IsTimeZoneName(zone))
        return B_NAME_NOT_FOUND;
    PinTimeZone(zone);
    const std::string line = std::string(zone) + "\n";
    return ReplaceBootFile(kTimeZoneSettingsPath, line.data(), line.size());
}

status_t FollowHostTimeZone()
{
    PinTimeZone(NULL);
    BEntry kept(kTimeZoneSettingsPath);
    if (!kept.Exists())
        return B_OK;
    return kept.Remove();
}

} // namespace platform
