// The loop every presenter that shows the screen runs (native, window, terminal): until a stop
// or the run's end, look at the screen when a look is due, take what input came, then sleep in
// poll() on the input's descriptor, the stop request and the screen's change note. SIGINT and
// SIGTERM stop it while it runs.
#pragma once

#include <OS.h>

#include "present/FramePace.h"
#include "present/Presenter.h"

namespace platform::present {

class PresenterLoop {
public:
    virtual ~PresenterLoop() = default;

    // Runs for `duration` microseconds (negative: until stopped) and says what stopped it.
    StopReason RunLoop(bigtime_t duration);

protected:
    // Shows what changed on the screen.
    virtual void ShowFrame() = 0;
    // The descriptor input comes on (-1: none), and what to do when it is readable.
    virtual int InputFd() const { return -1; }
    virtual void Input() {}
    // Handles input already read (a library's queue); true when there was some: the loop then
    // goes round again before it sleeps.
    virtual bool Pump() { return false; }
    // A look is wanted beyond a noted change (a resize, a scroll).
    virtual bool FrameWanted() { return false; }
    // When to look at the latest, given the pace's own answer.
    virtual bigtime_t NextFrame(bigtime_t paced, bigtime_t /*now*/) { return paced; }
    // What it shows on went away: the run ends (kClosed), after a word on standard error.
    virtual bool Lost() { return false; }

    // A look is due at the next round (the host asked to see it all again).
    void NoteFrameDue() { fPace.Note(); }

private:
    FramePace fPace;
};

} // namespace platform::present
