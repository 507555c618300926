// A fresh boot volume and the clock pinned in UTC at one instant, for the clock's tests.
#pragma once

#include <memory>

#include "BootVolumeFixture.h"
#include "ClockPin.h"

class PinnedClockFixture : public BootVolumeFixture {
protected:
    void SetUp() override
    {
        BootVolumeFixture::SetUp();
        pin = std::make_unique<ClockPin>("UTC", PinnedTime());
    }
    void TearDown() override
    {
        pin.reset();
        BootVolumeFixture::TearDown();
    }

    // The instant the clock stands at when the test starts.
    virtual const char* PinnedTime() const { return "2009-03-05 21:47:08"; }

    std::unique_ptr<ClockPin> pin;
};
