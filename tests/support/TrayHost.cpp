#include "TrayHost.h"

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Archivable.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "app/RunnerDispatcher.h"
#include "deskbar/TrayView.h"
#include "kernel/PlatformClock.h"
#include "replicant/LumitickReplicant.h"

extern "C" BView* instantiate_deskbar_item();

LumitickReplicant* RestoreReplicant()
{
    BView* bare = instantiate_deskbar_item();
    BMessage archive;
    EXPECT_EQ(bare->Archive(&archive), B_OK);
    delete bare;
    BArchivable* object = LumitickReplicant::Instantiate(&archive);
    return dynamic_cast<LumitickReplicant*>(object);
}

TrayHost::TrayHost() : TrayHost(RestoreReplicant())
{
}

TrayHost::TrayHost(LumitickReplicant* restored) : replicant(restored)
{
    window = new BWindow(BRect(600, 0, 799, platform::TrayView::kHeight), "Deskbar",
                         B_NO_BORDER_WINDOW, B_NOT_MOVABLE | B_AVOID_FOCUS);
    tray = new platform::TrayView(BPoint(0, 0));
    window->AddChild(tray);
    window->Show();
    Attach();
}

void TrayHost::Attach()
{
    window->Lock();
    tray->AddItem(replicant);
    window->Unlock();
    Sync();
}

TrayHost::~TrayHost()
{
    window->Lock();
    window->Quit();
}

void TrayHost::Sync()
{
    BMessage ping('ping');
    BMessage reply;
    BMessenger(window).SendMessage(&ping, &reply);
}

void TrayHost::Ticks(int count)
{
    for (int i = 0; i < count; i++) {
        platform::AdvanceTime(platform::kRunnerGranularity);
        platform::RunnerDispatcher::Flush();
        Sync();
    }
}

void TrayHost::Click(uint32 buttons)
{
    window->Lock();
    const BPoint where = replicant->ConvertToScreen(BPoint(2, 2)) - window->Frame().LeftTop();
    window->Unlock();

    BMessage down(B_MOUSE_DOWN);
    down.AddPoint("where", where);
    down.AddInt32("buttons", static_cast<int32>(buttons));
    down.AddInt32("clicks", 1);
    window->PostMessage(&down);
    BMessage up(B_MOUSE_UP);
    up.AddPoint("where", where);
    up.AddInt32("buttons", 0);
    window->PostMessage(&up);
    Sync();
}

int32 TrayHost::Width()
{
    window->Lock();
    const int32 width = replicant->Bounds().IntegerWidth() + 1;
    window->Unlock();
    return width;
}

int32 TrayHost::TrayWidth()
{
    window->Lock();
    const int32 width = tray->Bounds().IntegerWidth() + 1;
    window->Unlock();
    return width;
}

void TrayHost::RemoveReplicant()
{
    window->Lock();
    replicant->RemoveSelf();
    delete replicant;
    replicant = NULL;
    tray->Relayout();
    window->Unlock();
}
