// The main of the tests that need their own network: re-runs the program under
// `unshare --user --map-root-user --net --mount`, brings loopback up there and gives the
// namespace an /etc/hosts of its own that names loopback "localhost", so that a look-up of that
// name never depends on the host's files (a minimal root may have none). Where namespaces are
// refused, the tests run outside and those that need one skip with the reason (under CI=true
// they fail).
#include "NetNamespace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"

namespace {

// Set for the program run inside the namespace.
constexpr char kInsideVariable[] = "LUMITICK_IN_NET_NAMESPACE";

bool sInside = false;
std::string sRefusal;

std::vector<std::string> UnshareCommand()
{
    return {"unshare", "--user", "--map-root-user", "--net", "--mount", "--"};
}

// Runs `unshare ... true`: empty when namespaces can be made here, else why not.
std::string ProbeNamespaces()
{
    std::vector<std::string> command = UnshareCommand();
    command.push_back("true");
    ChildOptions quiet;
    quiet.outputFile = "/dev/null";
    const RunResult result = RunProgram(command, quiet);
    if (result.status == 127)
        return "cannot run unshare (util-linux)";
    if (result.status != 0)
        return "unshare --user --map-root-user --net --mount is refused here";
    return "";
}

// Replaces this process with itself inside a new namespace; returns only on failure.
std::string ReExecInside(int argc, char** argv)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return "cannot find the test program's own path";
    self[length] = '\0';

    std::vector<std::string> command = UnshareCommand();
    command.push_back(self);
    for (int i = 1; i < argc; i++)
        command.push_back(argv[i]);
    std::vector<char*> pointers = ArgvPointers(command);
    setenv(kInsideVariable, "1", 1);
    execvp("unshare", pointers.data());
    unsetenv(kInsideVariable);
    return std::string("cannot run unshare: ") + strerror(errno);
}

// The initial user namespace maps every id to itself; a new one maps only ours.
bool InChildUserNamespace()
{
    std::ifstream map("/proc/self/uid_map");
    long inside = -1, outside = -1, count = -1;
    map >> inside >> outside >> count;
    return map && count != 4294967295L;
}

std::string BringUpLoopback()
{
    if (!InChildUserNamespace())
        return std::string(kInsideVariable) + " is set, but this is not a new user namespace";
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
        return std::string("no socket: ") + strerror(errno);
    ifreq request = {};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (ioctl(descriptor, SIOCGIFFLAGS, &request) != 0) {
        error = std::string("cannot read loopback's flags: ") + strerror(errno);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (ioctl(descriptor, SIOCSIFFLAGS, &request) != 0)
            error = std::string("cannot bring loopback up: ") + strerror(errno);
    }
    close(descriptor);
    return error;
}

// The namespace's own /etc/hosts. Over the host's file where it has one: a file bound over it
// (and unlinked at once, the mount keeps it). Where it has none: a tmpfs over /etc whose
// entries lead to the host's, kept reachable through a bind mount on /mnt, with hosts (and
// nsswitch.conf, where the host has none) of its own. Mounts in this namespace are private: the
// host sees none of it, and nothing is left behind.
std::string PrivateHosts()
{
    constexpr char kHosts[] = "127.0.0.1 localhost\n::1 localhost\n";
    if (access("/etc/hosts", F_OK) == 0) {
        char file[] = "/tmp/lt-netns-hosts-XXXXXX";
        const int fd = mkstemp(file);
        if (fd < 0)
            return std::string("no file for the namespace's hosts: ") + strerror(errno);
        const bool written = write(fd, kHosts, sizeof(kHosts) - 1) == ssize_t(sizeof(kHosts) - 1);
        close(fd);
        const bool bound = written && mount(file, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
        const int error = errno;
        unlink(file);
        return bound ? "" : std::string("cannot bind a hosts file: ") + strerror(error);
    }
    constexpr char kKept[] = "/mnt";
    if (mount("/etc", kKept, nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return std::string("cannot keep the host's /etc on /mnt: ") + strerror(errno);
    if (mount("tmpfs", "/etc", "tmpfs", 0, "mode=0755") != 0)
        return std::string("cannot put a tmpfs over /etc: ") + strerror(errno);
    bool nsswitch = false;
    if (DIR* folder = opendir(kKept)) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            nsswitch = nsswitch || name == "nsswitch.conf";
            if (symlink((std::string(kKept) + "/" + name).c_str(), ("/etc/" + name).c_str()) != 0)
                return "cannot lead /etc/" + name + " to the host's: " + strerror(errno);
        }
        closedir(folder);
    }
    std::ofstream("/etc/hosts") << kHosts;
    if (!nsswitch)
        std::ofstream("/etc/nsswitch.conf") << "hosts: files\n";
    return std::ifstream("/etc/hosts") ? "" : "cannot write the namespace's /etc/hosts";
}

bool Listing(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

} // namespace

bool InNetworkNamespace()
{
    return sInside;
}

const std::string& NetworkNamespaceRefusal()
{
    return sRefusal;
}

int main(int argc, char** argv)
{
    if (getenv(kInsideVariable) != nullptr) {
        sRefusal = BringUpLoopback();
        if (sRefusal.empty())
            sRefusal = PrivateHosts();
        sInside = sRefusal.empty();
    } else if (Listing(argc, argv)) {
        sRefusal = "only listing the tests";
    } else {
        sRefusal = ProbeNamespaces();
        if (sRefusal.empty())
            sRefusal = ReExecInside(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
