// Fills a running desktop's tray with clocks, for the benchmark of many clocks in one tray: the
// desktop runs it (--start) with LUMITICK_BOOT naming its boot volume, once the image is
// installed and its first clock added. It adds clocks until the tray holds
// $LUMITICK_TRAY_CLOCKS of them (default 16).
#include <cstdio>
#include <cstdlib>

#include <Deskbar.h>
#include <Entry.h>
#include <Roster.h>

namespace {

constexpr char kClockSignature[] = "application/x-vnd.orvel-Lumitick";

} // namespace

int main()
{
    const char* wanted = getenv("LUMITICK_TRAY_CLOCKS");
    const int wantedClocks = wanted != nullptr ? atoi(wanted) : 16;
    const uint32 clocks = wantedClocks > 0 ? static_cast<uint32>(wantedClocks) : 0;
    entry_ref image;
    if (be_roster->FindApp(kClockSignature, &image) != B_OK) {
        fprintf(stderr, "fill_tray: the clock's image is not installed\n");
        return 1;
    }
    BDeskbar deskbar;
    while (deskbar.CountItems() < clocks) {
        if (deskbar.AddItem(&image, nullptr) != B_OK) {
            fprintf(stderr, "fill_tray: the Deskbar refused another clock\n");
            return 1;
        }
    }
    return 0;
}
