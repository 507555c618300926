// The virtual screen: the desktop colour with every shown window's pixels on it.
//
// Windows register their records when shown and unregister them when hidden or quit; the last
// registered lies on top. Composite() may run in any thread that holds no window lock: it reaches
// each window by its messenger, so a window that quits meanwhile is skipped, never touched after
// its end. Lock order: a window's lock before the screen's, never the other way round.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <Messenger.h>
#include <Rect.h>

#include "graphics/Painter.h"
#include "server/WindowRecord.h"

namespace platform {

class Screen {
public:
    static constexpr int32 kDefaultWidth = 800;
    static constexpr int32 kDefaultHeight = 600;

    // The screen that windows of this process appear on.
    static Screen& Default();

    Screen(int32 width = kDefaultWidth, int32 height = kDefaultHeight);
    ~Screen();

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // (0, 0, width - 1, height - 1).
    BRect Frame() const;
    // B_BAD_VALUE for a side below 1 or above 16384.
    status_t SetSize(int32 width, int32 height);

    // Puts the window on top (again). Called by the window's thread (locked or still making it)
    // or with the window locked.
    void Register(WindowRecord* window);
    void Unregister(WindowRecord* window);
    // Runs `callback` after each window leaves the screen (hidden, closed), in that window's
    // thread, holding no lock of the screen's. An empty one removes it; once that returns, the
    // old one is not running and never runs again.
    void OnWindowGone(std::function<void()> callback);
    bool IsRegistered(const WindowRecord* window) const;
    // The shown windows, bottom first, as messengers, which stay safe to use after a window is
    // gone (WithRecord reaches their records).
    std::vector<BMessenger> Messengers() const;

    // Draws the desktop and every shown window at its frame, with its decorator, into `out`
    // (32-bit pixels; what falls outside it is cut). B_BAD_VALUE for no pixels. With `include`,
    // only the windows it accepts (asked with the window locked).
    status_t Composite(const Surface& out,
                       const std::function<bool(const WindowRecord&)>& include = {});
    // The same within `area` of `out` alone (screen coordinates); the rest of `out` is left as
    // it was. What a presenter of the whole screen redraws when a part changed.
    status_t Composite(const Surface& out, const PixelRect& area,
                       const std::function<bool(const WindowRecord&)>& include = {});
    // The composite, the screen's size, as a PNG at a host path.
    status_t Snapshot(const char* hostPath);

    // Something on the screen may have changed: a window flushed, appeared, went, moved, was
    // resized, retitled or (de)activated. Cheap from any thread after the first note; what
    // shows the screen then looks once instead of looking all the time.
    void NoteChange();
    // How many changes were noted since the process started (the benchmarks' changes a second).
    long ChangesNoted() const { return fChangesNoted.load(std::memory_order_relaxed); }
    // Readable while a change is noted. -1 when the system gave no descriptor (then look often).
    int ChangeFd();
    // Forgets the noted change: call before looking, so that a later change is noted anew.
    void TakeChangeNote();

private:
    // Locked: the window's decorator and pixels, where they meet the painter's clip.
    static void DrawWindow(Painter& painter, const WindowRecord& window);

    struct Entry {
        const WindowRecord* window;
        BMessenger messenger;
    };

    std::atomic<bool> fChangeNoted{false};
    std::atomic<long> fChangesNoted{0};
    int fChangeFd = -1;
    std::once_flag fChangeFdOnce;

    mutable std::mutex fLock;
    std::vector<Entry> fWindows;
    std::mutex fGoneLock; // held while the callback runs
    std::function<void()> fOnGone;
    int32 fWidth;
    int32 fHeight;
};

} // namespace platform
