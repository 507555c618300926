/*
 * Carries out one decoded control request and fills its reply. HandleControlRequest picks a
 * handler by the request's code: item requests go to the shared TrayRegistry, while snapshots,
 * clicks, typing, keys and the tree go to the shared Display and Screen. A handler checks its
 * fields, acts, and ends in Fail or Succeed, adding its results after Succeed. FindArea turns a
 * window title or view name into a screen rectangle for both snapshots and clicks.
 */
#include "deskbar/control/ControlRequests.h"

#include <cstring>
#include <string>
#include <vector>

#include <Entry.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "deskbar/DeskbarHost.h"
#include "deskbar/TrayRegistry.h"
#include "deskbar/control/ControlChannel.h"
#include "interface/Accessibility.h"
#include "interface/WindowState.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "server/ScreenSnapshot.h"

namespace platform {

namespace {

// Each character typed is a key press the desktop waits on, and other clients wait meanwhile.
constexpr size_t kMaxTypedText = 4096;

void Fail(BMessage* reply, status_t status, const std::string& text)
{
    // Emptying first means a failure carries just "status" and "error", whatever was added to the
    // reply before.
    reply->MakeEmpty();
    reply->what = kReplyError;
    reply->AddInt32("status", status);
    reply->AddString("error", text.c_str());
}

void Succeed(BMessage* reply)
{
    // Nothing is cleared here, so call it once per reply and add the results afterwards; a later
    // Fail would wipe them.
    reply->what = kReplyOK;
    reply->AddInt32("status", B_OK);
}

BPoint Middle(BRect area)
{
    // Halves are kept: an area from (10, 20) to (29, 39) gives (19.5, 29.5).
    return BPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
}

// The screen frame of the window titled request's "window" or of the view named its "view";
// `area` is left as it is when the request names neither.
bool FindArea(const BMessage& request, BRect* area)
{
    const char* title = NULL;
    const char* viewName = NULL;
    // The title wins when both fields are present; "view" is then not even read, so it does not
    // narrow the search to that window.
    const bool byTitle = request.FindString("window", &title) == B_OK;
    if (!byTitle && request.FindString("view", &viewName) != B_OK)
        return true;
    bool found = false;
    for (const BMessenger& messenger : Screen::Default().Messengers()) {
        WithWindow(messenger, [&](BWindow* window) {
            // The loop still visits the remaining windows after a match, so this check makes the
            // first match win. Without it a second window with the same title would overwrite the
            // area.
            if (found)
                return;
            if (byTitle) {
                if (window->Title() != NULL && strcmp(window->Title(), title) == 0) {
                    *area = window->Frame();
                    found = true;
                }
            } else if (BView* view = window->FindView(viewName)) {
                *area = view->ConvertToScreen(view->Bounds());
                found = true;
            }
        });
    }
    return found;
}

// The Deskbar's requests, by "name" or "id" where they name an item.
void HandleDeskbar(const BMessage& request, BMessage* reply)
{
    TrayRegistry& registry = TrayRegistry::Default();
    const char* name = NULL;
    int32 id = 0;
    const bool byName = request.FindString("name", &name) == B_OK;
    const bool byId = request.FindInt32("id", &id) == B_OK;
    switch (request.what) {
    case kHasItem:
        if (!byName && !byId)
            return Fail(reply, B_BAD_VALUE, "give a name or an id");
        Succeed(reply);
        // With both fields given the name decides and the id is ignored, here and in kRemoveItem.
        reply->AddBool("result", byName ? registry.Has(name) : registry.Has(id));
        return;
    case kCountItems:
        Succeed(reply);
        reply->AddInt32("result", registry.Count());
        return;
    case kRemoveItem: {
        if (!byName && !byId)
            return Fail(reply, B_BAD_VALUE, "give a name or an id");
        const status_t status = byName ? registry.Remove(name) : registry.Remove(id);
        if (status != B_OK)
            return Fail(reply, status, "no such item");
        return Succeed(reply);
    }
    case kAddItem: {
        const char* path = NULL;
        entry_ref ref;
        // The order matters: path is set only once FindString has succeeded, and a failure there
        // skips the lookup.
        if (request.FindString("path", &path) != B_OK || get_ref_for_path(path, &ref) != B_OK)
            return Fail(reply, B_BAD_VALUE, "give the boot path of an add-on");
        int32 newId = 0;
        const status_t status = registry.Add(ref, &newId);
        if (status != B_OK)
            return Fail(reply, status, "the add-on could not be loaded");
        Succeed(reply);
        reply->AddInt32("result", newId);
        return;
    }
    }
}

void Snapshot(const BMessage& request, BMessage* reply)
{
    int32 scale = 1;
    if (request.FindInt32("scale", &scale) == B_OK && (scale < 1 || scale > kMaxSnapshotScale))
        return Fail(reply, B_BAD_VALUE, "give a scale from 1 to 4");
    Display::Default().Settle();
    // The whole screen is the default that FindArea leaves alone when neither a window nor a view
    // is named.
    BRect area = Screen::Default().Frame();
    if (!FindArea(request, &area))
        return Fail(reply, B_NAME_NOT_FOUND, "no such window or view");
    std::vector<uint8> png;
    const status_t status = EncodeScreenArea(area, scale, &png);
    if (status != B_OK)
        return Fail(reply, status, "the picture could not be made");
    Succeed(reply);
    // The reported frame is clipped to the screen: on a screen starting at x = 0, a window from x
    // = -50 to 99 is reported as 0 to 99.
    reply->AddRect("frame", area & Screen::Default().Frame());
    reply->AddData("png", B_RAW_TYPE, png.data(), static_cast<ssize_t>(png.size()));
}

// Where a click request points: a window or view (its middle), an accessibility entry (its
// middle) or a screen point. False, with the reply filled, when it points nowhere.
bool ClickPoint(const BMessage& request, BPoint* where, BMessage* reply)
{
    const char* label = NULL;
    // Targets are tried in a fixed order: window or view, then label, then point. A named window
    // that is not found fails the request, even if it also holds a usable label or point.
    if (request.HasString("window") || request.HasString("view")) {
        Display::Default().Settle();
        BRect area;
        if (!FindArea(request, &area)) {
            Fail(reply, B_NAME_NOT_FOUND, "no such window or view");
            return false;
        }
        *where = Middle(area);
    } else if (request.FindString("label", &label) == B_OK) {
        const char* role = NULL;
        // The role is optional; without one it stays NULL and the search is given the label alone.
        request.FindString("role", &role);
        Display::Default().Settle();
        AccessibleEntry entry;
        if (!FindAccessible(label, &entry, role)) {
            Fail(reply, B_NAME_NOT_FOUND, std::string("nothing labelled ") + label);
            return false;
        }
        *where = Middle(entry.frame);
    } else if (request.FindPoint("where", where) != B_OK) {
        Fail(reply, B_BAD_VALUE, "give a point or a label");
        return false;
    }
    return true;
}

void Click(const BMessage& request, BMessage* reply)
{
    int32 buttons = 1;
    request.FindInt32("buttons", &buttons);
    BPoint where;
    if (!ClickPoint(request, &where, reply))
        return;
    // Checked before the cast below, which would turn -1 into a mask with all 32 bits set.
    if (buttons <= 0)
        return Fail(reply, B_BAD_VALUE, "give the buttons to click with");
    Display::Default().Click(where, static_cast<uint32>(buttons));
    Succeed(reply);
    // The point is sent back because a caller that named a window or label does not know where the
    // click went.
    reply->AddPoint("where", where);
}

void Type(const BMessage& request, BMessage* reply)
{
    const char* text = NULL;
    if (request.FindString("text", &text) != B_OK)
        return Fail(reply, B_BAD_VALUE, "give the text to type");
    // The limit counts bytes, not characters: 4096 ASCII letters pass, but only 2048 characters of
    // two UTF-8 bytes each.
    if (strlen(text) > kMaxTypedText)
        return Fail(reply, B_BAD_VALUE, "give at most 4096 bytes of text at a time");
    Display::Default().TypeText(text);
    Succeed(reply);
}

void Key(const BMessage& request, BMessage* reply)
{
    const char* bytes = NULL;
    int32 key = 0;
    int32 modifiers = 0;
    if (request.FindString("bytes", &bytes) != B_OK)
        return Fail(reply, B_BAD_VALUE, "give the key's bytes");
    // Only "bytes" is required; a missing key code or modifiers field is passed on as 0.
    request.FindInt32("key", &key);
    request.FindInt32("modifiers", &modifiers);
    Display::Default().InjectKey(bytes, key, static_cast<uint32>(modifiers));
    Succeed(reply);
}

void Tree(BMessage* reply)
{
    Display::Default().Settle();
    Succeed(reply);
    reply->AddString("tree", DescribeAccessibilityTree().c_str());
}

} // namespace

void HandleControlRequest(DeskbarHost& host, const BMessage& request, BMessage* reply)
{
    switch (request.what) {
    case kHasItem:
    case kCountItems:
    case kRemoveItem:
    case kAddItem:
        return HandleDeskbar(request, reply);
    case kSnapshot:
        return Snapshot(request, reply);
    case kClick:
        return Click(request, reply);
    case kType:
        return Type(request, reply);
    case kKey:
        return Key(request, reply);
    case kTree:
        return Tree(reply);
    case kQuit:
        // As a ControlServer handler this runs in the server's thread, and the answer is sent only
        // after it returns. RequestQuit must therefore not wait for ControlServer::Stop, which
        // joins that same thread.
        host.RequestQuit();
        return Succeed(reply);
    default:
        return Fail(reply, B_BAD_VALUE, "unknown request");
    }
}

} // namespace platform
