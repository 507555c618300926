// The flattened form of a message, written and read only here.
//
// Every integer is little endian. A flattened message is
//
//   offset  size  header
//        0     4  magic: the bytes 'L' 't' 'M' 's'
//        4     2  format version: 1
//        6     2  flags: 0 (reserved)
//        8     4  what
//       12     4  size of the whole flattened message in bytes, this header included
//       16     4  number of fields
//       20        the fields, in order
//
// and each field is
//
//        0     4  type code
//        4     1  flags: bit 0 set for a fixed-size field; the other bits 0
//        5     1  name length n, 0 to 255 (no terminating NUL, no NUL inside)
//        6     2  reserved: 0
//        8     4  number of items, at least 1
//       12     n  name
//   fixed size:  4 bytes item size s (at least 1), then the items' s bytes each, in order
//   otherwise:   for each item in order, 4 bytes item size, then its bytes
//
// Items of B_MESSAGE_TYPE are flattened messages themselves, nested at most kMaxMessageDepth
// deep. Names are unique within a message. The declared size must match the bytes exactly.
// Reading checks every count and length against the bytes that remain before it allocates
// anything, so no input can make it allocate more than a small multiple of its own size.
#include <Message.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <DataIO.h>

#include "app/MessageData.h"

using platform::MessageAccess;
using platform::MessageData;
using platform::MessageField;

namespace {

constexpr uint8 kMagic[4] = {'L', 't', 'M', 's'};
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 20;
constexpr size_t kFieldHeaderSize = 12;
constexpr uint8 kFixedSizeFlag = 0x01;
// Bytes read from a stream at a time.
constexpr size_t kStreamChunk = 16 * 1024;

void Put16(uint8* at, uint16 value)
{
    at[0] = static_cast<uint8>(value);
    at[1] = static_cast<uint8>(value >> 8);
}

void Put32(uint8* at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<uint8>(value >> (8 * i));
}

uint16 Get16(const uint8* at)
{
    return static_cast<uint16>(at[0] | (at[1] << 8));
}

uint32 Get32(const uint8* at)
{
    return static_cast<uint32>(at[0]) | (static_cast<uint32>(at[1]) << 8) |
           (static_cast<uint32>(at[2]) << 16) | (static_cast<uint32>(at[3]) << 24);
}

size_t ItemSize(const std::vector<uint8>& item)
{
    return item.size() - 1; // without the hidden NUL
}

uint64 FlattenedSizeOf(const MessageData& data)
{
    uint64 size = kHeaderSize;
    for (const MessageField& field : data.fields) {
        size += kFieldHeaderSize + field.name.size();
        if (field.fixedSize)
            size += 4 + field.items.size() * ItemSize(field.items.front());
        else
            for (const std::vector<uint8>& item : field.items)
                size += 4 + ItemSize(item);
    }
    return size;
}

// A reader over the bytes of one flattened message.
class Reader {
public:
    Reader(const uint8* data, size_t size) : fData(data), fSize(size), fOffset(0) {}
    size_t Remaining() const { return fSize - fOffset; }
    const uint8* Take(size_t count)
    {
        if (count > Remaining())
            return NULL;
        const uint8* at = fData + fOffset;
        fOffset += count;
        return at;
    }

private:
    const uint8* fData;
    size_t fSize;
    size_t fOffset;
};

// Parses one flattened message of exactly size bytes. With into NULL it only validates.
status_t Parse(const uint8* buffer, size_t size, int depth, uint32* what, MessageData* into)
{
    if (depth >= platform::kMaxMessageDepth)
        return B_BAD_DATA;
    if (buffer == NULL)
        return B_BAD_VALUE;
    if (size < 4 || memcmp(buffer, kMagic, 4) != 0)
        return B_NOT_A_MESSAGE;
    if (size < kHeaderSize)
        return B_BAD_DATA;
    if (Get16(buffer + 4) != kVersion)
        return B_NOT_A_MESSAGE;
    if (Get16(buffer + 6) != 0 || Get32(buffer + 12) != size)
        return B_BAD_DATA;
    uint32 fieldCount = Get32(buffer + 16);

    Reader reader(buffer + kHeaderSize, size - kHeaderSize);
    // The smallest field takes a header and one item size (an empty item, empty name).
    if (fieldCount > reader.Remaining() / (kFieldHeaderSize + 4))
        return B_BAD_DATA;

    std::unordered_set<std::string_view> names;
    names.reserve(fieldCount);
    if (into != NULL)
        into->fields.reserve(fieldCount);

    for (uint32 f = 0; f < fieldCount; f++) {
        const uint8* header = reader.Take(kFieldHeaderSize);
        if (header == NULL)
            return B_BAD_DATA;
        type_code type = Get32(header);
        uint8 flags = header[4];
        size_t nameLength = header[5];
        uint32 itemCount = Get32(header + 8);
        if ((flags & ~kFixedSizeFlag) != 0 || Get16(header + 6) != 0 || itemCount == 0 ||
            type == B_ANY_TYPE)
            return B_BAD_DATA;
        const uint8* nameBytes = reader.Take(nameLength);
        if (nameBytes == NULL || memchr(nameBytes, 0, nameLength) != NULL)
            return B_BAD_DATA;
        std::string_view name(reinterpret_cast<const char*>(nameBytes), nameLength);
        if (!names.insert(name).second)
            return B_BAD_DATA;
        bool fixedSize = (flags & kFixedSizeFlag) != 0;

        MessageField* field = NULL;
        if (into != NULL) {
            into->fields.emplace_back();
            field = &into->fields.back();
            field->name.assign(name);
            field->type = type;
            field->fixedSize = fixedSize;
        }

        uint32 fixedItemSize = 0;
        if (fixedSize) {
            const uint8* sizeBytes = reader.Take(4);
            if (sizeBytes == NULL)
                return B_BAD_DATA;
            fixedItemSize = Get32(sizeBytes);
            if (fixedItemSize == 0 ||
                static_cast<uint64>(itemCount) * fixedItemSize > reader.Remaining())
                return B_BAD_DATA;
        } else if (itemCount > reader.Remaining() / 4) {
            return B_BAD_DATA;
        }
        if (field != NULL)
            field->items.reserve(itemCount);

        for (uint32 i = 0; i < itemCount; i++) {
            uint32 itemSize = fixedItemSize;
            if (!fixedSize) {
                const uint8* sizeBytes = reader.Take(4);
                if (sizeBytes == NULL)
                    return B_BAD_DATA;
                itemSize = Get32(sizeBytes);
            }
            const uint8* item = reader.Take(itemSize);
            if (item == NULL || itemSize > static_cast<uint32>(INT32_MAX))
                return B_BAD_DATA;
            if (type == B_MESSAGE_TYPE) {
                status_t status = Parse(item, itemSize, depth + 1, NULL, NULL);
                if (status != B_OK)
                    return B_BAD_DATA;
            }
            if (field != NULL) {
                std::vector<uint8> stored(itemSize + size_t(1), 0);
                memcpy(stored.data(), item, itemSize);
                field->items.push_back(std::move(stored));
            }
        }
    }
    if (reader.Remaining() != 0)
        return B_BAD_DATA;
    if (what != NULL)
        *what = Get32(buffer + 8);
    return B_OK;
}

} // namespace

status_t platform::ValidateFlattened(const uint8* buffer, size_t size, int depth)
{
    try {
        return Parse(buffer, size, depth, NULL, NULL);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
}

ssize_t BMessage::FlattenedSize() const
{
    uint64 size = FlattenedSizeOf(*fData);
    if (size > UINT32_MAX)
        return B_BAD_VALUE;
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return static_cast<status_t>(needed);
    if (buffer == NULL || size < needed)
        return B_BAD_VALUE;

    uint8* out = reinterpret_cast<uint8*>(buffer);
    memcpy(out, kMagic, 4);
    Put16(out + 4, kVersion);
    Put16(out + 6, 0);
    Put32(out + 8, what);
    Put32(out + 12, static_cast<uint32>(needed));
    Put32(out + 16, static_cast<uint32>(fData->fields.size()));
    out += kHeaderSize;

    for (const MessageField& field : fData->fields) {
        Put32(out, field.type);
        out[4] = field.fixedSize ? kFixedSizeFlag : 0;
        out[5] = static_cast<uint8>(field.name.size());
        Put16(out + 6, 0);
        Put32(out + 8, static_cast<uint32>(field.items.size()));
        out += kFieldHeaderSize;
        memcpy(out, field.name.data(), field.name.size());
        out += field.name.size();
        if (field.fixedSize) {
            Put32(out, static_cast<uint32>(ItemSize(field.items.front())));
            out += 4;
        }
        for (const std::vector<uint8>& item : field.items) {
            if (!field.fixedSize) {
                Put32(out, static_cast<uint32>(ItemSize(item)));
                out += 4;
            }
            memcpy(out, item.data(), ItemSize(item));
            out += ItemSize(item);
        }
    }
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    if (stream == NULL)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return static_cast<status_t>(needed);
    std::vector<char> buffer;
    try {
        buffer.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    status_t status = Flatten(buffer.data(), needed);
    if (status != B_OK)
        return status;
    size_t written = 0;
    status = stream->WriteExactly(buffer.data(), buffer.size(), &written);
    if (size != NULL)
        *size = static_cast<ssize_t>(written);
    return status;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
    MakeEmpty();
    what = 0;
    if (buffer == NULL || size < 0)
        return B_BAD_VALUE;
    MessageData parsed;
    uint32 parsedWhat = 0;
    status_t status;
    try {
        status = Parse(reinterpret_cast<const uint8*>(buffer), static_cast<size_t>(size), 0,
                       &parsedWhat, &parsed);
    } catch (const std::bad_alloc&) {
        status = B_NO_MEMORY;
    }
    if (status != B_OK)
        return status;
    MessageAccess::Data(*this) = std::move(parsed);
    what = parsedWhat;
    return B_OK;
}

status_t BMessage::Unflatten(BDataIO* stream)
{
    MakeEmpty();
    what = 0;
    if (stream == NULL)
        return B_BAD_VALUE;

    uint8 header[kHeaderSize];
    size_t got = 0;
    status_t status = stream->ReadExactly(header, sizeof(header), &got);
    if (got < 4 || memcmp(header, kMagic, 4) != 0)
        return status < B_OK && status != B_BAD_DATA ? status : B_NOT_A_MESSAGE;
    if (status != B_OK)
        return status == B_BAD_DATA ? B_BAD_DATA : status;
    if (Get16(header + 4) != kVersion)
        return B_NOT_A_MESSAGE;
    size_t declared = Get32(header + 12);
    if (declared < kHeaderSize)
        return B_BAD_DATA;
    if (declared > platform::kMaxStreamedMessageSize)
        return B_NO_MEMORY;

    // Read in bounded chunks, so the buffer grows only with bytes that actually arrive.
    std::vector<char> buffer;
    try {
        buffer.insert(buffer.end(), header, header + sizeof(header));
        char chunk[kStreamChunk];
        while (buffer.size() < declared) {
            size_t want = std::min(kStreamChunk, declared - buffer.size());
            status = stream->ReadExactly(chunk, want, &got);
            buffer.insert(buffer.end(), chunk, chunk + got);
            if (status != B_OK)
                return status == B_BAD_DATA ? B_BAD_DATA : status;
        }
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return Unflatten(buffer.data(), static_cast<ssize_t>(buffer.size()));
}
