/*
 * Starts a dbus-daemon from a configuration written into the test's folder and runs the probe
 * against it. StartBus has to come first: it takes the address the daemon prints into busAddress,
 * which Probe hands to its child through the environment. Both put the caller's prefix words ahead
 * of the program, so each process can be given its own privileges.
 */
#include "BusFixture.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

void BusFixture::StartBus(const std::vector<std::string>& prefix)
{
    const std::string folder = dir + "/bus";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // Through `prefix` the daemon may be another user, who must still pass through `dir` and
    // create the socket in the folder. The mode given to mkdir is cut by the umask (0777 under 022
    // becomes 0755), so it is set again here.
    chmod(dir.c_str(), 0755);
    chmod(folder.c_str(), 0777);
    const std::string config = dir + "/bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>system</type>\n"
           "  <listen>unix:path="
        << folder
        << "/socket</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_type=\"method_call\"/>\n"
           "    <allow send_type=\"method_return\"/>\n"
           "    <allow send_type=\"error\"/>\n"
           "    <allow send_type=\"signal\"/>\n"
           "    <allow receive_type=\"method_call\"/>\n"
           "    <allow receive_type=\"method_return\"/>\n"
           "    <allow receive_type=\"error\"/>\n"
           "    <allow receive_type=\"signal\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    chmod(config.c_str(), 0644);
    std::vector<std::string> argv = prefix;
    for (const char* word : {"dbus-daemon", "--nofork", "--nopidfile", "--print-address"})
        argv.push_back(word);
    argv.push_back("--config-file=" + config);
    ChildOptions options;
    options.captureOutput = true;
    options.errorFile = dir + "/bus.log";
    ChildProcess& daemon = Start(argv, options);
    std::string said;
    ASSERT_TRUE(daemon.ReadUntil("\n", &said, 30))
        << "dbus-daemon did not start: " << said << ReadFile(dir + "/bus.log");
    // Cuts the newline and anything read after it, which would otherwise become part of the
    // address.
    busAddress = said.substr(0, said.find('\n'));
}

RunResult BusFixture::Probe(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& prefix, std::string* said)
{
    std::vector<std::string> argv = prefix;
    argv.push_back(HOST_TIME_PROBE);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.environment = {BusAssignment()};
    // Numbered from probe-1.err, so `said` holds this run's errors only.
    options.errorFile = dir + "/probe-" + std::to_string(++probeRuns) + ".err";
    RunResult result = Run(argv, options, 60);
    *said = ReadFile(options.errorFile);
    return result;
}

std::vector<std::string> BusFixture::WithoutSettingTheClock()
{
    if (geteuid() != 0)
        return {};
    return {"setpriv", "--inh-caps=-sys_time", "--bounding-set=-sys_time", "--"};
}

// A file that cannot be opened gives an empty string without a failure; a caller that needs the
// text must check.
std::string BusFixture::ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
