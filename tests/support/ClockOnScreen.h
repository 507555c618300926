// A clock in a headless Deskbar on the display server, driven by injected input: its popup menu
// opened by a click, items chosen by clicking them, windows found through the accessibility
// tree. Every window the clock opened is quit at the end.
#pragma once

#include <memory>
#include <string>

#include <GraphicsDefs.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>

#include "BootVolumeFixture.h"
#include "ClockPin.h"
#include "TrayHost.h"
#include "interface/Accessibility.h"
#include "server/Display.h"

class ClockOnScreen : public BootVolumeFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the clock from whatever settings files the test wrote.
    void Start();

    // Clicks the replicant with `buttons` and returns the click's screen point.
    BPoint ClickClock(uint32 buttons, BPoint local = BPoint(5, 5));
    // Opens the menu with a secondary click, clicks the item and waits for the command's effect.
    void Choose(const char* label);
    bool MenuOpen();
    void CloseMenu();
    // The accessibility entry labelled so, in the window titled so when given.
    platform::AccessibleEntry Find(const char* label, const char* role = nullptr,
                                   const char* window = nullptr);
    void ClickOn(const char* label, const char* role = nullptr, const char* window = nullptr);
    static BPoint Centre(BRect r);

    // Writes `area` of the screen (screen coordinates, cut to the screen) as a PNG, each pixel
    // `scale` times as large.
    status_t SnapshotArea(BRect area, int32 scale, const char* hostPath);

    // The display settings file as the clock last wrote it.
    BMessage StoredSettings();
    bool StoredFlag(const char* key);
    rgb_color StoredColour(const char* key);

    platform::Display& display = platform::Display::Default();
    std::unique_ptr<ClockPin> pin;
    std::unique_ptr<TrayHost> host;
};
