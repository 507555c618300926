/*
 * Starts a program with fork and execve, collects its output and makes sure it ends. The
 * constructor prepares arguments, environment and descriptors, and the parent keeps only the read
 * end of the pipe. Wait is the one place that reaps the child, and once it has, the stored status
 * answers all later calls. RunProgram strings the steps together: start, read to the end, wait for
 * what is left of the time, then kill.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "SanitizerLogs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Without an equals sign, find gives npos and the whole entry counts as the name.
std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

std::string ValueOf(const std::string& entry)
{
    const size_t equals = entry.find('=');
    return equals == std::string::npos ? std::string() : entry.substr(equals + 1);
}

// Sanitizer options are lists: later ones win, so the test's come after the inherited ones.
void JoinOptions(std::string* options, const std::string& more)
{
    if (more.empty())
        return;
    if (!options->empty())
        *options += ':';
    *options += more;
}

// The test's environment (or none, when `fresh`) with `added` in it: replacing entries of the
// same name, or, for a sanitizer's options, joined to them and to the log folder's.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added, bool fresh)
{
    std::vector<std::string> entries;
    for (char** entry = environ; !fresh && *entry != nullptr; entry++)
        entries.push_back(*entry);
    // Only the first entry of a name is changed, and a new name is appended. Joining "a=1" with
    // "b=2" gives "a=1:b=2", so the added option comes last.
    const auto put = [&entries](const std::string& entry, bool join) {
        const std::string name = NameOf(entry);
        for (std::string& existing : entries) {
            if (NameOf(existing) != name)
                continue;
            if (!join) {
                existing = entry;
            } else {
                std::string options = ValueOf(existing);
                JoinOptions(&options, ValueOf(entry));
                existing = name + "=" + options;
            }
            return;
        }
        entries.push_back(entry);
    };
    if (const SanitizerLogs* logs = SanitizerLogs::Current()) {
        for (const std::string& entry : logs->Environment())
            put(entry, false); // they hold the inherited options already
    }
    for (const std::string& entry : added)
        put(entry, IsSanitizerOptions(NameOf(entry)));
    return entries;
}

// The program a name stands for, as execvp would find it; the name itself when it is not found
// (the child then ends with 127).
std::string FindProgram(const std::string& name)
{
    // As with execvp, a name with a slash is a path already and PATH is not searched.
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    const char* path = getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty folder in PATH means the current directory.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

int OpenForAppending(const std::string& path)
{
    // Close-on-exec keeps this descriptor out of other programs; the child gets it only as the
    // copy dup2 makes.
    return path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

double SecondsLeft(Clock::time_point end)
{
    return std::chrono::duration<double>(end - Clock::now()).count();
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
{
    if (argv.empty())
        return;
    // Everything the child needs is made here: between fork and exec, the child of a process
    // with threads may only make system calls.
    fProgram = FindProgram(argv[0]);
    if (SanitizerLogs* logs = SanitizerLogs::Current()) {
        for (const std::string& file : {options.outputFile, options.errorFile}) {
            if (!file.empty())
                logs->Watch(file);
        }
    }
    std::vector<std::string> words = argv;
    // The pointers lead into `words`, which must stay alive and unchanged until the fork. The same
    // goes for `environment` below.
    std::vector<char*> args = ArgvPointers(words);
    std::vector<std::string> environment =
        ChildEnvironment(options.environment, options.freshEnvironment);
    std::vector<char*> envp = ArgvPointers(environment);
    int pipes[2] = {-1, -1};
    if (options.captureOutput && pipe2(pipes, O_CLOEXEC) != 0)
        return;
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = OpenForAppending(options.outputFile);
    const int errors = OpenForAppending(options.errorFile);
    const int outFd = options.captureOutput ? pipes[1] : output;
    // Errors without a file of their own go to the output file, not into the pipe. With neither
    // file, the child keeps the test's standard error.
    const int errFd = errors >= 0 ? errors : output;
    const pid_t parent = getpid();

    fPid = fork();
    if (fPid == 0) {
        // The kernel sends this signal when the thread that forked ends, so a child must not
        // outlive the thread that started it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127); // the test died before the line above
        if (options.ownProcessGroup)
            setpgid(0, 0);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
            _exit(127);
        // The copies made by dup2 do not carry close-on-exec, so they survive execve while the
        // originals are closed.
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        if (outFd >= 0)
            dup2(outFd, STDOUT_FILENO);
        if (errFd >= 0)
            dup2(errFd, STDERR_FILENO);
        // dup2 onto the same number does nothing and would leave close-on-exec set, so in that
        // case the flag is cleared directly.
        if (options.passFd >= 0 && options.passFdAs >= 0) {
            if (options.passFd == options.passFdAs)
                fcntl(options.passFd, F_SETFD, 0);
            else
                dup2(options.passFd, options.passFdAs);
        }
        execve(fProgram.c_str(), args.data(), envp.data());
        _exit(127);
    }

    // Here too: a signal to the group right after the start must reach the child.
    if (fPid > 0 && options.ownProcessGroup)
        setpgid(fPid, fPid);
    // The parent must give up the write end of the pipe, or reading would never reach the end of
    // the output.
    for (const int fd : {input, output, errors, pipes[1]}) {
        if (fd >= 0)
            close(fd);
    }
    if (fPid < 0) {
        if (pipes[0] >= 0)
            close(pipes[0]);
        return;
    }
    fOutput = pipes[0];
}

ChildProcess::~ChildProcess()
{
    // Closed before the signal, so a child stuck writing to a full pipe gets an error and does not
    // stay blocked.
    CloseOutput();
    Stop(SIGTERM, 5);
}

bool ChildProcess::Running() const
{
    if (fPid <= 0 || fEnded)
        return false;
    siginfo_t info = {};
    // WNOWAIT leaves an ended child to be reaped by Wait, which still needs its status. A process
    // id of 0 means that nothing has ended yet.
    return waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void ChildProcess::Signal(int signal) const
{
    // After reaping, the system may give the number to another process, so no signal is sent then.
    if (fPid > 0 && !fEnded)
        kill(fPid, signal);
}

int ChildProcess::Wait(double seconds)
{
    if (fPid <= 0)
        return -1;
    if (fEnded)
        return fStatus;
    // Its pidfd becomes readable when it ends; without one, ask now and then.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, fPid, 0));
    const Clock::time_point end =
        Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    for (;;) {
        int status = 0;
        // Asked before the time is checked, so even a wait of 0 seconds notices a child that has
        // already ended.
        if (waitpid(fPid, &status, WNOHANG) == fPid) {
            fEnded = true;
            fStatus = status;
            break;
        }
        const double left = SecondsLeft(end);
        if (left <= 0)
            break;
        if (pidfd >= 0) {
            pollfd ended = {pidfd, POLLIN, 0};
            // Sleeps for a second at most before asking again. The added millisecond keeps a tiny
            // rest, such as 0.0004 s, from becoming a timeout of 0 and a busy loop.
            poll(&ended, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return fEnded ? fStatus : -1;
}

// Returns the wait status if the child ends in time after `signal`. If it has to be killed the
// result is -1, though it is still reaped and a later call returns its real status.
int ChildProcess::Stop(int signal, double seconds)
{
    if (fPid <= 0)
        return -1;
    if (fEnded)
        return fStatus;
    Signal(signal);
    const int status = Wait(seconds);
    if (status != -1)
        return status;
    kill(fPid, SIGKILL);
    Wait(60);
    return -1;
}

bool ChildProcess::ReadSome(std::string* into, double seconds)
{
    if (fOutput < 0)
        return false;
    pollfd readable = {fOutput, POLLIN, 0};
    // False stands for both a timeout and the end of the output, but only the end closes the
    // descriptor.
    if (poll(&readable, 1, static_cast<int>(seconds * 1000) + 1) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = read(fOutput, buffer, sizeof buffer);
    if (got <= 0) {
        CloseOutput();
        return false;
    }
    into->append(buffer, static_cast<size_t>(got));
    return true;
}

bool ChildProcess::ReadUntil(const std::string& text, std::string* said, double seconds)
{
    const Clock::time_point end =
        Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    // Searches everything gathered so far, so a text split over two reads is found, and one
    // already in `said` returns without reading.
    while (said->find(text) == std::string::npos) {
        const double left = SecondsLeft(end);
        if (left <= 0 || !ReadSome(said, left))
            break;
    }
    return said->find(text) != std::string::npos;
}

std::string ChildProcess::ReadAll(double seconds)
{
    const Clock::time_point end =
        Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    std::string out;
    // Each read gets only the time still left, so many small outputs cannot stretch the total. On
    // a timeout, what has arrived is returned.
    for (double left = seconds; left > 0 && ReadSome(&out, left); left = SecondsLeft(end)) {
    }
    return out;
}

void ChildProcess::CloseOutput()
{
    if (fOutput >= 0)
        close(fOutput);
    // Makes a second call harmless, as the destructor closes again after ReadSome may have done
    // so.
    fOutput = -1;
}

int ExitCode(int waitStatus)
{
    // A child ended by a signal has no exit code and gives -1, the same as one that has not ended.
    return waitStatus != -1 && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

RunResult RunProgram(const std::vector<std::string>& argv, const ChildOptions& options,
                     double seconds)
{
    ChildOptions captured = options;
    captured.captureOutput = true;
    ChildProcess child(argv, captured);
    RunResult result;
    if (!child.Started())
        return result;
    const Clock::time_point end =
        Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    // Read before waiting, since a child that fills the pipe would block and never end. Both share
    // one limit: with 10 seconds, 7 spent reading leave 3 for Wait.
    result.out = child.ReadAll(seconds);
    int status = child.Wait(std::max(SecondsLeft(end), 0.0));
    if (status == -1)
        status = child.Stop(SIGKILL);
    result.status = ExitCode(status);
    return result;
}

std::string ShellOutput(const std::string& command)
{
    return RunProgram({"/bin/sh", "-c", command}).out;
}

bool HaveProgram(const std::string& name)
{
    // FindProgram returns the bare name when the search fails, so a result without a slash means
    // not found. A name given with a slash comes back unchecked, hence the access call.
    return FindProgram(name).find('/') != std::string::npos &&
           access(FindProgram(name).c_str(), X_OK) == 0;
}

std::vector<char*> ArgvPointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    // execve needs a null pointer to mark the end of the list.
    pointers.push_back(nullptr);
    return pointers;
}
