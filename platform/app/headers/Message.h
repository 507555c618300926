// A message: a code (what) and typed, named fields.
//
// Each field has a name, a type code, a fixed-size flag and one or more items, kept in the order
// they were added; fields keep their order too. Status codes of the accessors:
//   B_BAD_VALUE       a NULL name or output, or an item whose size does not fit a fixed-size field
//   B_NAME_NOT_FOUND  no field of that name
//   B_BAD_TYPE        the field has another type (also when adding to it)
//   B_BAD_INDEX       no item at that index
// A failed Find leaves its output untouched.
//
// Flatten() writes the platform's own little-endian format (described where it is implemented);
// Unflatten() accepts only well-formed input and leaves the message empty on any error.
#pragma once

#include <new>

#include <AppDefs.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

class BDataIO;
class BHandler;
class BMessenger;

namespace platform {
struct MessageAccess;
struct MessageData;
struct MessageDelivery;
} // namespace platform

// The longest field name, in bytes.
#define B_FIELD_NAME_LENGTH 255

class BMessage {
public:
    uint32 what;

    BMessage();
    BMessage(uint32 what);
    // Copies the code and every field; not the delivery state (a copy is not waited on).
    BMessage(const BMessage& other);
    virtual ~BMessage();
    BMessage& operator=(const BMessage& other);

    // Fields
    int32 CountNames(type_code type) const;
    bool IsEmpty() const;
    status_t MakeEmpty();
    // Type and item count of a field; fixedSize tells whether its items all have one size.
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound,
                     bool* fixedSize) const;
    // The index-th field of the type (B_ANY_TYPE: of any type). The name stays valid while the
    // field exists. B_BAD_TYPE when no field has the type, B_BAD_INDEX past the last one.
    status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
                     int32* countFound = NULL) const;
    status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                     int32* countFound = NULL) const;
    status_t RemoveName(const char* name);
    // Removes one item; the field goes when its last item does.
    status_t RemoveData(const char* name, int32 index = 0);
    void PrintToStream() const;

    // Raw data. count is a hint of how many items will follow.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    bool HasData(const char* name, type_code type, int32 index = 0) const;

    status_t AddBool(const char* name, bool value);
    status_t AddInt8(const char* name, int8 value);
    status_t AddUInt8(const char* name, uint8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddUInt16(const char* name, uint16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddUInt32(const char* name, uint32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddUInt64(const char* name, uint64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const BString& string);
    status_t AddPoint(const char* name, BPoint point);
    status_t AddRect(const char* name, BRect rect);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddMessage(const char* name, const BMessage* message);
    status_t AddMessenger(const char* name, BMessenger messenger);

    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindUInt8(const char* name, uint8* value) const;
    status_t FindUInt8(const char* name, int32 index, uint8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindUInt16(const char* name, uint16* value) const;
    status_t FindUInt16(const char* name, int32 index, uint16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindUInt32(const char* name, uint32* value) const;
    status_t FindUInt32(const char* name, int32 index, uint32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindUInt64(const char* name, uint64* value) const;
    status_t FindUInt64(const char* name, int32 index, uint64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    // The pointer stays valid while the message lives and the field is not changed.
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, BString* string) const;
    status_t FindString(const char* name, int32 index, BString* string) const;
    status_t FindPoint(const char* name, BPoint* point) const;
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    status_t FindRect(const char* name, BRect* rect) const;
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t FindMessenger(const char* name, BMessenger* messenger) const;
    status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;

    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceUInt8(const char* name, uint8 value);
    status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceUInt16(const char* name, uint16 value);
    status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceUInt32(const char* name, uint32 value);
    status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceUInt64(const char* name, uint64 value);
    status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplaceString(const char* name, const char* string);
    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const BString& string);
    status_t ReplaceString(const char* name, int32 index, const BString& string);
    status_t ReplacePoint(const char* name, BPoint point);
    status_t ReplacePoint(const char* name, int32 index, BPoint point);
    status_t ReplaceRect(const char* name, BRect rect);
    status_t ReplaceRect(const char* name, int32 index, BRect rect);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    status_t ReplaceMessage(const char* name, const BMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    status_t ReplaceMessenger(const char* name, BMessenger messenger);
    status_t ReplaceMessenger(const char* name, int32 index, BMessenger messenger);

    bool HasBool(const char* name, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasUInt8(const char* name, int32 index = 0) const;
    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasUInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasUInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasUInt64(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasDouble(const char* name, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasRect(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;
    bool HasMessenger(const char* name, int32 index = 0) const;

    // Flattening. Flatten into a buffer needs FlattenedSize() bytes (B_BAD_VALUE when smaller);
    // Unflatten of a buffer or stream fails with B_NOT_A_MESSAGE (not this format), B_BAD_DATA
    // (damaged, truncated, too deep) or B_NO_MEMORY, and leaves the message empty.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(BDataIO* stream, ssize_t* size = NULL) const;
    status_t Unflatten(const char* buffer, ssize_t size);
    status_t Unflatten(BDataIO* stream);

    // Delivery
    // True for a message delivered by drag and drop; DropPoint gives where it was dropped (and,
    // in offset, where the dragged image was grabbed). Other messages: false and (0, 0).
    bool WasDropped() const;
    BPoint DropPoint(BPoint* offset = NULL) const;
    // True while a sender waits synchronously for this message's reply.
    bool IsSourceWaiting() const;
    bool IsSourceRemote() const;
    // True when this message is itself a reply.
    bool IsReply() const;
    // The message this one answers, for a reply; NULL otherwise.
    const BMessage* Previous() const;
    // Whom a reply goes to (invalid when nobody asked for one).
    BMessenger ReturnAddress() const;
    // Answers the message: to the waiting sender, else to the reply handler it names.
    // B_BAD_REPLY when nobody can take a reply, B_DUPLICATE_REPLY for a second one to a waiting
    // sender.
    status_t SendReply(uint32 command, BHandler* replyTo = NULL);
    status_t SendReply(BMessage* reply, BHandler* replyTo = NULL,
                       bigtime_t timeout = B_INFINITE_TIMEOUT);

    void* operator new(size_t size);
    void* operator new(size_t, void* pointer);
    void* operator new(size_t, const std::nothrow_t& noThrow) noexcept;
    void operator delete(void* pointer, size_t size);

private:
    // The API keeps this old form private and unusable; declaring it makes BMessage(0) ambiguous
    // here too, as it is there.
    BMessage(BMessage* message) = delete;

    friend struct platform::MessageAccess;
    platform::MessageData* fData;         // the fields; never NULL
    platform::MessageDelivery* fDelivery; // set only on messages in or from a queue
};
