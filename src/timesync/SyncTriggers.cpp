// The sync thread and the three triggers that start it: the boot trigger, "Update Time Now"
// ('LvUN') and the periodic runner's 'Utme'. A trigger only builds the request message and
// starts a thread; nothing in the window's thread waits for the network.
#include <iostream>

#include <Autolock.h>
#include <Message.h>
#include <OS.h>

#include "replicant/LumitickReplicant.h"
#include "timesync/Updater.h"

using std::cout;
using std::endl;

namespace {

constexpr bigtime_t kBootSyncDelay = 30000000; // microseconds
constexpr char kSyncThreadName[] = "VevizovOzedu";

// The request of one sync: the server text copied while the caller holds settingsLock.
BMessage* NewSyncRequest(const UTSettings& record, bool wait)
{
    BMessage* request = new BMessage('uptm');
    // Bounded by the field, should an edit have left it without its NUL.
    request->AddString("server", BString(record.serverName, sizeof(record.serverName) - 1));
    request->AddBool("wait", wait);
    return request;
}

// The thread entry has the platform's signature; it hands the message on, typed.
int32 SyncThreadEntry(void* data)
{
    return LumitickReplicant::thread_func(static_cast<BMessage*>(data));
}

// Starts the sync thread, which owns `request` from then on. If no thread can be made, the
// message goes here and nothing else happens.
void LaunchSync(BMessage* request)
{
    const thread_id thread =
        spawn_thread(SyncThreadEntry, kSyncThreadName, B_NORMAL_PRIORITY, request);
    if (thread >= 0)
        resume_thread(thread);
    else
        delete request;
}

} // namespace

int32 LumitickReplicant::thread_func(BMessage* message)
{
    bool wait = false;
    if (message != NULL && message->FindBool("wait", &wait) == B_OK && wait)
        snooze(kBootSyncDelay);

    const char* server = NULL;
    if (message == NULL || message->FindString("server", &server) != B_OK) {
        cout << "error in transmitting server string" << endl;
    } else {
        Updater* updater = new Updater;
        if (updater->InitCheck())
            updater->DoUpdate(server);
        else
            cout << "Network unreachable or system meltdown immenent! :P" << endl;
        delete updater;
    }
    // After the updater: `server` points into the message.
    delete message;
    return 0;
}

void LumitickReplicant::StartBootSync()
{
    BMessage* request;
    {
        BAutolock lock(utSettings->settingsLock);
        request = NewSyncRequest(utSettings->record, true);
    }
    LaunchSync(request);
}

void LumitickReplicant::UpdateTimeNow()
{
    // The menu item is enabled only while the updater is, so `enabled` is not checked here.
    BMessage* request;
    {
        BAutolock lock(utSettings->settingsLock);
        request = NewSyncRequest(utSettings->record, false);
    }
    LaunchSync(request);
}

void LumitickReplicant::UpdateTimePeriodically()
{
    // Re-read at every notification: switching the updater off or an interval below 1 stops the
    // syncs at once, though the runner lives on.
    BMessage* request;
    {
        BAutolock lock(utSettings->settingsLock);
        const UTSettings& record = utSettings->record;
        if (record.intervalMinutes < 1)
            return;
        if (!record.enabled)
            return;
        request = NewSyncRequest(record, false);
    }
    LaunchSync(request);
}
