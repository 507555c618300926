// The flattened form: exact round trips, the pinned byte layout, and refusal of damaged or
// hostile input without crashing or allocating beyond what the input justifies.
#include <Message.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

#include <DataIO.h>
#include <File.h>
#include <Messenger.h>

#include "app/MessageData.h"
#include "storage/BootVolume.h"

// Every allocation of the program goes through these, so a test can see the largest amount of
// memory held at once while it runs a piece of code.
namespace {
// Sizes are counted only while this is true, so allocations by the test framework outside
// PeakAllocation() leave the numbers alone.
std::atomic<bool> sCounting{false};
std::atomic<size_t> sLive{0};
std::atomic<size_t> sPeak{0};
constexpr size_t kHeader = 16; // keeps the size in front of each block, alignment preserved

// Puts the requested size in a header in front of the block and returns the address behind it.
// CountedFree() steps back by the same kHeader, so blocks from here must be released there and not
// with plain free().
void* CountedAllocate(size_t size)
{
    void* block = malloc(size + kHeader);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    if (sCounting.load()) {
        size_t live = sLive.fetch_add(size) + size;
        // Raises the peak to this thread's total. A failed exchange reloads peak, so the loop ends
        // either when the value is stored or when another thread has already recorded a higher
        // one.
        size_t peak = sPeak.load();
        while (live > peak && !sPeak.compare_exchange_weak(peak, live)) {
        }
    }
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    // A block allocated before counting began may be freed during it. Subtracting at most what is
    // live keeps the unsigned counter from wrapping: with 100 bytes live, freeing an older block
    // of 300 subtracts 100 and leaves 0.
    if (sCounting.load())
        sLive.fetch_sub(std::min(sLive.load(), *static_cast<size_t*>(block)));
    free(block);
}

// The most memory held at once by what run does, beyond what was held before.
template <typename Function> size_t PeakAllocation(Function run)
{
    // Both counters are reset before counting starts, so each call measures afresh; for the same
    // reason calls must not be nested.
    sLive = 0;
    sPeak = 0;
    sCounting = true;
    run();
    sCounting = false;
    return sPeak.load();
}
} // namespace

// Replacing the global operators brings the allocations inside the message code under the count
// too, not just those written in this test. The new and delete forms have to be replaced together,
// because each delete expects the header.
void* operator new(size_t size)
{
    return CountedAllocate(size);
}
void* operator new[](size_t size)
{
    return CountedAllocate(size);
}
void operator delete(void* pointer) noexcept
{
    CountedFree(pointer);
}
void operator delete[](void* pointer) noexcept
{
    CountedFree(pointer);
}
// The size the compiler passes is not needed; the header already holds it.
void operator delete(void* pointer, size_t) noexcept
{
    CountedFree(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    CountedFree(pointer);
}

namespace {

// The buffer is exactly FlattenedSize() long, so that function and Flatten() have to agree on the
// length.
std::vector<char> Flat(const BMessage& message)
{
    std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
    EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    return bytes;
}

// One message holding a field of every kind, several items in some.
BMessage EveryKindOfField()
{
    // A nested message with fields of its own makes the flattened form recursive, so the tests
    // that damage or cut the bytes also reach inside an inner message.
    BMessage nested('nest');
    nested.AddString("inner", "value");
    nested.AddInt8("tiny", -3);

    BMessage message('ever');
    message.AddBool("bool", true);
    message.AddBool("bool", false);
    message.AddInt8("int8", -128);
    message.AddUInt8("uint8", 255);
    message.AddInt16("int16", -32768);
    message.AddUInt16("uint16", 65535);
    message.AddInt32("int32", INT32_MIN);
    message.AddInt32("int32", 7);
    message.AddUInt32("uint32", UINT32_MAX);
    message.AddInt64("int64", INT64_MIN);
    message.AddUInt64("uint64", UINT64_MAX);
    message.AddFloat("float", -1.5f);
    message.AddDouble("double", 6.02214076e23);
    message.AddString("string", "text");
    message.AddString("string", "");
    message.AddString("string", BString("third"));
    message.AddPoint("point", BPoint(-1.25f, 3));
    message.AddRect("rect", BRect(0, 0, 70, 15));
    // Only the address value is stored and compared. It points to a local of this function and
    // must not be followed by a reader.
    message.AddPointer("pointer", &message);
    message.AddMessage("message", &nested);
    message.AddMessage("message", &nested);
    message.AddMessenger("messenger", BMessenger());
    message.AddData("colour", B_RGB_COLOR_TYPE, "\x10\x20\x30\xff", 4, true);
    // The zero byte in the middle shows that raw data goes by its length of 5 and does not stop at
    // a terminator.
    message.AddData("raw", B_RAW_TYPE, "ab\0cd", 5, false);
    // An item of no bytes is legal in a field of variable size and has to survive the round trip
    // as an item of its own.
    message.AddData("raw", B_RAW_TYPE, nullptr, 0, false);
    message.AddData("", B_RAW_TYPE, "unnamed", 7, false);
    return message;
}

// Walks both messages by index, so the order of the fields must match as well as their contents. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSameFields(const BMessage& a, const BMessage& b)
{
    EXPECT_EQ(a.what, b.what);
    ASSERT_EQ(a.CountNames(B_ANY_TYPE), b.CountNames(B_ANY_TYPE));
    for (int32 i = 0; i < a.CountNames(B_ANY_TYPE); i++) {
        const char* nameA;
        const char* nameB;
        type_code typeA, typeB;
        int32 countA, countB;
        ASSERT_EQ(a.GetInfo(B_ANY_TYPE, i, &nameA, &typeA, &countA), B_OK);
        ASSERT_EQ(b.GetInfo(B_ANY_TYPE, i, &nameB, &typeB, &countB), B_OK);
        SCOPED_TRACE(nameA);
        EXPECT_STREQ(nameA, nameB);
        EXPECT_EQ(typeA, typeB);
        ASSERT_EQ(countA, countB);
        bool fixedA, fixedB;
        a.GetInfo(nameA, &typeA, &fixedA);
        b.GetInfo(nameB, &typeB, &fixedB);
        EXPECT_EQ(fixedA, fixedB);
        for (int32 item = 0; item < countA; item++) {
            const void* dataA;
            const void* dataB;
            ssize_t sizeA, sizeB;
            ASSERT_EQ(a.FindData(nameA, typeA, item, &dataA, &sizeA), B_OK);
            ASSERT_EQ(b.FindData(nameB, typeB, item, &dataB, &sizeB), B_OK);
            // Has to stop here on a difference, since memcmp below reads sizeA bytes from both
            // items.
            ASSERT_EQ(sizeA, sizeB);
            EXPECT_EQ(memcmp(dataA, dataB, static_cast<size_t>(sizeA)), 0) << "item " << item;
        }
    }
}

void ExpectRefused(BMessage& message, const std::vector<char>& bytes)
{
    // Gives the message old content first, so the checks below prove that a refused Unflatten()
    // clears what was there instead of leaving it or a half-read result. It also lets callers
    // reuse one message for many attempts.
    message.AddInt32("stale", 1);
    message.what = 'old ';
    EXPECT_NE(message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.what, 0u);
}

// Overwrites four bytes in place, lowest byte first, whatever the host's byte order: 0x0000ff01
// becomes 01 ff 00 00. The caller must leave room for all four after the offset.
void Put32(std::vector<char>& bytes, size_t offset, uint32 value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

} // namespace

TEST(MessageFlattening, EveryFieldTypeRoundTripsByteExactly)
{
    const BMessage original = EveryKindOfField();
    const std::vector<char> bytes = Flat(original);

    BMessage restored;
    ASSERT_EQ(restored.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    ExpectSameFields(original, restored);
    // Flattening the copy again also catches differences that the field comparison does not look
    // at.
    EXPECT_EQ(Flat(restored), bytes);

    BMessage nested;
    ASSERT_EQ(restored.FindMessage("message", 1, &nested), B_OK);
    const char* inner = nullptr;
    EXPECT_EQ(nested.FindString("inner", &inner), B_OK);
    EXPECT_STREQ(inner, "value");
    // Starts as true so that the expected false must really have been read from the second item.
    bool second = true;
    EXPECT_EQ(restored.FindBool("bool", 1, &second), B_OK);
    EXPECT_FALSE(second);
}

TEST(MessageFlattening, WritesThePinnedLayout)
{
    BMessage message('abcd');
    message.AddBool("on", true);
    message.AddString("s", "hi");
    // The total of 59 is a header of 20 bytes, 19 for the field "on" and 20 for "s". The string's
    // item size is 3 because its terminating zero is stored too.
    const unsigned char expected[] = {
        'L', 't', 'M', 's', 1,   0,   0, 0,            // magic, version, flags
        'd', 'c', 'b', 'a', 59,  0,   0, 0,            // what, total size
        2,   0,   0,   0,                              // field count
        'L', 'O', 'O', 'B', 1,   2,   0, 0,            // type, fixed size, name length, reserved
        1,   0,   0,   0,   'o', 'n', 1, 0, 0, 0,   1, // one item; name; item size; item
        'R', 'T', 'S', 'C', 0,   1,   0, 0,            // a variable-size field
        1,   0,   0,   0,   's', 3,   0, 0, 0, 'h', 'i', 0,
    };
    std::vector<char> bytes = Flat(message);
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);
}

TEST(MessageFlattening, EveryTruncationAndAnyTrailingByteIsRefused)
{
    std::vector<char> bytes = Flat(EveryKindOfField());
    BMessage message;
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        // The copy holds exactly length bytes, so a reader that trusts the declared total would
        // run off the end of the allocation rather than into the remaining bytes.
        ExpectRefused(message, std::vector<char>(bytes.begin(), bytes.begin() + length));
    }
    // Now the buffer is one byte longer than the total size in its header, which must be refused
    // just like one that is too short.
    bytes.push_back(0);
    ExpectRefused(message, bytes);
}

TEST(MessageFlattening, AnythingAcceptedIsInCanonicalForm)
{
    // Damage every byte in turn: whatever is still accepted flattens back to the same bytes.
    const std::vector<char> bytes = Flat(EveryKindOfField());
    int accepted = 0;
    for (size_t at = 0; at < bytes.size(); at++) {
        // The three masks flip the lowest bit, the highest bit and all eight bits of the byte.
        for (char change : {'\x01', '\x80', '\xff'}) {
            std::vector<char> damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            BMessage message;
            if (message.Unflatten(damaged.data(), static_cast<ssize_t>(damaged.size())) != B_OK) {
                EXPECT_TRUE(message.IsEmpty());
                continue;
            }
            accepted++;
            // Comparing with the damaged bytes, not the original ones, shows that no change was
            // silently ignored or corrected while reading.
            EXPECT_EQ(Flat(message), damaged) << "byte " << at;
        }
    }
    EXPECT_GT(accepted, 0); // item bytes may change freely
}

TEST(MessageFlattening, HostileInputFailsWithoutAllocatingForItsClaims)
{
    BMessage small('smal');
    small.AddInt32("n", 1);
    const std::vector<char> base = Flat(small); // the field at 20, its item size at 33
    // The instrument itself: a valid message of 1 MiB does allocate what it holds.
    BMessage large;
    large.AddData("bulk", B_RAW_TYPE, std::string(1 << 20, 'x').data(), 1 << 20, false);
    const std::vector<char> largeBytes = Flat(large);
    // Without this check the upper bounds below would also hold if the counting did nothing at
    // all.
    EXPECT_GT(PeakAllocation([&] {
                  BMessage copy;
                  EXPECT_EQ(
                      copy.Unflatten(largeBytes.data(), static_cast<ssize_t>(largeBytes.size())),
                      B_OK);
              }),
              size_t(1) << 20);
    struct Case {
        const char* what;
        size_t offset;
        uint32 value;
    };
    // Each case overwrites four bytes of the 41-byte base. Offset 12 is the total size, 16 the
    // field count, 24 the fixed-size flag followed by the name length, 28 the item count and 33
    // the item size. Thus 0x0000ff01 at 24 keeps the flag at 1 and claims a name of 255 bytes.
    const Case cases[] = {
        {"huge field count", 16, 0x7fffffff}, {"huge item count", 28, 0x40000000},
        {"huge item size", 33, 0xffffffff},   {"zero item size", 33, 0},
        {"huge name length", 24, 0x0000ff01}, {"declared size beyond the buffer", 12, 0x7fffffff},
        {"unknown flags", 24, 0x0000027f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> hostile = base;
        Put32(hostile, c.offset, c.value);
        BMessage message;
        size_t peak = PeakAllocation([&] { ExpectRefused(message, hostile); });
        // The allowance of 4096 covers the stale field and small bookkeeping. For this base the
        // limit is 41 + 4096 = 4137 bytes, far below what the huge counts and sizes claim.
        EXPECT_LT(peak, hostile.size() + 4096);
    }
}

TEST(MessageFlattening, NestingIsLimited)
{
    // Build messages nested ever deeper until adding one more level is refused.
    BMessage deepest('deep');
    // Counts the innermost message as the first level, the way the limit does.
    int depth = 1;
    while (true) {
        BMessage outer('deep');
        if (outer.AddMessage("inner", &deepest) != B_OK)
            break;
        deepest = outer;
        depth++;
        // Ends the loop with a failure if AddMessage() never refuses; otherwise it would go on
        // nesting forever.
        ASSERT_LE(depth, platform::kMaxMessageDepth);
    }
    EXPECT_EQ(depth, platform::kMaxMessageDepth);
    std::vector<char> bytes = Flat(deepest);
    BMessage restored;
    ASSERT_EQ(restored.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(Flat(restored), bytes);

    // One level more, written by hand: a message whose only item is the deepest one.
    BMessage wrapper('wrap');
    // Added as raw data because AddMessage() would refuse this level. The bytes are the same; only
    // the type code has to be changed afterwards.
    wrapper.AddData("inner", B_RAW_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size()), false);
    std::vector<char> tooDeep = Flat(wrapper);
    const char type[4] = {'G', 'G', 'S', 'M'}; // B_MESSAGE_TYPE, little endian
    // The first field begins right after the 20-byte header, and its type code comes first.
    memcpy(tooDeep.data() + 20, type, 4);
    size_t peak = PeakAllocation([&] { ExpectRefused(restored, tooDeep); });
    EXPECT_LT(peak, tooDeep.size() + 4096);
}

TEST(MessageFlattening, StreamsCarryMessagesOneAfterAnother)
{
    BMallocIO stream;
    BMessage first('one ');
    first.AddString("k", "v");
    BMessage second('two ');
    ssize_t written = 0;
    ASSERT_EQ(first.Flatten(&stream, &written), B_OK);
    EXPECT_EQ(written, first.FlattenedSize());
    ASSERT_EQ(second.Flatten(&stream), B_OK);

    stream.Seek(0, SEEK_SET);
    BMessage read;
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    ExpectSameFields(first, read);
    // Works only if the first read consumed exactly its own message and left the stream at the
    // start of the second.
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    EXPECT_EQ(read.what, static_cast<uint32>('two '));
    // Nothing is left in the stream, and that is reported with the same code as data that is no
    // message.
    EXPECT_EQ(read.Unflatten(&stream), B_NOT_A_MESSAGE);

    BMemoryIO notAMessage(static_cast<const void*>("plain text"), 10);
    EXPECT_EQ(read.Unflatten(&notAMessage), B_NOT_A_MESSAGE);
}

TEST(MessageFlattening, AShortFileClaimingAHugeSizeAllocatesOnlyWhatItHolds)
{
    // A writable array, since mkdtemp() replaces the X characters in place.
    char folder[] = "/tmp/flatten-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Has to come before the files are opened, as their /boot paths depend on this root.
    ASSERT_EQ(platform::SetBootVolumeRoot(folder), B_OK);

    std::vector<char> claim = Flat(BMessage('big '));
    // One size exactly at the limit for streamed messages and one with all bits set, to reach both
    // ways of refusing.
    for (uint32 declared : {uint32(platform::kMaxStreamedMessageSize), uint32(0xffffffff)}) {
        SCOPED_TRACE(declared);
        // Replaces the total size in the header and leaves the rest of the message valid.
        Put32(claim, 12, declared);
        {
            // The inner scope closes the file before it is opened again for reading. It then holds
            // 30 bytes: a bare 20-byte header and 10 more.
            BFile file("/boot/home/claim", B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
            ASSERT_EQ(file.Write(claim.data(), claim.size()), static_cast<ssize_t>(claim.size()));
            ASSERT_EQ(file.Write("0123456789", 10), 10);
        }
        BFile file("/boot/home/claim", B_READ_ONLY);
        BMessage message;
        status_t status = B_OK;
        size_t peak = PeakAllocation([&] { status = message.Unflatten(&file); });
        // A size over the limit is turned down as such, while one at the limit is accepted as a
        // claim and fails because the file ends too early.
        EXPECT_EQ(status, declared > platform::kMaxStreamedMessageSize ? B_NO_MEMORY : B_BAD_DATA);
        EXPECT_TRUE(message.IsEmpty());
        // The bound is fixed and far below the declared sizes, so a buffer sized from the header
        // alone would exceed it.
        EXPECT_LT(peak, size_t(64 * 1024));
    }
    std::filesystem::remove_all(folder);
}
