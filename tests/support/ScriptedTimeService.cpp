/*
 * Starts a private message bus and a scripted time service on it, and points this process at that
 * bus through an environment variable. The constructor works in a fixed order: it writes the bus
 * configuration, starts the bus, reads its address, exports that, then starts the service and
 * waits for its ready line. A step that fails leaves its reason in fProblem instead of throwing,
 * and the destructor undoes whatever was reached. The capability function at the end stands apart
 * and shares no state with the class.
 */
#include "ScriptedTimeService.h"

#include <cstdlib>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, so a missing log adds nothing to a problem
// message.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBusConfig(const std::string& path, const std::string& socket)
{
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the caller starts the bus on it.
    std::ofstream(path)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>\n"
           "<allow send_type=\"method_call\"/><allow send_type=\"method_return\"/>\n"
           "<allow send_type=\"error\"/><allow send_type=\"signal\"/>\n"
           "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>\n"
           "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/></policy>\n"
           "</busconfig>\n";
}

} // namespace

ScriptedTimeService::ScriptedTimeService(const std::string& folder,
                                         const std::vector<std::string>& script)
    : fFolder(folder)
{
    // An unset variable and an empty one are kept apart, because the destructor must unset the
    // first and write back the second.
    const char* before = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    fHadAddress = before != nullptr;
    if (fHadAddress)
        fSavedAddress = before;
    WriteBusConfig(folder + "/bus.conf", folder + "/bus.socket");
    ChildOptions busOptions;
    busOptions.captureOutput = true;
    busOptions.errorFile = folder + "/bus.log";
    fBus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile", "--print-address",
                                 "--config-file=" + folder + "/bus.conf"},
        busOptions);
    std::string address;
    // The daemon prints its address as one line once it listens, so the newline is both the end of
    // the address and the sign that clients can connect.
    if (!fBus->ReadUntil("\n", &address, 30)) {
        fProblem = "dbus-daemon did not start: " + ReadFile(folder + "/bus.log");
        return;
    }
    address = address.substr(0, address.find('\n'));
    // Exported before the service is started, so that a child inheriting this environment finds
    // the private bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

    std::vector<std::string> argv = {SCRIPTED_TIMEDATE, "--log", folder + "/service.log"};
    argv.insert(argv.end(), script.begin(), script.end());
    ChildOptions options;
    options.captureOutput = true;
    options.errorFile = folder + "/service.err";
    fService = std::make_unique<ChildProcess>(argv, options);
    std::string said;
    if (!fService->ReadUntil("ready\n", &said, 30))
        fProblem =
            "the scripted time service did not start: " + said + ReadFile(folder + "/service.err");
}

ScriptedTimeService::~ScriptedTimeService()
{
    // The service goes before the bus it is connected to. Either pointer may be null after a
    // failed start, and reset() accepts that.
    fService.reset();
    fBus.reset();
    if (fHadAddress)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", fSavedAddress.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::string ScriptedTimeService::Log() const
{
    return ReadFile(fFolder + "/service.log");
}

bool GiveUpClockPrivileges()
{
    // Version 3 of the interface splits the capabilities over two 32-bit words, hence the array;
    // pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return false;
    // CAP_SYS_TIME is number 25, so it sits in word 0 under the mask 1 << 25; the other bits go
    // back as they were read.
    __user_cap_data_struct& set = caps[CAP_TO_INDEX(CAP_SYS_TIME)];
    const __u32 others = ~CAP_TO_MASK(CAP_SYS_TIME);
    set.effective &= others;
    set.permitted &= others;
    set.inheritable &= others;
    if (syscall(SYS_capset, &header, caps) != 0)
        return false;
    // Nor can a program it starts get it back.
    prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);
    // The bounding set drop needs CAP_SETPCAP, so its outcome is not part of the result: true
    // means that the thread's own sets were changed.
    return true;
}
