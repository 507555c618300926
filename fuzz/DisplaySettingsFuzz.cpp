// The display settings file "Lumitick" holding any bytes: a replicant restored from it starts, its
// options hold only what the file's message says (or the defaults), and its width follows them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <DataIO.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include "FuzzBootVolume.h"
#include "ReplicantTestAccess.h"
#include "TrayHost.h"
#include "render/RenderDefs.h"

namespace {

std::string gSettingsFile;

// A bool option as the file gives it: the first item of a bool field, any nonzero byte true.
bool ExpectedFlag(const BMessage& message, const char* key, bool fallback)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message.FindData(key, B_BOOL_TYPE, &data, &size) != B_OK || size != 1)
        return fallback;
    return *static_cast<const uint8*>(data) != 0;
}

rgb_color ExpectedColour(const BMessage& message, const char* key, rgb_color fallback)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message.FindData(key, B_RGB_COLOR_TYPE, &data, &size) != B_OK || size < 4)
        return fallback;
    const uint8* bytes = static_cast<const uint8*>(data);
    rgb_color colour;
    colour.set_to(bytes[0], bytes[1], bytes[2], bytes[3]);
    return colour;
}

// The byte a bool occupies, so that a bool holding anything but 0 or 1 is caught.
uint8 RawByte(const bool& flag)
{
    uint8 raw;
    memcpy(&raw, &flag, 1);
    return raw;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gSettingsFile = fuzz::MakeBootVolume(kDisplaySettingsFileName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(gSettingsFile, data, size);

    // The file is read as a stream: the first message in it counts, the rest is ignored.
    BMemoryIO stream(data, size);
    BMessage message;
    message.Unflatten(&stream);

    LumitickReplicant* replicant = RestoreReplicant();
    if (replicant == nullptr)
        abort();
    const DisplayOptions& options = ReplicantTestAccess(*replicant).Options();
    const bool* flags[] = {&options.showSeconds, &options.hour24,  &options.americanDate,
                           &options.gmtDate,     &options.gmtTime, &options.blinking};
    for (const bool* flag : flags)
        if (RawByte(*flag) > 1)
            abort();
    const struct {
        bool actual;
        const char* key;
        bool fallback;
    } expected[] = {
        {options.showSeconds, "seconds", true},     {options.hour24, "24hr", false},
        {options.americanDate, "crazydate", false}, {options.gmtDate, "gmt_date", false},
        {options.gmtTime, "gmt_time", false},       {options.blinking, "blinkybill", false},
    };
    for (const auto& entry : expected)
        if (entry.actual != ExpectedFlag(message, entry.key, entry.fallback))
            abort();
    const rgb_color fg = ExpectedColour(message, "fgcolor", BeBlack);
    const rgb_color bg = ExpectedColour(message, "bgcolor", DBBackground);
    if (memcmp(&fg, &options.fgColor, 4) != 0 || memcmp(&bg, &options.bgColor, 4) != 0)
        abort();
    if (!options.showSeconds &&
        replicant->Bounds().IntegerWidth() != static_cast<int32>(kPolygonNarrowRight))
        abort();
    if (options.showSeconds &&
        replicant->Bounds().IntegerWidth() != static_cast<int32>(kPolygonWideRight))
        abort();
    delete replicant;
    return 0;
}
