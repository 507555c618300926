/*
 * Checks streams over memory: one that grows as it is written, one laid over a fixed array, and
 * the exact-length read on top. Each test runs its calls in sequence on one stream, so an
 * expectation depends on the position and length the earlier calls left.
 */
#include <DataIO.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(MallocIO, GrowsWithWritesAndReadsBack)
{
    BMallocIO io;
    EXPECT_EQ(io.Write("hello", 5), 5);
    EXPECT_EQ(io.WriteAt(8, "!", 1), 1); // leaves a zero-filled gap
    EXPECT_EQ(io.BufferLength(), 9u);
    // WriteAt leaves the position at 5, where Write put it, though the length is now 8 + 1 = 9.
    EXPECT_EQ(io.Position(), 5);
    EXPECT_EQ(io.Seek(0, SEEK_SET), 0);
    char buffer[16] = {};
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 9);
    EXPECT_EQ(std::string(buffer, 9), std::string("hello\0\0\0!", 9));
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 0);
    off_t size = 0;
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(io.Seek(-1, SEEK_SET), B_BAD_VALUE);
    // Absurd positions fail instead of allocating.
    EXPECT_EQ(io.WriteAt(off_t(1) << 40, "x", 1), B_NO_MEMORY);
    EXPECT_EQ(io.SetSize(off_t(1) << 40), B_BAD_VALUE);
}

TEST(MemoryIO, StaysInsideItsBuffer)
{
    char storage[4] = {'a', 'b', 'c', 'd'};
    BMemoryIO io(storage, sizeof(storage));
    // From offset 2 only two of the three bytes fit, so the count comes back shortened.
    EXPECT_EQ(io.WriteAt(2, "XYZ", 3), 2);
    EXPECT_EQ(std::string(storage, 4), "abXY");
    EXPECT_EQ(io.WriteAt(4, "Q", 1), 0);

    const char constant[] = "read only";
    BMemoryIO readOnly(static_cast<const void*>(constant), 4);
    EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
    char buffer[8] = {};
    EXPECT_EQ(readOnly.ReadAt(1, buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "ead");
}

TEST(DataIO, ReadExactlyReportsAShortStream)
{
    const char data[] = "abc";
    BMemoryIO io(static_cast<const void*>(data), 3);
    char buffer[8];
    size_t got = 0;
    EXPECT_EQ(io.ReadExactly(buffer, 5, &got), B_BAD_DATA);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(io.Seek(0, SEEK_SET), 0);
    EXPECT_EQ(io.ReadExactly(buffer, 3), B_OK);
}
