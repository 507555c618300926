/*
 * Carries text both ways between the session's clipboards and the two X selections. Outwards, the
 * commit listener calls Own(), which stores the text and claims the selection, and later requests
 * reach Answer() through Handle(). Inwards, a change of owner makes Handle() call Fetch(), and the
 * owner's reply comes back as an event that Take() reads and passes on. The selection records are
 * shared between committing threads and the thread that handles events, so fLock guards them.
 */
#include "present/native/HostClipboard.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <Message.h>

#include "app/ClipboardHost.h"
#include "present/native/XHost.h"

namespace platform::native {

namespace {

// At most this much of another program's selection is taken (text fields hold less).
constexpr uint32 kMaxFetchedBytes = 1 << 20;
// And at most this much of ours is handed out in one piece (no incremental transfers).
constexpr size_t kMaxAnsweredBytes = 256 * 1024;

// XCB allocates replies with malloc and leaves them to the caller, so the deleter has to be
// free(), not delete. A null reply is fine: unique_ptr then calls no deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&free)>;

template <typename T> Reply<T> Owned(T* reply)
{
    return Reply<T>(reply, &free);
}

// ISO 8859-1 (what STRING holds) to UTF-8, and back (what does not fit becomes '?').
std::string FromLatin1(const std::string& bytes)
{
    // Latin-1 codes equal the first 256 Unicode ones, so two bytes are enough: 0xe9 becomes 0xc0 |
    // 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xc0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return text;
}

std::string ToLatin1(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if ((c == 0xc2 || c == 0xc3) && i + 1 < text.size()) {
            // Only the lead bytes 0xc2 and 0xc3 encode 0x80 to 0xff. For 0xc3 0xa9 this gives 0xc0
            // | 0x29 = 0xe9, and ++i consumes the second byte.
            bytes += static_cast<char>(((c & 0x03) << 6) | (text[++i] & 0x3f));
        } else if (c >= 0xc0) {
            // One '?' stands for the whole character, so its continuation bytes are skipped: 0xe2
            // 0x82 0xac gives a single '?'. A continuation byte without a lead matches no branch
            // and is dropped.
            bytes += '?';
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80)
                i++;
        }
    }
    return bytes;
}

} // namespace

HostClipboard::HostClipboard(XHost& host) : fHost(host), fConnection(host.Connection())
{
    fSelections[0].clipboard = kSystemClipboard;
    fSelections[0].atom = Atom("CLIPBOARD");
    // Each selection has a property of its own, so two fetches under way at once cannot overwrite
    // each other's text.
    fSelections[0].property = Atom("_LUMITICK_CLIPBOARD");
    fSelections[1].clipboard = kPrimaryClipboard;
    fSelections[1].atom = XCB_ATOM_PRIMARY;
    fSelections[1].property = Atom("_LUMITICK_PRIMARY");
    fUtf8 = Atom("UTF8_STRING");
    fTargets = Atom("TARGETS");
    fText = Atom("TEXT");
    fIncr = Atom("INCR");

    // An unmapped window that owns our selections and receives what we fetch.
    fWindow = xcb_generate_id(fConnection);
    const uint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fWindow, fHost.Root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);

    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(fConnection, &xcb_xfixes_id);
    if (fixes != NULL && fixes->present) {
        // XFixes expects a client to state its version before it sends other requests. The reply
        // is collected only to be freed.
        Owned(xcb_xfixes_query_version_reply(fConnection,
                                             xcb_xfixes_query_version(fConnection, 5, 0), NULL));
        fFixesEvent = fixes->first_event;
        for (const Selection& selection : fSelections) {
            xcb_xfixes_select_selection_input(fConnection, fWindow, selection.atom,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        }
    }
    // What another program holds already is ours to paste from the start.
    for (Selection& selection : fSelections) {
        // Asked after the XFixes registration, so an owner that changes in between is still
        // reported. The fetched text itself arrives later, through Handle().
        auto owner = Owned(xcb_get_selection_owner_reply(
            fConnection, xcb_get_selection_owner(fConnection, selection.atom), NULL));
        if (owner != NULL && owner->owner != XCB_NONE)
            Fetch(selection, fUtf8, XCB_CURRENT_TIME);
    }
    // Registered last: from here on another thread may call Own(), which needs the window and the
    // atoms. This is also why the fetches above take no lock.
    fListener = AddClipboardListener(
        [this](const std::string& name, const BMessage& data) { Own(name, ClipboardText(data)); });
    xcb_flush(fConnection);
}

HostClipboard::~HostClipboard()
{
    // Removed before the window is destroyed, because Own() names that window as the owner. The
    // connection belongs to the host and stays open.
    RemoveClipboardListener(fListener);
    xcb_destroy_window(fConnection, fWindow);
    xcb_flush(fConnection);
}

// Waits for the server's answer, so it is called only while constructing. The 0 asks for the atom
// to be created if it does not exist; a failed request yields XCB_NONE.
xcb_atom_t HostClipboard::Atom(const char* name) const
{
    auto reply = Owned(xcb_intern_atom_reply(
        fConnection, xcb_intern_atom(fConnection, 0, static_cast<uint16>(strlen(name)), name),
        NULL));
    return reply != NULL ? reply->atom : XCB_NONE;
}

// Returns a pointer into fSelections, or NULL for a selection that is not ours. Callers hold fLock
// for as long as they use it.
HostClipboard::Selection* HostClipboard::Find(xcb_atom_t atom)
{
    for (Selection& selection : fSelections) {
        if (selection.atom == atom)
            return &selection;
    }
    return NULL;
}

void HostClipboard::Own(const std::string& clipboard, const std::string& text)
{
    // The lock is held over both the record and the claim, so Answer() cannot see new text with an
    // old owned flag. A clipboard name that matches neither record changes nothing.
    std::lock_guard<std::mutex> lock(fLock);
    for (Selection& selection : fSelections) {
        if (clipboard != selection.clipboard)
            continue;
        selection.text = text;
        selection.owned = true;
        // XCB may be used from any thread; the reply-less request needs only a flush.
        xcb_set_selection_owner(fConnection, fWindow, selection.atom, XCB_CURRENT_TIME);
        xcb_flush(fConnection);
    }
}

// Only queues the request and returns. The owner is to write the text into selection.property on
// our window and then send the SelectionNotify that Take() handles.
void HostClipboard::Fetch(Selection& selection, xcb_atom_t target, xcb_timestamp_t time)
{
    xcb_convert_selection(fConnection, fWindow, selection.atom, target, selection.property, time);
}

bool HostClipboard::Handle(const xcb_generic_event_t* event)
{
    // The top bit marks events sent by another client with SendEvent, which is how SelectionNotify
    // normally arrives. Without the mask those would match no case.
    const uint8 type = event->response_type & 0x7f;
    // The test for 0 matters: XFixes' selection event has offset 0, so without the extension a
    // type of 0, which XCB uses for errors, would match.
    if (fFixesEvent != 0 && type == fFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        std::lock_guard<std::mutex> lock(fLock);
        // Our own claims are reported here too, and fetching then would mean asking ourselves.
        // When the owner is XCB_NONE there is nothing to fetch, so our clipboard keeps its text.
        Selection* selection = Find(e->selection);
        // Another program took it: what it holds is fetched now, ready for a paste.
        if (selection != NULL && e->owner != fWindow && e->owner != XCB_NONE) {
            selection->owned = false;
            Fetch(*selection, fUtf8, e->selection_timestamp);
        }
        return true;
    }
    switch (type) {
    case XCB_SELECTION_REQUEST:
        Answer(reinterpret_cast<const xcb_selection_request_event_t*>(event));
        return true;
    case XCB_SELECTION_CLEAR: {
        const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        // The text stays in the record, but Answer() hands it out only while owned is set.
        std::lock_guard<std::mutex> lock(fLock);
        if (Selection* selection = Find(e->selection))
            selection->owned = false;
        return true;
    }
    case XCB_SELECTION_NOTIFY:
        Take(reinterpret_cast<const xcb_selection_notify_event_t*>(event));
        return true;
    default:
        return false;
    }
}

// Writes the text into the requestor's property first and notifies it afterwards, since the notice
// tells it to read. A refusal is sent as well, with XCB_NONE as property, so the requestor does
// not wait for nothing.
void HostClipboard::Answer(const xcb_selection_request_event_t* request)
{
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = XCB_NONE; // refused unless answered below
    // Clients from before ICCCM name no property: the target is used as one.
    const xcb_atom_t property = request->property != XCB_NONE ? request->property : request->target;
    {
        std::lock_guard<std::mutex> lock(fLock);
        const Selection* selection = Find(request->selection);
        // The limit applies to the stored UTF-8 size and to every target, so a text that is too
        // long is refused even for TARGETS.
        if (selection != NULL && selection->owned && selection->text.size() <= kMaxAnsweredBytes) {
            if (request->target == fTargets) {
                const xcb_atom_t targets[] = {fTargets, fUtf8, fText, XCB_ATOM_STRING};
                xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, request->requestor,
                                    property, XCB_ATOM_ATOM, 32, 4, targets);
                notify.property = property;
            } else if (request->target == fUtf8 || request->target == fText ||
                       request->target == XCB_ATOM_STRING) {
                // TEXT leaves the encoding to the owner, so it gets UTF-8; the property's type
                // tells the requestor which one it received.
                const bool latin1 = request->target == XCB_ATOM_STRING;
                const std::string bytes = latin1 ? ToLatin1(selection->text) : selection->text;
                const xcb_atom_t type = latin1 ? static_cast<xcb_atom_t>(XCB_ATOM_STRING) : fUtf8;
                xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, request->requestor,
                                    property, type, 8, static_cast<uint32>(bytes.size()),
                                    bytes.data());
                notify.property = property;
            }
        }
    }
    xcb_send_event(fConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(fConnection);
}

void HostClipboard::Take(const xcb_selection_notify_event_t* notify)
{
    std::lock_guard<std::mutex> lock(fLock);
    Selection* selection = Find(notify->selection);
    if (selection == NULL || notify->requestor != fWindow)
        return;
    // The second attempt carries STRING as its target, so if that is refused too, the test below
    // fails and the exchange ends.
    if (notify->property == XCB_NONE) {
        // No UTF-8 from that program: Latin-1 then, once.
        if (notify->target == fUtf8)
            Fetch(*selection, XCB_ATOM_STRING, notify->time);
        return;
    }
    // The length is counted in 4-byte units: 1048576 / 4 = 262144. The 1 after the connection
    // deletes the property once it has been read to its end.
    auto reply = Owned(
        xcb_get_property_reply(fConnection,
                               xcb_get_property(fConnection, 1, fWindow, notify->property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxFetchedBytes / 4),
                               NULL));
    if (reply == NULL || reply->format != 8 || reply->type == fIncr || reply->bytes_after > 0)
        return; // none, not text, or more than we take
    // The value has no terminating zero, so its length must come from the reply.
    const std::string bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    // Decided by the type that arrived, not by the target that was asked for.
    const std::string text = reply->type == XCB_ATOM_STRING ? FromLatin1(bytes) : bytes;
    // fLock is still held here and is not recursive, so this call must not lead back into Own() on
    // the same thread.
    SetClipboardTextFromHost(selection->clipboard, text);
}

} // namespace platform::native
