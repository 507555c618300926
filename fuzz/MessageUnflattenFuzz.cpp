// BMessage::Unflatten from a buffer and from a stream: any bytes give a clean status, both forms
// agree, and whatever is accepted flattens back to exactly the bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <DataIO.h>
#include <Message.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    BMessage fromBuffer('old!');
    fromBuffer.AddInt32("stale", 1);
    const status_t bufferStatus = fromBuffer.Unflatten(bytes, static_cast<ssize_t>(size));

    BMemoryIO stream(data, size);
    BMessage fromStream('old!');
    fromStream.AddInt32("stale", 1);
    const status_t streamStatus = fromStream.Unflatten(&stream);

    // A refused input leaves an empty message behind.
    const struct {
        const BMessage* message;
        status_t status;
    } results[] = {{&fromBuffer, bufferStatus}, {&fromStream, streamStatus}};
    for (const auto& result : results) {
        if (result.status != B_OK &&
            (result.message->what != 0 || result.message->CountNames(B_ANY_TYPE) != 0))
            abort();
    }

    // The stream form reads one message off the front and leaves the rest: what it accepts is
    // exactly the message those first bytes hold.
    if (streamStatus == B_OK) {
        const ssize_t used = fromStream.FlattenedSize();
        if (used <= 0 || static_cast<size_t>(used) > size || stream.Position() != used)
            abort();
        std::vector<char> again(static_cast<size_t>(used));
        if (fromStream.Flatten(again.data(), used) != B_OK ||
            memcmp(again.data(), bytes, again.size()) != 0)
            abort();
    }
    // Every byte given to the buffer form belongs to the message: it accepts exactly when the
    // stream form does and uses up the whole stream.
    const bool streamUsedAll =
        streamStatus == B_OK && stream.Position() == static_cast<off_t>(size);
    if ((bufferStatus == B_OK) != streamUsedAll)
        abort();
    if (bufferStatus != B_OK)
        return 0;
    if (fromBuffer.what != fromStream.what ||
        fromBuffer.FlattenedSize() != static_cast<ssize_t>(size))
        abort();
    std::vector<char> again(size);
    if (fromBuffer.Flatten(again.data(), static_cast<ssize_t>(size)) != B_OK ||
        memcmp(again.data(), bytes, size) != 0)
        abort();

    // Reading every item of every field stays inside what was parsed.
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; fromBuffer.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 item = 0; item < count; item++) {
            const void* itemData = nullptr;
            ssize_t itemSize = 0;
            if (fromBuffer.FindData(name, type, item, &itemData, &itemSize) != B_OK ||
                itemSize < 0 || static_cast<size_t>(itemSize) > size)
                abort();
            if (type == B_MESSAGE_TYPE) {
                BMessage nested;
                if (fromBuffer.FindMessage(name, item, &nested) != B_OK)
                    abort();
            }
        }
    }
    return 0;
}
