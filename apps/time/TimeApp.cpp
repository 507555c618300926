// The Time preferences' entry: the desktop's roster calls it when "application/x-vnd.Be-TIME"
// is launched (the clock's "Change Time..."). One window at a time: launched again, it brings
// the open one to the front.
#include <mutex>

#include <Message.h>
#include <Messenger.h>

#include "TimeWindow.h"

namespace {

std::mutex sWindowLock;
BMessenger sWindow; // the open window, invalid once it has quit

} // namespace

extern "C" status_t launch_desktop_app(const BMessage*)
{
    std::lock_guard<std::mutex> lock(sWindowLock);
    if (sWindow.IsValid() && sWindow.SendMessage(kTimeActivate) == B_OK)
        return B_OK;
    auto* window = new TimeWindow(BPoint(200, 120));
    sWindow = BMessenger(window);
    window->Show();
    return B_OK;
}
