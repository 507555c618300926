#include "TickScene.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <InterfaceDefs.h>
#include <Window.h>

#include "ReplicantTestAccess.h"
#include "TrayHost.h"
#include "storage/BootVolume.h"

namespace {

std::string MakeBootVolume()
{
    char pattern[] = "/tmp/lumitick-bench-boot-XXXXXX";
    if (mkdtemp(pattern) == NULL || platform::SetBootVolumeRoot(pattern) != B_OK) {
        fprintf(stderr, "bench: no boot volume\n");
        abort();
    }
    return pattern;
}

// A date shown for good: the countdown never runs out.
constexpr int32 kFullCountdown = 50;

} // namespace

TickScene::TickScene(Place place, Layout layout_)
    : root(MakeBootVolume()), pin("UTC", "2009-03-05 21:47:08"), replicant(NULL), layout(layout_),
      keep('Keep')
{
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
    if (host)
        host.reset();
    else
        delete replicant;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void TickScene::Tick()
{
    BWindow* window = host ? host->Window() : NULL;
    if (window != NULL)
        window->Lock();
    if (layout == Layout::kDate)
        ReplicantTestAccess(*replicant).DateCountdown() = kFullCountdown;
    replicant->MessageReceived(&keep);
    if (window != NULL)
        window->Unlock();
}

void TickScene::DeliveredTick()
{
    if (layout == Layout::kDate) {
        host->Window()->Lock();
        ReplicantTestAccess(*replicant).DateCountdown() = kFullCountdown;
        host->Window()->Unlock();
    }
    host->Ticks(1);
}

void TickScene::RoundTrip()
{
    host->Sync();
}
