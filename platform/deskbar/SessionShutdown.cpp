#include "deskbar/SessionShutdown.h"

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Window.h>

#include "app/HandlerRegistry.h"
#include "app/LooperCore.h"
#include "app/MessengerAccess.h"
#include "kernel/Threads.h"
#include "server/Screen.h"

namespace platform {

namespace {

bigtime_t SteadyNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The window's title, or a stand-in when it cannot be locked within the wait.
std::string TitleOf(const BMessenger& window, bigtime_t wait)
{
    std::string title = "a window";
    if (window.LockTargetWithTimeout(wait) != B_OK)
        return title;
    BLooper* looper = NULL;
    window.Target(&looper);
    if (auto* shown = dynamic_cast<BWindow*>(looper)) {
        if (shown->Title() != NULL)
            title = shown->Title();
    }
    looper->Unlock();
    return title;
}

// The thread of the looper a messenger names, or -1 once it is gone.
thread_id LoopThreadOf(const BMessenger& target)
{
    std::shared_ptr<LooperCore> core =
        HandlerRegistry::CoreOf(MessengerAccess::LooperToken(target));
    if (core == NULL)
        return -1;
    std::lock_guard<std::mutex> state(core->stateLock);
    return core->dead ? -1 : core->thread;
}

// Asks one looper to quit and waits for its thread to end, until `deadline`. False when it
// refused or is still there.
bool AskToQuit(const BMessenger& target, bigtime_t deadline)
{
    const thread_id thread = LoopThreadOf(target);
    if (thread < 0)
        return true;
    BMessage request(B_QUIT_REQUESTED);
    BMessage reply;
    const bigtime_t left = std::max<bigtime_t>(deadline - SteadyNow(), 0);
    const status_t sent = target.SendMessage(&request, &reply, left, left);
    if (sent == B_BAD_PORT_ID)
        return true; // gone before it was asked
    if (sent != B_OK)
        return false;
    bool agreed = true; // a looper that ends without answering has agreed
    if (reply.what == B_REPLY && reply.FindBool("result", &agreed) == B_OK && !agreed)
        return false;
    // It quits after what the focus change posted (a text field's commit) and is deleted in its
    // own thread: what it sends while it goes (a record to save) is queued when the thread ends.
    const status_t ended = WaitForThreadEnd(thread, std::max<bigtime_t>(deadline - SteadyNow(), 0));
    return ended == B_OK || ended == B_BAD_THREAD_ID;
}

} // namespace

ShutdownOutcome CloseSessionWindows(const BMessenger& spared, bigtime_t bound)
{
    const bigtime_t deadline = SteadyNow() + bound;
    ShutdownOutcome outcome;
    std::vector<BMessenger> windows = Screen::Default().Messengers();
    std::reverse(windows.begin(), windows.end()); // the front first
    // Each is asked from a thread of its own, so that one that hangs holds up no other.
    std::vector<std::future<std::string>> asked; // the title of one still open, else ""
    for (const BMessenger& window : windows) {
        if (window == spared || !window.IsValid())
            continue;
        asked.push_back(std::async(std::launch::async, [window, deadline] {
            const std::string title =
                TitleOf(window, std::max<bigtime_t>(deadline - SteadyNow(), 0));
            return AskToQuit(window, deadline) ? std::string() : title;
        }));
    }
    for (std::future<std::string>& answer : asked) {
        std::string title = answer.get();
        if (!title.empty())
            outcome.stillOpen.push_back(std::move(title));
    }
    if (be_app != NULL && be_app_messenger.IsValid()) {
        BMessage request(B_QUIT_REQUESTED);
        BMessage reply;
        const bigtime_t left = std::max<bigtime_t>(deadline - SteadyNow(), 0);
        be_app_messenger.SendMessage(&request, &reply, left, left);
    }
    return outcome;
}

} // namespace platform
