/*
 * Carries out BDeskbar calls by one of two routes, chosen anew on each call. When the tray
 * registry of this process is running, the call goes straight to it. Otherwise the arguments are
 * packed into a BMessage, Ask sends it over the control socket, and the answer is read from the
 * reply's "status" and "result". Both routes must keep the same meaning for callers, so a change
 * to one usually needs its match in the other.
 */
#include <Deskbar.h>

#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include "deskbar/TrayRegistry.h"
#include "deskbar/control/ControlChannel.h"

using platform::TrayRegistry;

namespace {

// Outside the desktop's process, requests go over its control socket. B_ERROR when no desktop
// answers.
status_t Ask(BMessage& request, BMessage* reply)
{
    const status_t status = platform::SendControlRequest(request, reply);
    // Any transport failure, a timeout included, becomes B_ERROR; a status the desktop itself sent
    // passes through unchanged.
    return status != B_OK ? B_ERROR : platform::ReplyStatus(*reply);
}

bool InProcess()
{
    return TrayRegistry::Default().IsRunning();
}

// False also covers a failed request or a reply without "result", so callers cannot tell a missing
// item from a missing desktop.
bool AskHas(BMessage& request)
{
    BMessage reply;
    bool result = false;
    return Ask(request, &reply) == B_OK && reply.FindBool("result", &result) == B_OK && result;
}

} // namespace

BDeskbar::BDeskbar() = default;
BDeskbar::~BDeskbar() = default;

bool BDeskbar::IsRunning() const
{
    if (InProcess())
        return true;
    BMessage request(platform::kCountItems);
    BMessage reply;
    // The count itself is ignored: a desktop with an empty tray is still running.
    return Ask(request, &reply) == B_OK;
}

bool BDeskbar::HasItem(const char* name) const
{
    if (InProcess())
        return TrayRegistry::Default().Has(name);
    if (name == NULL)
        return false;
    BMessage request(platform::kHasItem);
    request.AddString("name", name);
    return AskHas(request);
}

bool BDeskbar::HasItem(int32 id) const
{
    if (InProcess())
        return TrayRegistry::Default().Has(id);
    BMessage request(platform::kHasItem);
    request.AddInt32("id", id);
    return AskHas(request);
}

uint32 BDeskbar::CountItems() const
{
    if (InProcess())
        return static_cast<uint32>(TrayRegistry::Default().Count());
    BMessage request(platform::kCountItems);
    BMessage reply;
    int32 count = 0;
    // A negative count must not reach the cast, where -1 would become 4294967295.
    if (Ask(request, &reply) != B_OK || reply.FindInt32("result", &count) != B_OK || count < 0)
        return 0;
    return static_cast<uint32>(count);
}

status_t BDeskbar::AddItem(entry_ref* addOn, int32* id)
{
    if (addOn == NULL)
        return B_BAD_VALUE;
    if (InProcess())
        return TrayRegistry::Default().Add(*addOn, id);
    // An empty reference goes too: the desktop refuses it, and no desktop means B_ERROR.
    BPath path(addOn);
    BMessage request(platform::kAddItem);
    if (path.Path() != NULL)
        request.AddString("path", path.Path());
    BMessage reply;
    const status_t status = Ask(request, &reply);
    int32 newId = 0;
    // The caller's id is written only when the add succeeded and the reply carries a number;
    // otherwise it keeps its old value.
    if (status == B_OK && id != NULL && reply.FindInt32("result", &newId) == B_OK)
        *id = newId;
    return status;
}

status_t BDeskbar::RemoveItem(const char* name)
{
    if (InProcess())
        return TrayRegistry::Default().Remove(name);
    if (name == NULL)
        return B_BAD_VALUE;
    BMessage request(platform::kRemoveItem);
    request.AddString("name", name);
    BMessage reply;
    return Ask(request, &reply);
}

status_t BDeskbar::RemoveItem(int32 id)
{
    if (InProcess())
        return TrayRegistry::Default().Remove(id);
    BMessage request(platform::kRemoveItem);
    request.AddInt32("id", id);
    BMessage reply;
    return Ask(request, &reply);
}
