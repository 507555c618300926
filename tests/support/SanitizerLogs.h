// Where the sanitizers of the programs a test starts write their reports. A sanitized child
// writes its report to standard error, where nobody may read it, and may exit as usual (a leak
// report at exit, a race in a thread the test does not wait for): with the sanitizers'
// log_path pointing into a folder of the test, the test reads every report and fails on it.
// UndefinedBehaviorSanitizer beside AddressSanitizer (GCC's two runtimes) ignores log_path and
// writes to standard error alone: the files a test sends children's standard error to are read
// for report lines too.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

class SanitizerLogs {
public:
    // Creates `folder` (empty) for the reports.
    explicit SanitizerLogs(const std::string& folder);

    // The environment entries that send a child's reports here: each sanitizer's options as the
    // test inherited them, with log_path added.
    std::vector<std::string> Environment() const;
    // Reads the report lines that children write to this file (their standard error) as well.
    void Watch(const std::string& path);
    // The reports written since the last call, each headed by the name of its file; "" when
    // there is none.
    std::string NewReports();

    // The logs children get now: those of the ProcessTest that runs, or none.
    static SanitizerLogs* Current();
    static void SetCurrent(SanitizerLogs* logs);

private:
    std::string fFolder;
    // Children may be started from several threads of a test at once.
    std::mutex fLock;
    std::map<std::string, size_t> fRead;    // how much of each report file was read
    std::map<std::string, size_t> fWatched; // how much of each watched file was read
};

// The sanitizers' option variables (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS, TSAN_OPTIONS).
bool IsSanitizerOptions(const std::string& name);
// Whether a line of output is where a sanitizer report starts.
bool StartsSanitizerReport(const std::string& line);
