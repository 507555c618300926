// What the Invoke() of a control, a list view and a menu item have in common: the message they
// send is a copy (of the one given, else of the invoker's own) stamped with "when", and a control
// or list without a target sends it to its window.
#pragma once

#include <Invoker.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

namespace platform {

// Makes `copy` the message to send; false when there is none.
inline bool StartInvocation(const BInvoker& invoker, BMessage* message, BMessage* copy)
{
    if (message == NULL)
        message = invoker.Message();
    if (message == NULL)
        return false;
    *copy = *message;
    copy->AddInt64("when", system_time());
    return true;
}

// To the invoker's target, or without one to the view's window.
inline status_t SendInvocation(BInvoker& invoker, BView* view, BMessage* copy)
{
    if (invoker.HasTarget())
        return invoker.BInvoker::Invoke(copy);
    BWindow* window = view->Window();
    if (window == NULL)
        return B_BAD_VALUE;
    return window->PostMessage(copy, window);
}

} // namespace platform
