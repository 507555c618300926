/*
 * Gives each test a folder and a current SanitizerLogs, which must exist before its programs start
 * so that their reports land there. TearDown stops the children first, since some reports are
 * written only at exit, then reads the reports, and removes the folder last.
 */
#include "ProcessTest.h"

#include <cstdlib>
#include <filesystem>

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
        // Cleared before the reset, so that the current pointer never refers to destroyed logs.
        SanitizerLogs::SetCurrent(nullptr);
        fLogs.reset();
    }
    // Still empty when mkdtemp failed, as TearDown runs even then.
    if (!dir.empty()) {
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
