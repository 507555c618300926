/*
 * Keeps the process's one application in be_app and runs its message loop on the thread that calls
 * Run. Run posts B_READY_TO_RUN to the application before entering the loop, and DispatchMessage
 * turns it into the ReadyToRun call. Quit sets a flag in the shared LooperCore and wakes the loop;
 * called from another thread, it also waits until Run has marked the loop as ended.
 */
#include <Application.h>

#include <mutex>
#include <strings.h>

#include <Message.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessageData.h"

BApplication* be_app = NULL;
BMessenger be_app_messenger;

namespace {

std::mutex sApplicationLock;

bool IsApplicationSignature(const char* signature)
{
    // The first 12 characters are compared without regard to case, and something must follow them:
    // "application/" alone is refused.
    return signature != NULL && strncasecmp(signature, "application/", 12) == 0 &&
           signature[12] != '\0';
}

} // namespace

BApplication::BApplication(const char* signature)
    : BLooper(signature), fInitStatus(B_OK), fRunning(false)
{
    Init(signature);
}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper(signature), fInitStatus(B_OK), fRunning(false)
{
    Init(signature);
    if (error != NULL)
        *error = fInitStatus;
}

void BApplication::Init(const char* signature)
{
    // Run still writes to the object after Loop returns, so the end of the loop must not delete
    // it.
    fCore->deleteWhenLoopEnds = false;
    fSignature.SetTo(signature);
    std::lock_guard<std::mutex> lock(sApplicationLock);
    if (be_app != NULL) {
        fInitStatus = B_NOT_ALLOWED;
        return;
    }
    if (!IsApplicationSignature(signature))
        fInitStatus = B_BAD_VALUE;
    // An application with a bad signature is still registered here, but Run refuses it with
    // B_NO_INIT.
    be_app = this;
    be_app_messenger = BMessenger(NULL, this);
}

BApplication::~BApplication()
{
    std::lock_guard<std::mutex> lock(sApplicationLock);
    // A second application, refused by Init, must not clear the first one's entry when it goes.
    if (be_app == this) {
        be_app = NULL;
        be_app_messenger = BMessenger();
    }
}

thread_id BApplication::Run()
{
    if (fInitStatus != B_OK)
        return B_NO_INIT;
    std::shared_ptr<platform::LooperCore> core = fCore;
    thread_id self = find_thread(NULL);
    {
        std::lock_guard<std::mutex> state(core->stateLock);
        if (core->loopRunning)
            return B_ALREADY_RUNNING;
        core->thread = self;
        core->loopRunning = true;
        core->quitting = false;
    }
    fRunning = true;
    BMessage* ready = new BMessage(B_READY_TO_RUN);
    platform::MessageAccess::Delivery(*ready).targetToken = platform::HandlerAccess::Token(this);
    core->Post(ready, true);
    // Clearing the flag keeps a later Run from releasing this lock a second time.
    if (core->initialLockHeld && core->lock.IsLocked()) {
        core->initialLockHeld = false;
        core->lock.Unlock();
    }

    Loop();

    {
        std::lock_guard<std::mutex> state(core->stateLock);
        core->loopRunning = false;
        core->thread = -1;
    }
    fRunning = false;
    core->loopEnded.notify_all();
    return self;
}

void BApplication::Quit()
{
    std::shared_ptr<platform::LooperCore> core = fCore;
    {
        std::lock_guard<std::mutex> state(core->stateLock);
        if (!core->loopRunning)
            return;
        core->quitting = true;
        // The loop's own thread cannot wait for its loop to end, so it only leaves the flag and
        // returns.
        if (core->thread == find_thread(NULL)) {
            core->wake.Notify();
            return;
        }
    }
    core->wake.Notify();
    // Let the loop finish the message it may be dispatching, then take the lock back as it was.
    int32 held = 0;
    // The lock nests, so each level is released and counted: a caller holding it twice gets it
    // back twice.
    while (core->lock.IsLocked()) {
        core->lock.Unlock();
        held++;
    }
    {
        std::unique_lock<std::mutex> state(core->stateLock);
        core->loopEnded.wait(state, [&] { return !core->loopRunning; });
    }
    while (held-- > 0)
        core->lock.Lock();
}

bool BApplication::QuitRequested()
{
    return true;
}

void BApplication::ReadyToRun() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message != NULL && message->what == B_READY_TO_RUN && handler == this) {
        ReadyToRun();
        return;
    }
    BLooper::DispatchMessage(message, handler);
}
