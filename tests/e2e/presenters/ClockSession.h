// The clock in a desktop session shown by a real presenter: what both the window and the terminal
// tests read back from it. The time is pinned to an afternoon, so that 12 and 24 hours differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../Session.h"
#include "Pictures.h"

namespace e2e {

// A frame on the virtual screen, in pixels, edges included.
struct Frame {
    int left = 0, top = 0, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

class ClockSession : public Session {
protected:
    // The desktop's flags for the pinned time: 15:04:00 in UTC on 22 December 2026.
    static std::vector<std::string> PinnedTime();

    // The frame of the window of that title, from the accessibility tree; false when none.
    bool WindowFrame(const std::string& title, Frame* frame);
    // The frame of a labelled entry (e.g. a menu item), from the accessibility tree.
    bool EntryFrame(const std::string& entry, Frame* frame);
    // The label of the first entry of the role (such as "list item") in the tree; "" if none.
    std::string FirstLabel(const std::string& role);
    // The clock's frame on the screen; false while it is not in the tray.
    bool ClockFrame(Frame* frame);
    // A flag of the display settings file in the boot volume: false when it is missing, holds
    // no such flag, or is not a flattened message.
    bool DisplayFlag(const char* key, bool* value);

    // Chooses an item of the clock's menu through the control socket.
    void Choose(const char* label);

    // Opens the updater's window through the control socket and edits it as a person would: the
    // updater on, "Update Time on Boot" chosen and `server` typed into its field, which keeps
    // the focus (nothing committed: only the window has the name).
    void EditUpdater(const std::string& server);
    // Whether the updater's record on the boot volume holds that edit; what it holds otherwise
    // goes to `seen`.
    bool RecordHoldsEdit(const std::string& server, std::string* seen);
};

// What the clock's seven-segment figures say where its view (`width` pixels wide) has its
// left-top corner at (left, top) of `picture`: "hh:mm:ss" or "hh:mm" for the time, "dd/mm/yy" for
// the date, "?" for a figure that is none. A segment is lit where its pixel is exactly the figures'
// colour (black by default); one that is fading out is not.
std::string ReadClock(const Picture& picture, int left, int top, int width,
                      uint32_t colour = 0x000000);

} // namespace e2e
