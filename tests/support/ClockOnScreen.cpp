/*
 * Drives the clock with injected clicks and keys and reads the outcome back from the accessibility
 * tree or the settings file. SetUp pins the time, and Start has to run before ClickClock or
 * Choose, which go through the host it creates. ClickClock, Choose and CloseMenu settle the
 * display before they return, so a lookup that follows sees their effect; ClickOn leaves that to
 * its caller. A failed lookup is recorded without ending the test.
 */
#include "ClockOnScreen.h"

#include <cstring>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Looper.h>
#include <Messenger.h>
#include <View.h>

#include "server/Screen.h"
#include "server/ScreenSnapshot.h"

void ClockOnScreen::SetUp()
{
    BootVolumeFixture::SetUp();
    pin = std::make_unique<ClockPin>("UTC", "2009-03-05 21:47:08");
}

void ClockOnScreen::TearDown()
{
    // A test that stopped in mid-click leaves a button down; button state 0 at the same position
    // releases it without moving the pointer.
    if (display.MouseButtons() != 0)
        display.InjectMouse(display.MousePosition(), 0);
    if (MenuOpen())
        CloseMenu();
    host.reset();
    for (const BMessenger& window : platform::Screen::Default().Messengers()) {
        BLooper* looper = nullptr;
        // Quit() needs the looper locked and gives the lock up itself, so no Unlock() follows. A
        // window that is already gone fails LockTarget() and is passed over.
        if (window.LockTarget()) {
            window.Target(&looper);
            looper->Quit();
        }
    }
    display.Settle();
    pin.reset();
    BootVolumeFixture::TearDown();
}

void ClockOnScreen::Start()
{
    host = std::make_unique<TrayHost>();
    display.Settle();
}

BPoint ClockOnScreen::ClickClock(uint32 buttons, BPoint local)
{
    const BPoint where = host->ScreenPoint(local);
    display.Click(where, buttons);
    display.Settle();
    return where;
}

void ClockOnScreen::Choose(const char* label)
{
    ClickClock(B_SECONDARY_MOUSE_BUTTON);
    ClickOn(label, "menu item");
    display.Settle();
    host->Sync();
}

bool ClockOnScreen::MenuOpen()
{
    return platform::FindAccessible("LVPopUp", nullptr, "menu");
}

void ClockOnScreen::CloseMenu()
{
    display.InjectKey("\x1b");
    display.Settle();
}

platform::AccessibleEntry ClockOnScreen::Find(const char* label, const char* role,
                                              const char* window)
{
    // The first match in tree order wins, and a null role or window matches anything. Without a
    // match the caller goes on with a default entry.
    for (const platform::AccessibleEntry& entry : platform::AccessibilityTree()) {
        if (entry.label == label && (role == nullptr || entry.role == role) &&
            (window == nullptr || entry.window == window))
            return entry;
    }
    ADD_FAILURE() << label << " not in\n" << platform::DescribeAccessibilityTree();
    return platform::AccessibleEntry();
}

void ClockOnScreen::ClickOn(const char* label, const char* role, const char* window)
{
    display.Click(Centre(Find(label, role, window).frame));
}

BPoint ClockOnScreen::Centre(BRect r)
{
    return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

BMessage ClockOnScreen::StoredSettings()
{
    const std::string bytes = ReadHostFile(SettingsPath("Lumitick"));
    BMessage stored;
    EXPECT_EQ(stored.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK)
        << "no settings file";
    return stored;
}

bool ClockOnScreen::StoredFlag(const char* key)
{
    bool value = false;
    EXPECT_EQ(StoredSettings().FindBool(key, &value), B_OK) << key;
    return value;
}

rgb_color ClockOnScreen::StoredColour(const char* key)
{
    // Held in a local because FindData returns a pointer into the message's own memory.
    const BMessage stored = StoredSettings();
    const void* data = nullptr;
    ssize_t size = 0;
    rgb_color colour = {};
    EXPECT_EQ(stored.FindData(key, B_RGB_COLOR_TYPE, &data, &size), B_OK) << key;
    // The bytes are red, green, blue, alpha; any other size leaves the colour all zero.
    if (data != nullptr && size == 4) {
        const uint8* bytes = static_cast<const uint8*>(data);
        colour.set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    return colour;
}

status_t ClockOnScreen::SnapshotArea(BRect area, int32 scale, const char* hostPath)
{
    display.Settle();
    return platform::WriteScreenArea(area, scale, hostPath);
}
