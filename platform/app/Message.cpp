// BMessage: typed fields, and the delivery state (replies, drag and drop).
#include <Message.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include <Handler.h>
#include <Messenger.h>

#include "app/MessageData.h"
#include "app/MessagePrivate.h"
#include "app/MessengerAccess.h"
#include "support/HotPath.h"

using platform::MessageAccess;
using platform::MessageData;
using platform::MessageDelivery;
using platform::MessageField;

namespace {

// Items larger than this cannot be flattened (sizes are 32-bit there), so none is accepted.
constexpr ssize_t kMaxItemSize = INT32_MAX;

// Searches the fields in order, so the cost grows with their number. The comparison is exact,
// including case. The result points into data.fields, so it is not to be used after that field has
// been erased.
MessageField* FindField(MessageData& data, const char* name)
{
    for (MessageField& field : data.fields) {
        if (field.name == name)
            return &field;
    }
    return NULL;
}

// Stores one zero byte behind the data, so 3 bytes of input make a vector of 4. Text that was
// added without its terminator can thus still be read as a C string, and an item of size 0 still
// has a byte to point at. data may be NULL when size is 0; the guard keeps memcpy away from it.
std::vector<uint8> MakeItem(const void* data, ssize_t size)
{
    std::vector<uint8> item(static_cast<size_t>(size) + 1, 0);
    if (size > 0)
        memcpy(item.data(), data, static_cast<size_t>(size));
    return item;
}

// The size the caller gave, without the extra byte from MakeItem: a vector of 4 yields 3. Every
// item must have that byte, since an empty vector would make size() - 1 wrap around.
ssize_t ItemSize(const std::vector<uint8>& item)
{
    return static_cast<ssize_t>(item.size() - 1);
}

// Items of message type must themselves be well-formed messages, so that every message this
// class holds flattens to something Unflatten accepts.
status_t CheckItem(type_code type, const void* data, ssize_t size)
{
    // Other types are taken as raw bytes, whatever their length; the typed getters check sizes
    // when they read.
    if (type != B_MESSAGE_TYPE)
        return B_OK;
    return platform::ValidateFlattened(static_cast<const uint8*>(data), static_cast<size_t>(size),
                                       1) == B_OK
               ? B_OK
               : B_BAD_VALUE;
}

// Reads one fixed-size value by way of FindData and leaves *value alone on failure. The type code
// alone does not vouch for the length, because AddData stores any number of bytes under any code:
// 2 bytes stored as B_INT32_TYPE are found, but then give B_BAD_DATA here.
template <typename T>
status_t FindValue(const BMessage& message, const char* name, type_code type, int32 index, T* value)
{
    if (value == NULL)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = message.FindData(name, type, index, &data, &size);
    if (status != B_OK)
        return status;
    if (size != static_cast<ssize_t>(sizeof(T)))
        return B_BAD_DATA;
    if constexpr (std::is_same_v<T, bool>) {
        // A flattened bool may hold any byte; every byte but 0 means true.
        *value = *static_cast<const uint8*>(data) != 0;
    } else if constexpr (std::is_same_v<T, BPoint>) {
        // Points and rectangles write out their copying, so they are built from their floats.
        float xy[2];
        memcpy(xy, data, sizeof(xy));
        *value = BPoint(xy[0], xy[1]);
    } else if constexpr (std::is_same_v<T, BRect>) {
        float edges[4];
        memcpy(edges, data, sizeof(edges));
        *value = BRect(edges[0], edges[1], edges[2], edges[3]);
    } else {
        memcpy(value, data, sizeof(T));
    }
    return B_OK;
}

// The flattened form of a message that is to be stored as a field: B_BAD_VALUE for none or one
// that does not flatten, B_NO_MEMORY when the buffer cannot be had.
status_t FlattenMessage(const BMessage* message, std::vector<uint8>* flat)
{
    if (message == NULL)
        return B_BAD_VALUE;
    const ssize_t size = message->FlattenedSize();
    // A size of 0 or less counts as an error, so the cast to size_t below only ever sees a
    // positive number.
    if (size <= 0)
        return B_BAD_VALUE;
    try {
        flat->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return message->Flatten(reinterpret_cast<char*>(flat->data()), size) == B_OK ? B_OK
                                                                                 : B_BAD_VALUE;
}

} // namespace

// Delivery state

PLATFORM_HOT MessageDelivery& MessageAccess::Delivery(BMessage& message)
{
    // Most of the delivery code reads a NULL fDelivery as "no reply address, no drop, no runner".
    // The state is therefore made only when something has to be recorded, and the destructor
    // deletes it.
    if (message.fDelivery == NULL)
        message.fDelivery = new MessageDelivery;
    return *message.fDelivery;
}

PLATFORM_HOT void MessageAccess::LeftQueue(BMessage& message)
{
    // Messages that carry no runner slot pass through unchanged. For the others the exchange
    // succeeds only from kQueued, so a slot that has already become kOrphan keeps that state.
    if (message.fDelivery != NULL && message.fDelivery->runner) {
        int32 queued = platform::RunnerSlot::kQueued;
        message.fDelivery->runner->state.compare_exchange_strong(queued,
                                                                 platform::RunnerSlot::kOut);
    }
}

// Called when a handler is done with a message. True means the message has gone home to its runner
// and the caller must not delete it. False covers messages without a runner, detached ones and
// orphans.
PLATFORM_HOT bool MessageAccess::Handled(BMessage& message, bool detached)
{
    if (message.fDelivery == NULL || !message.fDelivery->runner)
        return false;
    int32 out = platform::RunnerSlot::kOut;
    if (detached) {
        // The handler's now; the runner prepares another.
        message.fDelivery->runner->state.compare_exchange_strong(out, platform::RunnerSlot::kGone);
        // With the slot released, the destructor finds no runner later and leaves the slot's state
        // alone when the handler deletes its message. The exchange has to come first, as it
        // reaches the slot through this pointer.
        message.fDelivery->runner.reset();
        return false;
    }
    // Fails only for an orphan: the runner is gone and the message is the caller's to delete.
    return message.fDelivery->runner->state.compare_exchange_strong(out,
                                                                    platform::RunnerSlot::kHome);
}

void platform::MarkDropped(BMessage& message, BPoint where, BPoint offset)
{
    // Creates the delivery state if the message has none yet. The two points mean something only
    // while dropped is true.
    MessageDelivery& delivery = MessageAccess::Delivery(message);
    delivery.dropped = true;
    delivery.dropPoint = where;
    delivery.dropOffset = offset;
}

// A class that declares any operator new hides the global ones, so the placement and nothrow forms
// have to be declared next to this one for such expressions to compile.
void* BMessage::operator new(size_t size)
{
    return ::operator new(size);
}

// Placement form: it allocates nothing, so an object made this way has to be ended by calling its
// destructor, not by delete.
void* BMessage::operator new(size_t, void* pointer)
{
    return pointer;
}

void* BMessage::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return ::operator new(size, std::nothrow);
}

void BMessage::operator delete(void* pointer, size_t)
{
    ::operator delete(pointer);
}

// Construction

BMessage::BMessage() : what(0), fData(new MessageData), fDelivery(NULL) {}

BMessage::BMessage(uint32 command) : what(command), fData(new MessageData), fDelivery(NULL) {}

// Copies the command, all fields and the drop position, but not the reply slot, the return address
// or the runner. Those stay with the original: deleting a copy neither tells a waiting sender "no
// reply" nor changes a runner's slot, and a copy cannot be answered with SendReply.
PLATFORM_HOT BMessage::BMessage(const BMessage& other)
    : what(other.what), fData(new MessageData(*other.fData)), fDelivery(NULL)
{
    if (other.fDelivery != NULL && other.fDelivery->dropped)
        platform::MarkDropped(*this, other.fDelivery->dropPoint, other.fDelivery->dropOffset);
}

PLATFORM_HOT BMessage::~BMessage()
{
    if (fDelivery != NULL) {
        // A runner's message deleted by anybody but its runner: the runner prepares another.
        if (fDelivery->runner) {
            // A failed exchange loads the current value into state, so each turn tests what is
            // really there. The loop ends once kGone is stored or kOrphan is seen; kOrphan must
            // survive, as the runner has gone and nobody is left to prepare another message.
            int32 state = fDelivery->runner->state.load();
            while (state != platform::RunnerSlot::kOrphan &&
                   !fDelivery->runner->state.compare_exchange_weak(state,
                                                                   platform::RunnerSlot::kGone)) {
            }
        }
        // A sender still waiting learns that no reply will come.
        if (std::shared_ptr<platform::ReplySlot> slot = fDelivery->replySlot) {
            // The local shared pointer keeps the slot, and with it this mutex, alive until the
            // guard has unlocked it, even if the woken sender drops its own reference at once.
            std::lock_guard<std::mutex> lock(slot->lock);
            // When SendReply has already filled the slot, the real reply must stay; only an
            // unanswered slot gets B_NO_REPLY.
            if (!slot->answered) {
                slot->reply = BMessage(B_NO_REPLY);
                slot->answered = true;
                slot->arrived.Notify();
            }
        }
        delete fDelivery;
    }
    delete fData;
}

// Replaces the command and fields and takes over the source's drop state. The target's own reply
// slot, return address and runner are left as they were, so assigning to a received message does
// not cut it off from its sender.
BMessage& BMessage::operator=(const BMessage& other)
{
    if (this == &other)
        return *this;
    *fData = *other.fData;
    what = other.what;
    // If the source was not dropped, clearing the flag is enough: the old points stay in place,
    // but DropPoint looks at the flag before it uses them.
    if (other.fDelivery != NULL && other.fDelivery->dropped)
        platform::MarkDropped(*this, other.fDelivery->dropPoint, other.fDelivery->dropOffset);
    else if (fDelivery != NULL)
        fDelivery->dropped = false;
    return *this;
}

// Fields

int32 BMessage::CountNames(type_code type) const
{
    // Counts fields, not items: with two string fields of five items each and one int32 field,
    // B_STRING_TYPE gives 2 and B_ANY_TYPE gives 3.
    int32 count = 0;
    for (const MessageField& field : fData->fields) {
        if (type == B_ANY_TYPE || field.type == type)
            count++;
    }
    return count;
}

bool BMessage::IsEmpty() const
{
    return fData->fields.empty();
}

// Removes the fields only; what and the delivery state stay, so an emptied message can still be
// replied to. Data and string pointers obtained earlier from its fields are no longer valid.
status_t BMessage::MakeEmpty()
{
    fData->fields.clear();
    return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
    return GetInfo(name, typeFound, countFound, NULL);
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
    return GetInfo(name, typeFound, NULL, fixedSize);
}

// Each output is optional, and none is written on failure. The shorter overloads pass NULL for
// what they leave out.
status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound,
                           bool* fixedSize) const
{
    if (name == NULL)
        return B_BAD_VALUE;
    const MessageField* field = FindField(*fData, name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (typeFound != NULL)
        *typeFound = field->type;
    if (countFound != NULL)
        *countFound = static_cast<int32>(field->items.size());
    if (fixedSize != NULL)
        *fixedSize = field->fixedSize;
    return B_OK;
}

// Here index counts only the fields of the wanted type. With the fields a (int32), b (string) and
// c (int32), asking for B_INT32_TYPE and index 1 skips b and finds c. The name returned points
// into the field and lasts no longer than it does.
status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const MessageField& field : fData->fields) {
        if (type != B_ANY_TYPE && field.type != type)
            continue;
        if (seen++ == index) {
            if (nameFound != NULL)
                *nameFound = field.name.c_str();
            if (typeFound != NULL)
                *typeFound = field.type;
            if (countFound != NULL)
                *countFound = static_cast<int32>(field.items.size());
            return B_OK;
        }
    }
    // B_BAD_TYPE means that no field matched at all, which is also the answer for B_ANY_TYPE on an
    // empty message. B_BAD_INDEX means there were matches, but too few, so a caller counting
    // upwards can tell the end of the list from a missing type.
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

// Same lookup for callers that hold a plain char*. The text still belongs to the message, so it
// must not be written to or freed.
status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const
{
    const char* name = NULL;
    status_t status = GetInfo(type, index, &name, typeFound, countFound);
    if (status == B_OK && nameFound != NULL)
        *nameFound = const_cast<char*>(name);
    return status;
}

status_t BMessage::RemoveName(const char* name)
{
    if (name == NULL)
        return B_BAD_VALUE;
    // Stopping at the first match is enough, because AddData puts further items of a known name
    // into the existing field instead of making a second one.
    for (auto it = fData->fields.begin(); it != fData->fields.end(); ++it) {
        if (it->name == name) {
            fData->fields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
    if (name == NULL)
        return B_BAD_VALUE;
    MessageField* field = FindField(*fData, name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
    // Later items move down by one: after removing index 0 of three, the former 1 and 2 are 0 and
    // 1. Code that removes several items by index should go from the highest to the lowest.
    field->items.erase(field->items.begin() + index);
    // A field goes together with its last item. Its type and fixed size are forgotten too, so the
    // name can then be added again with another type.
    if (field->items.empty())
        return RemoveName(name);
    return B_OK;
}

void BMessage::PrintToStream() const
{
    // Takes the code apart from the highest byte down, so 0x41424344 prints as 'ABCD'. A zero byte
    // ends the text early: a small number such as 5 begins with three of them and prints as ''.
    char code[5] = {static_cast<char>(what >> 24), static_cast<char>(what >> 16),
                    static_cast<char>(what >> 8), static_cast<char>(what), 0};
    printf("BMessage('%s') {\n", code);
    for (const MessageField& field : fData->fields) {
        char type[5] = {static_cast<char>(field.type >> 24), static_cast<char>(field.type >> 16),
                        static_cast<char>(field.type >> 8), static_cast<char>(field.type), 0};
        for (size_t i = 0; i < field.items.size(); i++) {
            const std::vector<uint8>& item = field.items[i];
            printf("    %s[%zu], type '%s', %zd bytes", field.name.c_str(), i, type,
                   ItemSize(item));
            int32 int32Value;
            int64 int64Value;
            // The number cases check the item's size before copying, since raw data of any length
            // can carry these codes; if it does not fit, only the line's general part is printed.
            // Strings rely on the zero byte that MakeItem appends, and so does item[0] for a bool
            // of size 0.
            switch (field.type) {
            case B_STRING_TYPE:
                printf(": \"%s\"", reinterpret_cast<const char*>(item.data()));
                break;
            case B_BOOL_TYPE:
                printf(": %s", item[0] ? "true" : "false");
                break;
            case B_INT32_TYPE:
                if (ItemSize(item) == 4) {
                    memcpy(&int32Value, item.data(), 4);
                    printf(": %" PRId32, int32Value);
                }
                break;
            case B_INT64_TYPE:
                if (ItemSize(item) == 8) {
                    memcpy(&int64Value, item.data(), 8);
                    printf(": %" PRId64, int64Value);
                }
                break;
            default:
                break;
            }
            printf("\n");
        }
    }
    printf("}\n");
}

// Raw data

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
    // An item of 0 bytes is allowed, with data NULL or not, but not in a field declared as
    // fixed-size. B_ANY_TYPE is refused because it serves as the wildcard in lookups and could not
    // be told from a real type.
    if (name == NULL || strlen(name) > B_FIELD_NAME_LENGTH || type == B_ANY_TYPE || numBytes < 0 ||
        numBytes > kMaxItemSize || (data == NULL && numBytes > 0) || (isFixedSize && numBytes == 0))
        return B_BAD_VALUE;
    try {
        MessageField* field = FindField(*fData, name);
        // For an existing field its own type and fixedSize decide; the isFixedSize and count
        // arguments matter only when the field is created.
        if (field != NULL) {
            if (field->type != type)
                return B_BAD_TYPE;
            // The first item stands for the size of the whole field: once a 4-byte item has opened
            // a fixed-size field, adding 8 bytes gives B_BAD_VALUE.
            if (field->fixedSize && ItemSize(field->items.front()) != numBytes)
                return B_BAD_VALUE;
        }
        // Checked before the field is created, so a malformed nested message leaves no empty field
        // behind under its name.
        status_t status = CheckItem(type, data, numBytes);
        if (status != B_OK)
            return status;
        if (field == NULL) {
            MessageField added;
            added.name = name;
            added.type = type;
            added.fixedSize = isFixedSize;
            // count is only a hint for reserving memory, and no more than 64 places are taken on
            // the caller's word: a count of 100000 reserves 64, and the vector grows as items
            // really arrive.
            if (count > 1)
                added.items.reserve(static_cast<size_t>(std::min<int32>(count, 64)));
            fData->fields.push_back(std::move(added));
            field = &fData->fields.back();
        }
        field->items.push_back(MakeItem(data, numBytes));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

// The basis of the typed getters. *data points at the message's own bytes, not at a copy, and is
// good until the item is replaced or removed or the message is destroyed. The size leaves out
// MakeItem's extra byte. A wrong type is reported before a bad index.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
    if (name == NULL || data == NULL)
        return B_BAD_VALUE;
    const MessageField* field = FindField(*fData, name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
    const std::vector<uint8>& item = field->items[static_cast<size_t>(index)];
    *data = item.data();
    if (numBytes != NULL)
        *numBytes = ItemSize(item);
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    return ReplaceData(name, type, 0, data, numBytes);
}

// Overwrites an existing item and never creates a field or adds an item: a missing name gives
// B_NAME_NOT_FOUND, and an index equal to the number of items gives B_BAD_INDEX.
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
    if (name == NULL || numBytes < 0 || numBytes > kMaxItemSize || (data == NULL && numBytes > 0))
        return B_BAD_VALUE;
    MessageField* field = FindField(*fData, name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    // B_ANY_TYPE replaces the bytes whatever the field's type is, and the field keeps that type.
    // This is why the check of nested messages below uses field->type and not the argument.
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
    if (field->fixedSize && ItemSize(field->items.front()) != numBytes)
        return B_BAD_VALUE;
    status_t status = CheckItem(field->type, data, numBytes);
    if (status != B_OK)
        return status;
    try {
        // The new item is built in full before the old one is given up, so running out of memory
        // leaves the old value in place.
        field->items[static_cast<size_t>(index)] = MakeItem(data, numBytes);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

// A false answer does not tell a missing name from a wrong type or an index out of range; use
// FindData where the difference matters.
bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const void* data;
    return FindData(name, type, index, &data, NULL) == B_OK;
}

// Typed fields. Fixed-size values are stored in host byte order, which is little endian on every
// host the platform runs on; the flattened form is little endian.

#define PLATFORM_TYPED_FIELD(Name, Type, typeCode)                                                 \
    status_t BMessage::Add##Name(const char* name, Type value)                                     \
    {                                                                                              \
        return AddData(name, typeCode, &value, sizeof(Type), true);                                \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, Type* value) const                             \
    {                                                                                              \
        return FindValue(*this, name, typeCode, 0, value);                                         \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const                \
    {                                                                                              \
        return FindValue(*this, name, typeCode, index, value);                                     \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, Type value)                                 \
    {                                                                                              \
        return ReplaceData(name, typeCode, 0, &value, sizeof(Type));                               \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, int32 index, Type value)                    \
    {                                                                                              \
        return ReplaceData(name, typeCode, index, &value, sizeof(Type));                           \
    }                                                                                              \
    bool BMessage::Has##Name(const char* name, int32 index) const                                  \
    {                                                                                              \
        return HasData(name, typeCode, index);                                                     \
    }

// Each use defines six methods: Add, two forms of Find, two of Replace, and Has. AddInt32, for
// one, stores the 4 bytes of the value in a fixed-size field of B_INT32_TYPE, and FindInt32
// without an index reads item 0. The bytes are the value's form in memory, so the type's size is
// part of the stored format; the assertion below holds the sizes of bool, BPoint and BRect.
PLATFORM_TYPED_FIELD(Bool, bool, B_BOOL_TYPE)
PLATFORM_TYPED_FIELD(Int8, int8, B_INT8_TYPE)
PLATFORM_TYPED_FIELD(UInt8, uint8, B_UINT8_TYPE)
PLATFORM_TYPED_FIELD(Int16, int16, B_INT16_TYPE)
PLATFORM_TYPED_FIELD(UInt16, uint16, B_UINT16_TYPE)
PLATFORM_TYPED_FIELD(Int32, int32, B_INT32_TYPE)
PLATFORM_TYPED_FIELD(UInt32, uint32, B_UINT32_TYPE)
PLATFORM_TYPED_FIELD(Int64, int64, B_INT64_TYPE)
PLATFORM_TYPED_FIELD(UInt64, uint64, B_UINT64_TYPE)
PLATFORM_TYPED_FIELD(Float, float, B_FLOAT_TYPE)
PLATFORM_TYPED_FIELD(Double, double, B_DOUBLE_TYPE)
PLATFORM_TYPED_FIELD(Point, BPoint, B_POINT_TYPE)
PLATFORM_TYPED_FIELD(Rect, BRect, B_RECT_TYPE)

#undef PLATFORM_TYPED_FIELD

static_assert(sizeof(bool) == 1 && sizeof(BPoint) == 8 && sizeof(BRect) == 16);

status_t BMessage::AddString(const char* name, const char* string)
{
    if (string == NULL)
        return B_BAD_VALUE;
    // The terminator is counted as data, so "abc" takes 4 bytes and an empty string takes 1. The
    // field is not fixed-size, because its strings may differ in length.
    return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1), false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
    // Goes through the C string, so text after an embedded zero byte is not stored.
    return AddString(name, string.String());
}

status_t BMessage::FindString(const char* name, const char** string) const
{
    return FindString(name, 0, string);
}

// Returns the text inside the message without copying it; the caller must not free it, and it ends
// with the item. The BString overload below makes a copy that outlives the message.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    // Has to be tested here: FindData is handed the address of a local variable and would not
    // notice the caller's NULL.
    if (string == NULL)
        return B_BAD_VALUE;
    const void* data;
    status_t status = FindData(name, B_STRING_TYPE, index, &data, NULL);
    if (status == B_OK)
        *string = static_cast<const char*>(data);
    return status;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
    return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
    if (string == NULL)
        return B_BAD_VALUE;
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        string->SetTo(text);
    return status;
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
    return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
    if (string == NULL)
        return B_BAD_VALUE;
    // The new text may be longer or shorter than the old one, as fields made by AddString are not
    // fixed-size.
    return ReplaceData(name, B_STRING_TYPE, index, string,
                       static_cast<ssize_t>(strlen(string) + 1));
}

status_t BMessage::ReplaceString(const char* name, const BString& string)
{
    return ReplaceString(name, 0, string.String());
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
    return ReplaceString(name, index, string.String());
}

bool BMessage::HasString(const char* name, int32 index) const
{
    return HasData(name, B_STRING_TYPE, index);
}

// Stores the address itself, not what it points to, and takes no ownership. The receiver can use
// it only within the same address space and while the object still lives. NULL is a valid value to
// store.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer), true);
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
    return FindValue(*this, name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    return FindValue(*this, name, B_POINTER_TYPE, index, pointer);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
    return ReplaceData(name, B_POINTER_TYPE, 0, &pointer, sizeof(pointer));
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
    return ReplaceData(name, B_POINTER_TYPE, index, &pointer, sizeof(pointer));
}

bool BMessage::HasPointer(const char* name, int32 index) const
{
    return HasData(name, B_POINTER_TYPE, index);
}

// Stores a flattened snapshot: later changes to message do not reach the field, and the caller
// keeps its object. As the snapshot is complete before this message is touched, a message can even
// be added to itself.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    std::vector<uint8> flat;
    const status_t status = FlattenMessage(message, &flat);
    if (status != B_OK)
        return status;
    return AddData(name, B_MESSAGE_TYPE, flat.data(), static_cast<ssize_t>(flat.size()), false);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
    return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    if (message == NULL)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    // Rebuilds the nested message in the caller's object from the stored bytes, so changing the
    // result does not change the field.
    return message->Unflatten(static_cast<const char*>(data), size);
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
    return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
    std::vector<uint8> flat;
    const status_t status = FlattenMessage(message, &flat);
    if (status != B_OK)
        return status;
    return ReplaceData(name, B_MESSAGE_TYPE, index, flat.data(), static_cast<ssize_t>(flat.size()));
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
    return HasData(name, B_MESSAGE_TYPE, index);
}

// A messenger is kept as a flat record of kFlatSize bytes. Since that size is the same for every
// messenger, the field is fixed-size and ReplaceMessenger always fits a field made here.
status_t BMessage::AddMessenger(const char* name, BMessenger messenger)
{
    uint8 flat[platform::MessengerAccess::kFlatSize];
    platform::MessengerAccess::Flatten(messenger, flat);
    return AddData(name, B_MESSENGER_TYPE, flat, sizeof(flat), true);
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
    return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
    if (messenger == NULL)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = FindData(name, B_MESSENGER_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    // Unflatten gets no length and has to be given exactly kFlatSize bytes. Raw data stored under
    // B_MESSENGER_TYPE may be shorter, so it is turned away here.
    if (size != static_cast<ssize_t>(platform::MessengerAccess::kFlatSize))
        return B_BAD_DATA;
    *messenger = platform::MessengerAccess::Unflatten(static_cast<const uint8*>(data));
    return B_OK;
}

status_t BMessage::ReplaceMessenger(const char* name, BMessenger messenger)
{
    return ReplaceMessenger(name, 0, messenger);
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, BMessenger messenger)
{
    uint8 flat[platform::MessengerAccess::kFlatSize];
    platform::MessengerAccess::Flatten(messenger, flat);
    return ReplaceData(name, B_MESSENGER_TYPE, index, flat, sizeof(flat));
}

bool BMessage::HasMessenger(const char* name, int32 index) const
{
    return HasData(name, B_MESSENGER_TYPE, index);
}

// Delivery

bool BMessage::WasDropped() const
{
    return fDelivery != NULL && fDelivery->dropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
    // Tests the flag instead of reading the points directly: an assignment may have cleared
    // dropped and left old coordinates behind. A message that was not dropped gives (0, 0) for
    // both.
    if (!WasDropped()) {
        if (offset != NULL)
            *offset = BPoint(0, 0);
        return BPoint(0, 0);
    }
    if (offset != NULL)
        *offset = fDelivery->dropOffset;
    return fDelivery->dropPoint;
}

// True only while a sender is waiting on a reply slot that nobody has filled. A message that has
// just a return address gives false, though it can be replied to.
bool BMessage::IsSourceWaiting() const
{
    if (fDelivery == NULL || !fDelivery->replySlot)
        return false;
    // answered is shared with the waiting sender's side, so it is read under the slot's lock.
    std::lock_guard<std::mutex> lock(fDelivery->replySlot->lock);
    return !fDelivery->replySlot->answered;
}

bool BMessage::IsSourceRemote() const
{
    return false;
}

// Set by SendReply on the copy it hands over, not on the message the caller passed in; the
// caller's own reply object therefore still says false.
bool BMessage::IsReply() const
{
    return fDelivery != NULL && fDelivery->isReply;
}

const BMessage* BMessage::Previous() const
{
    return NULL;
}

// Gives a default-constructed BMessenger when there is no delivery state, so callers should check
// IsValid() before sending to it.
BMessenger BMessage::ReturnAddress() const
{
    return fDelivery != NULL ? fDelivery->replyTo : BMessenger();
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
    // The reply can live on the stack because the other overload copies it before returning.
    BMessage reply(command);
    return SendReply(&reply, replyTo);
}

// Takes one of two routes: into the reply slot if the sender waits for the answer, otherwise to
// the return address as a message of its own. Both use a copy, so the caller keeps reply. A
// message without delivery state, such as one that was never sent, gives B_BAD_REPLY.
status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t)
{
    if (reply == NULL)
        return B_BAD_VALUE;
    if (fDelivery == NULL)
        return B_BAD_REPLY;
    // Where an answer to this reply will go. It stays a default messenger if the caller names no
    // handler.
    BMessenger replyToReply;
    if (replyTo != NULL)
        replyToReply = BMessenger(replyTo);

    // The slot stays attached after it is filled, so a second reply gets B_DUPLICATE_REPLY here
    // and does not slip through to the return address below.
    if (std::shared_ptr<platform::ReplySlot> slot = fDelivery->replySlot) {
        std::lock_guard<std::mutex> lock(slot->lock);
        if (slot->answered)
            return B_DUPLICATE_REPLY;
        slot->reply = *reply;
        // Must follow the assignment above, which copies command, fields and drop state only; the
        // reply mark and the return address have to be set on the slot's own message.
        MessageDelivery& delivery = MessageAccess::Delivery(slot->reply);
        delivery.isReply = true;
        delivery.replyTo = replyToReply;
        // Set under the lock and before Notify, so a sender that wakes up finds the finished reply
        // and the flag together. The same flag stops the destructor from putting B_NO_REPLY over
        // it.
        slot->answered = true;
        slot->arrived.Notify();
        return B_OK;
    }
    // On this route nothing records that an answer was sent, so several replies to one message are
    // each delivered.
    if (!fDelivery->replyTo.IsValid())
        return B_BAD_REPLY;
    BMessage* copy = new BMessage(*reply);
    MessageDelivery& delivery = MessageAccess::Delivery(*copy);
    delivery.isReply = true;
    delivery.replyTo = replyToReply;
    // The result is that of the delivery: B_OK speaks for handing the reply over, not for its
    // having been handled.
    return platform::MessengerAccess::Deliver(fDelivery->replyTo, copy);
}
