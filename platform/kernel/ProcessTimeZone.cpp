// The process's time zone and the watch that follows the host's zone file.
#include "kernel/ProcessTimeZone.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/PlatformClock.h"
#include "support/HotPath.h"

namespace {

constexpr char kDefaultZoneFile[] = "/etc/localtime";
constexpr char kDefaultZoneFolder[] = "/usr/share/zoneinfo";
// Links followed from the zone's name to the file itself.
constexpr int kMostLinks = 8;
// What happens to a name in a watched folder that may change the zone: a file or link created,
// removed, renamed over, written and closed, or its mode changed.
constexpr uint32_t kNameEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr uint32_t kFolderEvents = kNameEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// One name of the chain from the zone's name to its file: the watch of its folder, and the name.
struct WatchedName {
    int watch;
    std::string name;
};

// Guarded by its lock, which also serialises every change of TZ made here.
struct ZoneState {
    std::mutex lock;
    bool originalSaved = false;
    std::optional<std::string> original; // TZ as the process started
    int inotify = -1;                    // -1: not opened yet; -2: refused
    bool watching = false;               // `names` follow `zone`
    std::optional<std::string> zone;     // TZ as the watches were set up
    std::vector<WatchedName> names;
};

PLATFORM_HOT ZoneState& Zone()
{
    // Never destroyed: time() may be called while the process exits.
    static ZoneState* state = new ZoneState;
    return *state;
}

std::atomic<time_t> sLastLook{LONG_MIN};

std::optional<std::string> CurrentTz()
{
    const char* tz = getenv("TZ");
    return tz != NULL ? std::optional<std::string>(tz) : std::nullopt;
}

// The zone's name as the C library reads TZ: a leading colon dropped, empty meaning "Universal".
std::string ZoneName(const std::string& tz)
{
    std::string name = !tz.empty() && tz[0] == ':' ? tz.substr(1) : tz;
    return name.empty() ? "Universal" : name;
}

// The file the C library loads for TZ (unset: the host's default).
std::string ZoneFile(const std::optional<std::string>& tz)
{
    if (!tz)
        return kDefaultZoneFile;
    const std::string name = ZoneName(*tz);
    if (name[0] == '/')
        return name;
    const char* folder = getenv("TZDIR");
    return std::string(folder != NULL && *folder != '\0' ? folder : kDefaultZoneFolder) + "/" +
           name;
}

// Watches the folder of each link from the zone's file to the file it finally names.
void Watch(ZoneState& state, const std::optional<std::string>& tz)
{
    std::vector<WatchedName> names;
    std::string path = ZoneFile(tz);
    for (int link = 0; link <= kMostLinks; link++) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            break;
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        const int watch = inotify_add_watch(state.inotify, folder.c_str(), kFolderEvents);
        if (watch >= 0)
            names.push_back({watch, path.substr(slash + 1)});
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
        if (length <= 0)
            break;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : folder + "/" + target;
    }
    // Watches of folders no longer on the chain go; a folder still on it keeps its watch.
    for (const WatchedName& old : state.names) {
        bool kept = false;
        for (const WatchedName& now : names)
            kept = kept || now.watch == old.watch;
        if (!kept)
            inotify_rm_watch(state.inotify, old.watch);
    }
    state.names = std::move(names);
    state.zone = tz;
    state.watching = true;
}

// Reads every waiting event; true if one may have changed the zone.
PLATFORM_HOT bool ZoneFileChanged(ZoneState& state)
{
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(state.inotify, buffer, sizeof(buffer))) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            for (const WatchedName& watched : state.names) {
                if (event->wd != watched.watch)
                    continue;
                // A folder on the chain that went away, or a name on it that changed. (Watches
                // this code removed report IN_IGNORED under numbers no longer listed.)
                const bool folderGone = event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF);
                changed = changed || folderGone || (event->len > 0 && watched.name == event->name);
            }
        }
    }
    return changed;
}

// Has the C library load the zone that TZ names (or the default) again.
void Reload()
{
    const std::optional<std::string> tz = CurrentTz();
    struct stat file;
    if (!tz || stat(ZoneFile(tz).c_str(), &file) != 0) {
        // With TZ unset the C library compares the default file's inode and time itself.
        tzset();
        return;
    }
    // With TZ set it loads again only when TZ reads differently: first the same file under
    // another spelling, then TZ as it was, so that no reader in between sees another zone.
    // (A file rewritten in place within the second it was loaded keeps its inode and its time in
    // seconds, and the C library then keeps what it has.)
    const std::string name = ZoneName(*tz);
    const std::string sameFile = name[0] == '/' ? "/." + name : "./" + name;
    setenv("TZ", sameFile.c_str(), 1);
    tzset();
    setenv("TZ", tz->c_str(), 1);
    tzset();
}

// Opens the descriptor of the watches, once; false if the host refuses it.
bool OpenWatch(ZoneState& state)
{
    if (state.inotify == -1) {
        state.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (state.inotify < 0)
            state.inotify = -2;
    }
    return state.inotify >= 0;
}

void Look(ZoneState& state)
{
    if (!OpenWatch(state)) {
        // No notifications: the C library's own look at the default file, once a second.
        tzset();
        return;
    }
    const std::optional<std::string> tz = CurrentTz();
    if (!state.watching || tz != state.zone) {
        // A TZ changed by other code than PinTimeZone() is loaded here.
        if (state.watching)
            tzset();
        Watch(state, tz);
        return;
    }
    if (ZoneFileChanged(state)) {
        Reload();
        // The chain of links may lead elsewhere now.
        Watch(state, tz);
    }
}

} // namespace

namespace platform {

PLATFORM_HOT void FollowTimeZone(time_t wallSecond)
{
    time_t last = sLastLook.load(std::memory_order_relaxed);
    if (last == wallSecond || !sLastLook.compare_exchange_strong(last, wallSecond))
        return;
    ZoneState& state = Zone();
    std::unique_lock<std::mutex> hold(state.lock, std::try_to_lock);
    if (hold.owns_lock())
        Look(state);
}

void PinTimeZone(const char* zone)
{
    ZoneState& state = Zone();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.originalSaved) {
        state.original = CurrentTz();
        state.originalSaved = true;
    }
    if (zone != NULL)
        setenv("TZ", zone, 1);
    else if (state.original)
        setenv("TZ", state.original->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // From now on the new zone's file is followed, and the next reading of the time looks.
    if (OpenWatch(state))
        Watch(state, CurrentTz());
    sLastLook.store(LONG_MIN);
}

} // namespace platform
