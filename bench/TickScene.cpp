/*
 * Builds a throwaway boot volume, brings up one clock replicant on it and drives that replicant
 * tick by tick for measurement. The constructor fixes the order: volume, pinned clock, skin files
 * if wanted, then the replicant, and last the switch to the date. Ticks then either call the
 * replicant directly on the caller's thread or go through the tray host, which exists only in
 * attached scenes.
 */
#include "TickScene.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "ReplicantTestAccess.h"
#include "TrayHost.h"
#include "interface/BitmapAccess.h"
#include "storage/BootVolume.h"

namespace {

std::string MakeBootVolume()
{
    // mkdtemp replaces the X's in place, so this must be a writable array; the return copies it
    // into a string before it goes out of scope.
    char pattern[] = "/tmp/lumitick-bench-boot-XXXXXX";
    if (mkdtemp(pattern) == nullptr || platform::SetBootVolumeRoot(pattern) != B_OK) {
        fprintf(stderr, "bench: no boot volume\n");
        abort();
    }
    return pattern;
}

// A date shown for good: the countdown never runs out.
constexpr int32 kFullCountdown = 50;

// A complete skin as the clock finds it: twelve 10 by 16 PNG files, "0" to "9" and the two
// separators, each a figure-like ring of ink on the magenta key colour, which the clock turns
// transparent. Every picture differs, so that each slot draws its own pixels.
void WriteSkin(const std::string& root)
{
    static const char* const kFiles[12] = {"0", "1", "2", "3", "4",       "5",
                                           "6", "7", "8", "9", "TimeSep", "DateSep"};
    const std::string folder = root + "/home/config/settings/Lumitick_skins/bitmaps/";
    std::filesystem::create_directories(folder);
    for (int slot = 0; slot < 12; slot++) {
        BBitmap glyph(BRect(0, 0, 9, 15), B_RGB32);
        uint8* bits = static_cast<uint8*>(glyph.Bits());
        for (int32 y = 0; y < 16; y++) {
            for (int32 x = 0; x < 10; x++) {
                uint8* p = bits + y * glyph.BytesPerRow() + x * 4;
                // Slot 0 inks rows 0 to 1 and a crossbar at row 7; slot 11 inks rows 0 to 3 and a
                // crossbar at row 8.
                const bool ink =
                    x >= 2 && x <= 8 &&
                    (y <= 1 + slot % 3 || y >= 13 || x <= 3 || x >= 7 || y == 7 + slot % 2);
                // Shapes repeat every six slots, so blue tells them apart: 40 for slot 0, 130 for
                // slot 6, at most 205 for slot 11.
                p[0] = ink ? static_cast<uint8>(40 + 15 * slot) : 255; // blue, green, red, alpha
                p[1] = ink ? 220 : 0;
                p[2] = ink ? 60 : 255;
                p[3] = 255;
            }
        }
        if (platform::WritePng(glyph, (folder + kFiles[slot]).c_str()) != B_OK) {
            fprintf(stderr, "bench: cannot write the skin\n");
            abort();
        }
    }
}

} // namespace

TickScene::TickScene(Place place, Layout layout_, Figures figures_, Frames frames_)
    : root(MakeBootVolume()), pin("UTC", "2009-03-05 21:47:08"), replicant(nullptr),
      layout(layout_), figures(figures_), frames(frames_), keep('Keep')
{
    if (figures == Figures::kSkin)
        WriteSkin(root);
    if (place == Place::kAttached) {
        host = std::make_unique<TrayHost>();
        replicant = &host->Replicant();
    } else {
        replicant = RestoreReplicant();
    }
    if (layout == Layout::kDate) {
        if (host)
            host->Click(B_PRIMARY_MOUSE_BUTTON);
        else
            ReplicantTestAccess(*replicant).ShowDate();
    }
}

TickScene::~TickScene()
{
    // An attached replicant goes with its host; a detached one belongs to the scene. Either is
    // gone before its files are removed.
    if (host)
        host.reset();
    else
        delete replicant;
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

bool TickScene::Ready() const
{
    return ReplicantTestAccess(*replicant).Skinned() == (figures == Figures::kSkin);
}

void TickScene::Tick()
{
    BWindow* window = host ? host->Window() : nullptr;
    if (window != nullptr)
        window->Lock();
    if (layout == Layout::kDate)
        ReplicantTestAccess(*replicant).DateCountdown() = kFullCountdown;
    if (frames == Frames::kChanging)
        ReplicantTestAccess(*replicant).Options().bgColor.red ^= 1;
    // The same message serves every tick, so building one never counts towards a tick's cost.
    replicant->MessageReceived(&keep);
    if (window != nullptr)
        window->Unlock();
}

void TickScene::DeliveredTick()
{
    if (layout == Layout::kDate) {
        host->Window()->Lock();
        ReplicantTestAccess(*replicant).DateCountdown() = kFullCountdown;
        // Released before waiting, since the window's thread needs this lock to handle the tick.
        host->Window()->Unlock();
    }
    host->Ticks(1);
}

void TickScene::RoundTrip()
{
    host->Sync();
}
