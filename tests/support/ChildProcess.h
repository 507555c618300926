// Programs that tests start, all in one way: argv (a name without a slash is looked up on the
// PATH), the test's environment with some entries added or replaced (or only those given),
// standard input from /dev/null, and the child killed when the test process dies. While a
// ProcessTest runs, every child also gets that test's sanitizer log folder, and the files it writes
// its output to are read for sanitizer reports (see SanitizerLogs.h).
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

struct ChildOptions {
    // "NAME=value" entries replacing the inherited ones of that name. A sanitizer's options
    // (ASAN_OPTIONS ...) are joined to the inherited ones and the log folder's instead.
    std::vector<std::string> environment;
    // Only `environment` and the sanitizers' entries, none of the test's: for a program that
    // must not see the test's settings (its home, its display).
    bool freshEnvironment = false;
    // Standard output into a pipe that the test reads (ReadUntil, ReadAll).
    bool captureOutput = false;
    // Standard output (unless captured) and standard error appended to these files; "" leaves
    // the test's own. With only `outputFile` named, standard error goes there too.
    std::string outputFile;
    std::string errorFile;
    // A descriptor of the test that the child gets as `passFdAs` (e.g. Xvfb's -displayfd).
    int passFd = -1;
    int passFdAs = -1;
    // The folder it starts in; "" for the test's.
    std::string directory;
    // It leads a process group of its own, so that the test can signal what it started as well
    // (kill(-Pid(), ...)).
    bool ownProcessGroup = false;
};

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    // A child still running is asked to end (SIGTERM, so that it writes its sanitizer reports)
    // and killed (SIGKILL) when it has not within 5 seconds.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether it was started (the program may still fail to run: exit status 127).
    bool Started() const { return fPid > 0; }
    pid_t Pid() const { return fPid; }
    const std::string& Program() const { return fProgram; }
    // Whether it has not ended yet.
    bool Running() const;
    void Signal(int signal) const;
    // Waits at most `seconds` for its end: its wait status, or -1 when it still runs (or never
    // started). Once it returned a status, it returns the same again.
    int Wait(double seconds = 60);
    // Sends `signal`, waits up to `seconds`, and kills it if it still runs then: its wait
    // status (-1 if it had to be killed or never started).
    int Stop(int signal = SIGTERM, double seconds = 10);

    // Reads the captured output until `text` appeared in it or the output ended (or `seconds`
    // passed); whether `text` appeared. All read so far goes to `said`.
    bool ReadUntil(const std::string& text, std::string* said, double seconds = 60);
    // The captured output up to its end (at most `seconds` long).
    std::string ReadAll(double seconds = 120);
    // Stops reading the output: what the child writes later goes nowhere.
    void CloseOutput();

private:
    bool ReadSome(std::string* into, double seconds);

    std::string fProgram;
    pid_t fPid = -1;
    int fOutput = -1;
    int fStatus = -1;
    bool fEnded = false;
};

// The exit status in a wait status; -1 for a signal, a timeout or a child never started.
int ExitCode(int waitStatus);

struct RunResult {
    int status = -1; // the exit status; -1 when a signal ended it or it never ran
    std::string out; // its standard output
};

// Runs a program to its end (at most `seconds`, then it is killed), its output captured.
RunResult RunProgram(const std::vector<std::string>& argv, const ChildOptions& options = {},
                     double seconds = 120);
// The standard output of a shell command (sh -c), for outside tools driven by command lines.
std::string ShellOutput(const std::string& command);
// Whether `name` is a program on the PATH.
bool HaveProgram(const std::string& name);
// The argv that exec takes for these words: pointers into them, ended by a null pointer.
std::vector<char*> ArgvPointers(std::vector<std::string>& words);
