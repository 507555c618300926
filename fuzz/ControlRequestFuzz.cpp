// A control-socket request holding any bytes, taken as the desktop's server takes it (the frame in
// pieces, then the message) and answered by a running Deskbar host. Every frame gets exactly one
// reply that says how it went and fits the reply cap; a frame that is no message never reaches
// the host.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <Message.h>

#include "FuzzBootVolume.h"
#include "deskbar/DeskbarHost.h"
#include "deskbar/control/ControlChannel.h"
#include "deskbar/control/ControlRequests.h"

namespace {

platform::DeskbarHost* gHost = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::MakeBootVolume("unused");
    // Lives for the whole run: its window is the tray the requests act on.
    gHost = new platform::DeskbarHost;
    if (gHost->Start(false) != B_OK)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses the size of the pieces the frame arrives in.
    if (size == 0)
        return 0;
    const size_t piece = data[0] % 16 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size--;

    platform::FrameReader frame(platform::kMaxRequest);
    size_t at = 0;
    while (at < size && !frame.Complete() && !frame.Bad()) {
        const size_t offered = std::min(piece, size - at);
        const size_t taken = frame.Feed(bytes + at, offered);
        if (taken == 0 || taken > offered)
            abort();
        at += taken;
    }
    if ((frame.Complete() && frame.Bad()) ||
        (!frame.Complete() && !frame.Bad() && frame.Wanted() == 0))
        abort();
    if (!frame.Complete() && !frame.Bad())
        return 0; // the server would wait for the rest

    bool handled = false;
    BMessage reply;
    platform::AnswerFrame(
        frame,
        [&handled](const BMessage& request, BMessage* answer) {
            handled = true;
            platform::HandleControlRequest(*gHost, request, answer);
        },
        &reply);
    BMessage request;
    const bool isMessage = frame.Message(&request) == B_OK;
    if (handled != isMessage)
        abort();
    const status_t status = platform::ReplyStatus(reply);
    if (reply.what != platform::kReplyOK && reply.what != platform::kReplyError)
        abort();
    if ((reply.what == platform::kReplyOK) != (status == B_OK))
        abort();
    if (!isMessage && status != B_BAD_DATA)
        abort();
    const ssize_t flattened = reply.FlattenedSize();
    if (flattened <= 0 || static_cast<size_t>(flattened) > platform::kMaxReply)
        abort();
    return 0;
}
