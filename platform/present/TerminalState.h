// Taking a terminal for the presenter (raw input, the alternate screen, mouse reporting) and
// giving it back as it was: at the end of a run, and from a crash (SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE, SIGILL: put back, then the signal raised again for the handler before).
//
// One terminal at a time. The state to put back is saved before the crash handlers can see it
// and published with an atomic, so that a handler on any thread reads it whole.
#pragma once

namespace platform::present {

// Puts `fd` into raw mode and the presenter's screen modes, and installs the crash handlers
// and `onResize` for SIGWINCH. False (nothing changed) when `fd` is no terminal.
bool TakeTerminal(int fd, void (*onResize)(int));
// Puts the terminal and the old handlers back. Safe to call when nothing was taken.
void GiveTerminalBack();

} // namespace platform::present
