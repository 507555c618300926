#include "server/Screen.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <InterfaceDefs.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessengerAccess.h"
#include "graphics/Painter.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Png.h"
#include "server/Decorator.h"
#include "support/HotPath.h"

namespace platform {

namespace {

// At this limit a row of four-byte pixels takes 65536 bytes and a whole screen bitmap 1 GiB.
constexpr int32 kMaxSide = 16384;

} // namespace

PLATFORM_HOT Screen& Screen::Default()
{
    // Lives until the process ends: windows may still flush while it exits.
    static Screen* screen = new Screen;
    return *screen;
}

Screen::Screen(int32 width, int32 height) : fWidth(width), fHeight(height) {}

Screen::~Screen()
{
    if (fChangeFd >= 0)
        close(fChangeFd);
}

PLATFORM_HOT BRect Screen::Frame() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return BRect(0, 0, fWidth - 1, fHeight - 1);
}

status_t Screen::SetSize(int32 width, int32 height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return B_BAD_VALUE;
    {
        // Both sides change under one lock, so Frame() cannot pair a new width with an old height.
        std::lock_guard<std::mutex> lock(fLock);
        fWidth = width;
        fHeight = height;
    }
    NoteChange();
    return B_OK;
}

void Screen::Register(WindowRecord* window)
{
    if (window == NULL)
        return;
    const BMessenger messenger = window->owner;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fWindows.erase(std::remove_if(fWindows.begin(), fWindows.end(),
                                      [window](const Entry& e) { return e.window == window; }),
                       fWindows.end());
        fWindows.push_back(Entry{window, messenger});
    }
    NoteChange();
}

void Screen::Unregister(WindowRecord* window)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fWindows.erase(std::remove_if(fWindows.begin(), fWindows.end(),
                                      [window](const Entry& e) { return e.window == window; }),
                       fWindows.end());
    }
    NoteChange();
    std::lock_guard<std::mutex> lock(fGoneLock);
    if (fOnGone)
        fOnGone();
}

void Screen::OnWindowGone(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(fGoneLock);
    fOnGone = std::move(callback);
}

PLATFORM_HOT int Screen::ChangeFd()
{
    // Made on first use, by whichever thread asks first. A failed eventfd() still counts as done,
    // so -1 stays for good. EFD_NONBLOCK lets TakeChangeNote() read an empty counter without
    // waiting.
    std::call_once(fChangeFdOnce, [this] { fChangeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); });
    return fChangeFd;
}

PLATFORM_HOT void Screen::NoteChange()
{
    // Only the first note after a take writes: a window that flushes twenty times a second
    // costs a system call only when someone looked in between.
    fChangesNoted.fetch_add(1, std::memory_order_relaxed);
    if (fChangeNoted.exchange(true))
        return;
    const int fd = ChangeFd();
    if (fd >= 0) {
        const uint64_t one = 1;
        const ssize_t written = write(fd, &one, sizeof one);
        (void)written; // a full counter is readable all the same
    }
}

PLATFORM_HOT void Screen::TakeChangeNote()
{
    // Drained before the flag drops: a note in between writes nothing, but the look that
    // follows sees its change; a note after the drop writes again.
    const int fd = ChangeFd();
    uint64_t count = 0;
    if (fd >= 0) {
        // One read empties an eventfd however many writes went into it, because it returns the
        // whole sum and resets it to zero.
        const ssize_t got = read(fd, &count, sizeof count);
        (void)got;
    }
    fChangeNoted.store(false);
}

PLATFORM_HOT bool Screen::IsRegistered(const WindowRecord* window) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return std::any_of(fWindows.begin(), fWindows.end(),
                       [window](const Entry& e) { return e.window == window; });
}

PLATFORM_HOT std::vector<BMessenger> Screen::Messengers() const
{
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<BMessenger> messengers;
    for (const Entry& e : fWindows)
        messengers.push_back(e.messenger);
    return messengers;
}

status_t Screen::Composite(const Surface& out,
                           const std::function<bool(const WindowRecord&)>& include)
{
    return Composite(out, PixelRect{0, 0, INT32_MAX, INT32_MAX}, include);
}

PLATFORM_HOT status_t Screen::Composite(const Surface& out, const PixelRect& area,
                                        const std::function<bool(const WindowRecord&)>& include)
{
    if (out.bits == NULL || out.width <= 0 || out.height <= 0)
        return B_BAD_VALUE;
    std::vector<Entry> windows;
    {
        std::lock_guard<std::mutex> lock(fLock);
        windows = fWindows;
    }
    Painter painter(out);
    painter.SetClip(area);
    const PixelRect clip = painter.Clip();
    if (clip.IsEmpty())
        return B_OK;
    painter.SetHighColor(ui_color(B_DESKTOP_COLOR));
    painter.FillRect(BRect(clip.left, clip.top, clip.right, clip.bottom));
    for (const Entry& entry : windows) {
        // The messenger finds the window only while it exists; once locked it cannot go away.
        // Its core is held as well: a window that quits the moment it is unlocked may take its
        // lock with it while Unlock() is still waking the next waiter.
        const std::shared_ptr<LooperCore> core =
            HandlerRegistry::CoreOf(MessengerAccess::LooperToken(entry.messenger));
        if (core == NULL || !entry.messenger.LockTarget())
            continue;
        if (IsRegistered(entry.window) && (!include || include(*entry.window)))
            DrawWindow(painter, *entry.window);
        core->lock.Unlock();
    }
    return B_OK;
}

PLATFORM_HOT void Screen::DrawWindow(Painter& painter, const WindowRecord& window)
{
    const BRect frame = window.frame;
    const BRect outer = Decorator::OuterFrame(frame, window.title.String(), window.look);
    const PixelRect& clip = painter.Clip();
    if (outer.right < clip.left || outer.left > clip.right || outer.bottom < clip.top ||
        outer.top > clip.bottom)
        return;
    const Surface& buffer = window.surface;
    Decorator::Draw(painter, frame, window.title.String(), window.look, window.closable,
                    window.active);
    painter.DrawBitmap(
        buffer, BRect(0, 0, buffer.width - 1, buffer.height - 1),
        BRect(frame.left, frame.top, frame.left + buffer.width - 1, frame.top + buffer.height - 1));
}

status_t Screen::Snapshot(const char* hostPath)
{
    const BRect frame = Frame();
    const PixelBuffer composite(frame.IntegerWidth() + 1, frame.IntegerHeight() + 1);
    const status_t status = Composite(composite.Pixels());
    if (status != B_OK)
        return status;
    return WritePng(composite.Pixels(), hostPath);
}

} // namespace platform
