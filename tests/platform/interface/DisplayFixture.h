// Tests that drive windows through the display server: input injected at screen points, a
// recorder that receives the messages controls and menus send, screen pixels and snapshots.
// Every window still on screen at the end is quit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "interface/Accessibility.h"
#include "interface/BitmapAccess.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform::test {

// A looper that keeps a copy of every message it receives.
class Recorder : public BLooper {
public:
    Recorder() : BLooper("recorder") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'sync')
            return;
        std::lock_guard<std::mutex> lock(fLock);
        fMessages.push_back(*message);
    }

    // Everything sent to it so far, once it has handled it.
    std::vector<BMessage> Messages()
    {
        BMessage ping('sync');
        BMessage reply;
        BMessenger(this).SendMessage(&ping, &reply);
        std::lock_guard<std::mutex> lock(fLock);
        return fMessages;
    }
    std::vector<uint32> Codes()
    {
        std::vector<uint32> codes;
        for (const BMessage& m : Messages())
            codes.push_back(m.what);
        return codes;
    }

private:
    std::mutex fLock;
    std::vector<BMessage> fMessages;
};

class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = new Recorder();
        recorder->Run();
    }

    void TearDown() override
    {
        if (display.MouseButtons() != 0)
            display.InjectMouse(display.MousePosition(), 0);
        for (const BMessenger& window : Screen::Default().Messengers()) {
            BLooper* looper = nullptr;
            if (window.LockTarget()) {
                window.Target(&looper);
                looper->Quit();
            }
        }
        display.Settle();
        recorder->Lock();
        recorder->Quit();
        // LUMITICK_KEEP_SNAPSHOTS keeps them for a look.
        if (!fDirectory.empty() && std::getenv("LUMITICK_KEEP_SNAPSHOTS") == nullptr)
            std::filesystem::remove_all(fDirectory);
    }

    // A shown window with `child` (may be nullptr) added to it, drawn by the time this returns.
    BWindow* ShowWindow(BRect frame, BView* child, const char* title = "test",
                        window_type type = B_TITLED_WINDOW, uint32 flags = 0)
    {
        BWindow* window = new BWindow(frame, title, type, flags);
        if (child != nullptr)
            window->AddChild(child);
        window->Show();
        display.Settle();
        return window;
    }

    std::string PathOf(const char* name)
    {
        if (fDirectory.empty()) {
            char pattern[] = "/tmp/display-test-XXXXXX";
            if (mkdtemp(pattern) != nullptr)
                fDirectory = pattern;
        }
        return (std::filesystem::path(fDirectory) / name).string();
    }

    // A screen pixel as composited now.
    rgb_color ScreenPixel(int32 x, int32 y)
    {
        display.Settle();
        BBitmap composite(Screen::Default().Frame(), B_RGB32);
        Screen::Default().Composite(BitmapAccess::SurfaceOf(composite));
        const uint8* p =
            static_cast<const uint8*>(composite.Bits()) + y * composite.BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], 255};
    }

    // Every screen pixel of `area` that is exactly `colour`.
    int32 CountPixels(BRect area, rgb_color colour)
    {
        return CountPixels(area, [colour](rgb_color c) {
            return c.red == colour.red && c.green == colour.green && c.blue == colour.blue;
        });
    }
    // Every screen pixel of `area` for which `test` holds.
    int32 CountPixels(BRect area, const std::function<bool(rgb_color)>& test)
    {
        display.Settle();
        BBitmap composite(Screen::Default().Frame(), B_RGB32);
        Screen::Default().Composite(BitmapAccess::SurfaceOf(composite));
        int32 count = 0;
        for (int32 y = static_cast<int32>(area.top); y <= static_cast<int32>(area.bottom); y++) {
            for (int32 x = static_cast<int32>(area.left); x <= static_cast<int32>(area.right);
                 x++) {
                const uint8* p = static_cast<const uint8*>(composite.Bits()) +
                                 y * composite.BytesPerRow() + x * 4;
                if (test(rgb_color{p[2], p[1], p[0], 255}))
                    count++;
            }
        }
        return count;
    }

    // The accessibility entry labelled so (the test fails when there is none).
    AccessibleEntry Find(const char* label, const char* role = nullptr)
    {
        AccessibleEntry entry;
        EXPECT_TRUE(FindAccessible(label, &entry, role)) << label << " not in\n"
                                                         << DescribeAccessibilityTree();
        return entry;
    }

    static BPoint Centre(BRect r) { return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // Clicks the middle of the entry labelled so.
    void ClickOn(const char* label, const char* role = nullptr)
    {
        display.Click(Centre(Find(label, role).frame));
    }

    Display& display = Display::Default();
    Recorder* recorder = nullptr;

private:
    std::string fDirectory;
};

} // namespace platform::test
