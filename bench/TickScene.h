// One clock replicant ready to tick, for the benchmarks: on a pinned clock and a fresh boot
// volume, either attached to a headless tray window or on its own, showing the time or the date,
// with the polygon figures or with a complete skin of image files in the boot volume.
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
    enum class Figures { kPolygons, kSkin };
    // Settled: every tick shows what the last one showed, as within one second of the clock.
    // Changing: the background colour moves by one step every tick, so that every tick composes
    // its frame anew, as when a second turns over.
    enum class Frames { kSettled, kChanging };

    TickScene(Place place, Layout layout, Figures figures = Figures::kPolygons,
              Frames frames = Frames::kSettled);
    // False when the replicant did not come up in the chosen figures (a skin that did not load).
    bool Ready() const;
    ~TickScene();

    // One 'Keep' handled by the replicant, as the window's thread does it (under the window's
    // lock when attached). The layout stays as chosen.
    void Tick();
    // One tick the whole way: the runner's period passes, the tick is posted into the window's
    // queue and the window's thread handles it. Attached only.
    void DeliveredTick();
    // A message to the window and its reply, no tick: the waiting part of DeliveredTick().
    void RoundTrip();

private:
    std::string root;
    ClockPin pin;
    std::unique_ptr<TrayHost> host;
    LumitickReplicant* replicant;
    Layout layout;
    Figures figures;
    Frames frames;
    BMessage keep;
};

// Heap allocations through operator new since the program started (all threads).
unsigned long long AllocationCount();
