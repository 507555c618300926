#include "present/TerminalState.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace platform::present {

namespace {

constexpr const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[2J";
constexpr const char kLeave[] = "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[?1049l";

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// Written only while sTerminal is -1, before the terminal is published; read by whoever takes
// sTerminal back from a published descriptor. A lock-free atomic: a signal handler may use it.
struct termios sSaved;
std::atomic<int> sTerminal{-1};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction sOldCrash[kCrashCount];
struct sigaction sOldWinch;

// Only what is async-signal-safe: write, tcsetattr.
void Restore()
{
    const int fd = sTerminal.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, kLeave, sizeof kLeave - 1);
    (void)written;
    tcsetattr(fd, TCSANOW, &sSaved);
}

void OnCrash(int signal)
{
    Restore();
    for (size_t i = 0; i < kCrashCount; i++) {
        if (kCrashSignals[i] == signal)
            sigaction(signal, &sOldCrash[i], NULL);
    }
    raise(signal);
}

} // namespace

bool TakeTerminal(int fd, void (*onResize)(int))
{
    if (sTerminal.load() >= 0 || tcgetattr(fd, &sSaved) != 0)
        return false;
    // No echo, no line editing; Ctrl-C still raises SIGINT.
    struct termios raw = sSaved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INPCK | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    // Published before the handlers go in: whatever they find is whole.
    sTerminal.store(fd, std::memory_order_release);
    struct sigaction crash = {};
    crash.sa_handler = OnCrash;
    sigemptyset(&crash.sa_mask);
    for (size_t i = 0; i < kCrashCount; i++)
        sigaction(kCrashSignals[i], &crash, &sOldCrash[i]);
    struct sigaction winch = {};
    winch.sa_handler = onResize;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &sOldWinch);
    const ssize_t written = write(fd, kEnter, sizeof kEnter - 1);
    (void)written;
    return true;
}

void GiveTerminalBack()
{
    if (sTerminal.load() < 0)
        return;
    sigaction(SIGWINCH, &sOldWinch, NULL);
    Restore();
    for (size_t i = 0; i < kCrashCount; i++)
        sigaction(kCrashSignals[i], &sOldCrash[i], NULL);
}

} // namespace platform::present
