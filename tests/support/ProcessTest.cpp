#include "ProcessTest.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// The processes whose HOME is `home`: what the test's programs started and left behind (a
// settings daemon a bus started, say).
std::vector<pid_t> ProcessesAtHome(const std::string& home)
{
    const std::string wanted = "HOME=" + home;
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        const std::string environ((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        for (size_t at = 0; at < environ.size();) {
            const size_t end = environ.find('\0', at);
            if (environ.compare(at, (end == std::string::npos ? environ.size() : end) - at,
                                wanted) == 0) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    return found;
}

// Waits until nothing runs with `home` as its HOME any more, so that nothing writes into the
// folder once it is removed; what is still there after a second is asked to end, then killed.
void WaitForProcessesAtHome(const std::string& home)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const std::vector<pid_t> left = ProcessesAtHome(home);
        if (left.empty())
            return;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::seconds(1)) {
            for (pid_t pid : left)
                kill(pid, waited > std::chrono::seconds(3) ? SIGKILL : SIGTERM);
        }
        if (waited > std::chrono::seconds(4))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

void ProcessTest::SetUp()
{
    // Short: the desktop's control socket lives some folders below it, and a socket's path
    // has room for 107 bytes.
    char pattern[] = "/tmp/lt-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fLogs = std::make_unique<SanitizerLogs>(dir + "/sanitizer");
    SanitizerLogs::SetCurrent(fLogs.get());
}

void ProcessTest::TearDown()
{
    while (!fChildren.empty()) {
        fChildren.back()->Stop(SIGTERM, 10);
        fChildren.pop_back();
    }
    if (fLogs != nullptr) {
        CheckSanitizerReports();
        SanitizerLogs::SetCurrent(nullptr);
        fLogs.reset();
    }
    if (!dir.empty()) {
        WaitForProcessesAtHome(dir);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

ChildProcess& ProcessTest::Start(const std::vector<std::string>& argv, const ChildOptions& options)
{
    fChildren.push_back(std::make_unique<ChildProcess>(argv, options));
    return *fChildren.back();
}

RunResult ProcessTest::Run(const std::vector<std::string>& argv, const ChildOptions& options,
                           double seconds)
{
    return RunProgram(argv, options, seconds);
}

std::string ProcessTest::SanitizerAssignments() const
{
    std::string words;
    if (fLogs == nullptr)
        return words;
    for (const std::string& entry : fLogs->Environment()) {
        // Only the first '=' separates name from value, as options hold more of them:
        // ASAN_OPTIONS=log_path=/x becomes ASAN_OPTIONS='log_path=/x'.
        const size_t equals = entry.find('=');
        words += entry.substr(0, equals) + "='" + entry.substr(equals + 1) + "' ";
    }
    return words;
}

std::string ProcessTest::ErrorFile(const std::string& name)
{
    const std::string path = dir + "/" + name;
    if (fLogs != nullptr)
        fLogs->Watch(path);
    return path;
}

void ProcessTest::CheckSanitizerReports()
{
    if (fLogs == nullptr)
        return;
    const std::string reports = fLogs->NewReports();
    if (!reports.empty())
        ADD_FAILURE() << "a program this test started reported to its sanitizer:\n" << reports;
}
