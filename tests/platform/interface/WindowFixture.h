// Windows for tests: made on demand, quit at the end, and a way to wait until a window has
// handled everything posted to it (a synchronous round trip, no sleeping).
#pragma once

#include <vector>

#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "interface/WindowState.h"

namespace platform::test {

// Returns once the window has dispatched every message queued before this call.
inline void Settle(BWindow* window)
{
    BMessage ping('ping');
    BMessage reply;
    ASSERT_EQ(BMessenger(window).SendMessage(&ping, &reply), B_OK);
}

inline rgb_color BackBufferPixel(BWindow* window, int32 x, int32 y)
{
    rgb_color colour{};
    if (!window->Lock())
        return colour;
    const Surface buffer = WindowAccess::BackBuffer(window);
    if (x >= 0 && y >= 0 && x < buffer.width && y < buffer.height) {
        const uint8* p = buffer.bits + y * buffer.bytesPerRow + x * 4;
        colour = rgb_color{p[2], p[1], p[0], p[3]};
    }
    window->Unlock();
    return colour;
}

class WindowFixture : public ::testing::Test {
protected:
    // A window (titled unless asked otherwise), still locked by this thread until its Show().
    BWindow* NewWindow(BRect frame, const char* title = "test", window_type type = B_TITLED_WINDOW,
                       uint32 flags = 0)
    {
        BWindow* window = new BWindow(frame, title, type, flags);
        fWindows.push_back(BMessenger(window));
        return window;
    }

    void TearDown() override
    {
        for (const BMessenger& messenger : fWindows) {
            BLooper* looper = nullptr;
            if (!messenger.LockTarget())
                continue;
            messenger.Target(&looper);
            looper->Quit();
        }
    }

private:
    std::vector<BMessenger> fWindows;
};

} // namespace platform::test
