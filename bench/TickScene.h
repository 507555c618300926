// One clock replicant ready to tick, for the benchmarks: on a pinned clock and a fresh boot
// volume, either attached to a headless tray window or on its own, showing the time or the date.
#pragma once

#include <memory>
#include <string>

#include <Message.h>

#include "ClockPin.h"

class LumitickReplicant;
class TrayHost;

class TickScene {
public:
    enum class Place { kDetached, kAttached };
    enum class Layout { kTime, kDate };

    TickScene(Place place, Layout layout);
    ~TickScene();

    // One 'Keep' handled by the replicant, as the window's thread does it (under the window's
    // lock when attached). The layout stays as chosen.
    void Tick();
    // One tick the whole way: the runner's period passes, the dispatcher posts the tick and the
    // window's thread handles it. Attached only.
    void DeliveredTick();
    // A message to the window and its reply, no tick: the waiting part of DeliveredTick().
    void RoundTrip();

private:
    std::string root;
    ClockPin pin;
    std::unique_ptr<TrayHost> host;
    LumitickReplicant* replicant;
    Layout layout;
    BMessage keep;
};

// Heap allocations through operator new since the program started (all threads).
unsigned long long AllocationCount();
