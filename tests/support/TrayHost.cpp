/*
 * Hosts one replicant in a real window and lets a test drive it from outside that window's thread.
 * State is touched under the window's lock, while ticks and clicks travel as messages and are
 * followed by Sync(), which waits for the window to catch up. Pictures are read from the composed
 * screen rather than from the view. Removal runs through DestroyReplicant(), either directly from
 * the test or by a message that the registry's hook posts to a handler in the window.
 */
#include "TrayHost.h"

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Archivable.h>
#include <Bitmap.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "app/RunnerTable.h"
#include "deskbar/TrayRegistry.h"
#include "deskbar/TrayView.h"
#include "interface/Accessibility.h"
#include "interface/BitmapAccess.h"
#include "interface/WindowState.h"
#include "kernel/PlatformClock.h"
#include "replicant/LumitickReplicant.h"
#include "server/Display.h"
#include "server/Screen.h"

extern "C" BView* instantiate_deskbar_item();

namespace {
constexpr uint32 kDestroyItem = 'tdel';
} // namespace

// Destroys the replicant from the tray window's queue: RemoveItem is usually called by the
// replicant itself, from its own handler, which must not delete it underneath.
class TrayRemover : public BHandler {
public:
    // The handler borrows its host; the host's destructor removes and deletes it before the window
    // quits.
    explicit TrayRemover(TrayHost* owner) : BHandler("tray remover"), host(owner) {}
    void MessageReceived(BMessage* message) override
    {
        // The looper holds the window's lock while it dispatches a message, which is the lock
        // DestroyReplicant() relies on.
        if (message->what == kDestroyItem)
            host->DestroyReplicant();
        else
            BHandler::MessageReceived(message);
    }

private:
    TrayHost* host;
};

// Makes the round trip through an archive: the bare view is archived and deleted, then a second
// object is built from the message alone. The caller owns the result, which is null if the archive
// yields another type.
LumitickReplicant* RestoreReplicant()
{
    BView* bare = instantiate_deskbar_item();
    BMessage archive;
    EXPECT_EQ(bare->Archive(&archive), B_OK);
    delete bare;
    BArchivable* object = LumitickReplicant::Instantiate(&archive);
    return dynamic_cast<LumitickReplicant*>(object);
}

TrayHost::TrayHost() : TrayHost(RestoreReplicant()) {}

TrayHost::TrayHost(LumitickReplicant* restored) : replicant(restored)
{
    window = new BWindow(BRect(600, 0, 799, platform::TrayView::kHeight), "Deskbar",
                         B_NO_BORDER_WINDOW, B_NOT_MOVABLE | B_AVOID_FOCUS);
    platform::WindowAccess::SetRole(window, platform::WindowRole::kTray);
    tray = new platform::TrayView(BPoint(0, 0));
    window->AddChild(tray);
    window->Show();
    Attach();
}

void TrayHost::Attach()
{
    // The window's thread has been running since Show(), so the tray may be changed only under the
    // lock.
    window->Lock();
    tray->AddItem(replicant);
    window->Unlock();
    Sync();
}

namespace {

// Menus live in windows of their own, so the search covers the whole accessibility tree and not
// just this host's window.
bool AnyMenuOpen()
{
    for (const platform::AccessibleEntry& entry : platform::AccessibilityTree()) {
        if (entry.role == "menu")
            return true;
    }
    return false;
}

} // namespace

TrayHost::~TrayHost()
{
    // A menu the replicant left open outlives it in its own window: shut it, so that no menu
    // thread still draws while the program ends.
    for (int i = 0; i < 8 && AnyMenuOpen(); i++)
        platform::Display::Default().InjectKey("\x1b");
    platform::Display::Default().Settle();
    // The installed hook holds plain pointers to the window and the remover, so it has to go
    // before either of them is destroyed.
    if (joined)
        platform::TrayRegistry::Default().Uninstall();
    window->Lock();
    if (remover != nullptr) {
        window->RemoveHandler(remover);
        delete remover;
    }
    // Quit() needs the lock taken above and destroys the window together with the views attached
    // to it, which is why no Unlock() follows.
    window->Quit();
}

// Call this while the replicant is still present, since its name is registered here. The remove
// hook ignores which item was asked for, because the tray has just one, and only posts a message:
// the deletion happens later, so a test must call Sync() before it checks HasReplicant().
void TrayHost::JoinDeskbar(std::function<void()> onRemove)
{
    window->Lock();
    remover = new TrayRemover(this);
    window->AddHandler(remover);
    window->Unlock();
    BHandler* handler = remover;
    BWindow* trayWindow = window;
    platform::TrayRegistry::Default().Install(
        platform::TrayRegistry::Hooks{[](const entry_ref&, std::string*) { return B_UNSUPPORTED; },
                                      [handler, trayWindow, onRemove](int32, const std::string&) {
                                          if (onRemove)
                                              onRemove();
                                          trayWindow->PostMessage(kDestroyItem, handler);
                                      }});
    platform::TrayRegistry::Default().Note(replicant->Name());
    joined = true;
}

bool TrayHost::HasReplicant()
{
    window->Lock();
    const bool present = replicant != nullptr;
    window->Unlock();
    return present;
}

BPoint TrayHost::ScreenPoint(BPoint local)
{
    window->Lock();
    const BPoint where = replicant->ConvertToScreen(local);
    window->Unlock();
    return where;
}

// Sends a message and blocks for its reply. The window takes messages in order, so the reply comes
// after everything posted earlier was handled. Do not call it with the window locked or from the
// window's own thread: the window could not get to the ping and the call would hang.
void TrayHost::Sync()
{
    BMessage ping('ping');
    BMessage reply;
    BMessenger(window).SendMessage(&ping, &reply);
}

void TrayHost::Ticks(int count)
{
    // Time moves one runner period per pass with a Sync() after each, so the window handles each
    // tick before the next is due instead of meeting several at once.
    for (int i = 0; i < count; i++) {
        platform::AdvanceTime(platform::kRunnerGranularity);
        platform::RunnerTable::Flush();
        Sync();
    }
}

void TrayHost::Click(uint32 buttons)
{
    window->Lock();
    // Mouse messages carry window coordinates, so the window's corner is subtracted: with the
    // window at (600, 0), a screen point of (610, 3) becomes (10, 3).
    const BPoint where = replicant->ConvertToScreen(BPoint(2, 2)) - window->Frame().LeftTop();
    window->Unlock();

    BMessage down(B_MOUSE_DOWN);
    down.AddPoint("where", where);
    down.AddInt32("buttons", static_cast<int32>(buttons));
    down.AddInt32("clicks", 1);
    window->PostMessage(&down);
    BMessage up(B_MOUSE_UP);
    up.AddPoint("where", where);
    up.AddInt32("buttons", 0);
    window->PostMessage(&up);
    Sync();
    // A redraw that handling the click asked for (the tray invalidated) was posted behind the
    // first ping if the window got to the click only after the ping was sent.
    Sync();
}

int32 TrayHost::Width()
{
    window->Lock();
    // IntegerWidth() is the distance between the first and last column, so bounds from 0 to 63
    // give 63 and a width of 64 pixels.
    const int32 width = replicant->Bounds().IntegerWidth() + 1;
    window->Unlock();
    return width;
}

int32 TrayHost::TrayWidth()
{
    window->Lock();
    const int32 width = tray->Bounds().IntegerWidth() + 1;
    window->Unlock();
    return width;
}

void TrayHost::RemoveReplicant()
{
    window->Lock();
    DestroyReplicant();
    window->Unlock();
}

// The caller must hold the window's lock. A second call does nothing, because the pointer is
// cleared after the first. The view is detached before it is deleted, and the tray is laid out
// again once the replicant is gone.
void TrayHost::DestroyReplicant()
{
    if (replicant == nullptr)
        return;
    replicant->RemoveSelf();
    delete replicant;
    replicant = nullptr;
    tray->Relayout();
}

namespace {

// The pixels of `area` (screen coordinates) as the screen shows them, row by row.
std::vector<rgb_color> ScreenPixels(BRect area)
{
    // The whole screen is composed and `area` is cut from it, so a window lying over the replicant
    // shows in the result. The coordinates index the bitmap directly, so `area` must lie within
    // the screen.
    platform::Screen& screen = platform::Screen::Default();
    BBitmap composite(screen.Frame(), B_RGB32);
    EXPECT_EQ(screen.Composite(platform::BitmapAccess::SurfaceOf(composite)), B_OK);
    std::vector<rgb_color> pixels;
    const uint8* bits = static_cast<const uint8*>(composite.Bits());
    for (int32 y = static_cast<int32>(area.top); y <= static_cast<int32>(area.bottom); y++) {
        for (int32 x = static_cast<int32>(area.left); x <= static_cast<int32>(area.right); x++) {
            const uint8* p = bits + y * composite.BytesPerRow() + x * 4;
            // B_RGB32 stores blue, green, red, alpha, so the first three bytes are swapped for
            // make_color.
            pixels.push_back(make_color(p[2], p[1], p[0], p[3]));
        }
    }
    return pixels;
}

} // namespace

rgb_color TrayHost::PixelAt(int32 x, int32 y)
{
    window->Lock();
    const BPoint where = replicant->ConvertToScreen(BPoint(x, y));
    window->Unlock();
    // Both corners are the same point, and as edges are inclusive this reads exactly one pixel.
    return ScreenPixels(BRect(where, where))[0];
}

std::vector<std::string> TrayHost::Picture(rgb_color ink, rgb_color paper)
{
    window->Lock();
    const BRect area = replicant->ConvertToScreen(replicant->Bounds());
    window->Unlock();
    const std::vector<rgb_color> pixels = ScreenPixels(area);
    const int32 width = area.IntegerWidth() + 1;

    std::vector<std::string> rows;
    for (size_t i = 0; i < pixels.size(); i++) {
        // The pixels come as one flat list, so each multiple of the width opens a new row: with a
        // width of 64, index 64 is the first pixel of the second row.
        if (i % width == 0)
            rows.emplace_back();
        const rgb_color p = pixels[i];
        // Alpha is left out of both comparisons, and ink is tested first, so equal ink and paper
        // colours give '#'.
        const bool isInk = p.red == ink.red && p.green == ink.green && p.blue == ink.blue;
        const bool isPaper = p.red == paper.red && p.green == paper.green && p.blue == paper.blue;
        rows.back() += isInk ? '#' : isPaper ? '.' : '?';
    }
    return rows;
}
