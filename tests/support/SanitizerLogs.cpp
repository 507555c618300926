/*
 * Collects sanitizer reports from two sources: files the sanitizers create in the log folder,
 * taken whole, and watched output files, searched for report lines. Environment() points children
 * at the folder, and NewReports() reads both sources. A remembered offset for each file makes
 * every call return only what was added since the one before.
 */
#include "SanitizerLogs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Each variable with the prefix of its reports' files (the sanitizer adds ".<pid>").
constexpr struct {
    const char* variable;
    const char* prefix;
} kSanitizers[] = {{"ASAN_OPTIONS", "asan"},
                   {"UBSAN_OPTIONS", "ubsan"},
                   {"LSAN_OPTIONS", "lsan"},
                   {"TSAN_OPTIONS", "tsan"}};

// What the first line of each kind of report holds.
constexpr const char* kReportStarts[] = {
    "runtime error: ", // UndefinedBehaviorSanitizer
    "ERROR: AddressSanitizer",  "ERROR: LeakSanitizer",
    "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer",
};

// Lines shown after a report's first one in a watched file (its stack, when it prints one).
constexpr int kContextLines = 30;

SanitizerLogs* sCurrent = nullptr;

// The bytes of a file from `offset` on; `offset` moves to its end.
std::string ReadFrom(const std::string& path, size_t* offset)
{
    // A file that does not exist yet reads as empty, so a path can be watched before its child
    // starts.
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // A file shorter than what was already read was started over: with 500 bytes read and 120
    // there now, reading begins again at 0.
    if (text.size() < *offset)
        *offset = 0; // written anew
    const std::string fresh = text.substr(*offset);
    *offset = text.size();
    return fresh;
}

} // namespace

bool IsSanitizerOptions(const std::string& name)
{
    for (const auto& sanitizer : kSanitizers) {
        if (name == sanitizer.variable)
            return true;
    }
    return false;
}

bool StartsSanitizerReport(const std::string& line)
{
    for (const char* start : kReportStarts) {
        // Searched anywhere in the line, because a source position or process id can come before
        // the text.
        if (line.find(start) != std::string::npos)
            return true;
    }
    return false;
}

SanitizerLogs::SanitizerLogs(const std::string& folder) : fFolder(folder)
{
    std::filesystem::create_directories(fFolder);
}

std::vector<std::string> SanitizerLogs::Environment() const
{
    std::vector<std::string> entries;
    for (const auto& sanitizer : kSanitizers) {
        const char* inherited = getenv(sanitizer.variable);
        std::string options = inherited != nullptr ? inherited : "";
        // Options are separated by colons: an inherited detect_leaks=0 becomes
        // detect_leaks=0:log_path=..., with the test's path last so that it overrides an inherited
        // one.
        if (!options.empty())
            options += ':';
        options += std::string("log_path=") + fFolder + "/" + sanitizer.prefix;
        entries.push_back(std::string(sanitizer.variable) + "=" + options);
    }
    return entries;
}

void SanitizerLogs::Watch(const std::string& path)
{
    std::lock_guard<std::mutex> hold(fLock);
    // Watching a path again keeps its offset, so reports already returned do not come back.
    fWatched.emplace(path, 0);
}

std::string SanitizerLogs::NewReports()
{
    std::lock_guard<std::mutex> hold(fLock);
    std::string reports;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(fFolder, error)) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        const std::string fresh = ReadFrom(path, &fRead[path]);
        if (!fresh.empty())
            reports += "== " + entry.path().filename().string() + " ==\n" + fresh;
    }
    for (auto& [path, offset] : fWatched) {
        std::istringstream lines(ReadFrom(path, &offset));
        int context = 0;
        for (std::string line; std::getline(lines, line);) {
            if (StartsSanitizerReport(line)) {
                reports += "== in " + path + " ==\n";
                // One more than the context, as the report's first line is counted too: 31 lines
                // in all. Another report starting within them gets its own heading and a full
                // count again.
                context = kContextLines + 1;
            }
            if (context > 0) {
                reports += line + "\n";
                context--;
            }
        }
    }
    return reports;
}

SanitizerLogs* SanitizerLogs::Current()
{
    return sCurrent;
}

void SanitizerLogs::SetCurrent(SanitizerLogs* logs)
{
    sCurrent = logs;
}
