/*
 * Pins down the string class through small literal cases: numbers streamed in as text, storage
 * that survives emptying, and the limits of indexing, comparing and searching. Each test builds
 * its own strings, so none depends on another.
 */
#include <String.h>

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

TEST(String, StreamsNumbersAsDecimalText)
{
    struct Case {
        BString text;
        const char* expected;
    };
    // Floating values come out with two rounded decimals, so -0.126 reads -0.13. Booleans come out
    // as words, not as 1 and 0.
    const Case cases[] = {
        {BString() << 0, "0"},
        {BString() << -5, "-5"},
        {BString() << INT32_MIN, "-2147483648"},
        {BString() << UINT32_MAX, "4294967295"},
        {BString() << static_cast<int64>(INT64_MIN), "-9223372036854775808"},
        {BString() << static_cast<uint64>(UINT64_MAX), "18446744073709551615"},
        {BString() << 1.5f, "1.50"},
        {BString() << -0.126, "-0.13"},
        {BString("t") << 'x' << "=" << 07, "tx=7"},
        {BString() << true << ' ' << false, "true false"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text.String(), c.expected);
}

TEST(String, KeepsItsStorageWhenEmptiedAndRefilled)
{
    BString text("a string long enough to live on the heap, not inline");
    // Kept only to compare addresses: a refill that allocated anew would normally give a different
    // pointer.
    const char* storage = text.String();
    text.Truncate(0);
    text << "refill " << 42;
    EXPECT_EQ(text.String(), storage);
    text.SetTo("");
    text += "again";
    EXPECT_EQ(text.String(), storage);
    EXPECT_EQ(text, "again");
}

TEST(String, BoundsAndComparisons)
{
    BString text("hello", 3);
    EXPECT_EQ(text.Length(), 3);
    EXPECT_EQ(text, "hel");
    EXPECT_EQ(text[2], 'l');
    // Index 3 equals the length and reads as the terminating 0.
    EXPECT_EQ(text[3], 0);
    EXPECT_EQ(text.ByteAt(-1), 0);
    EXPECT_EQ(BString(nullptr), "");
    EXPECT_EQ(BString("abc").Truncate(10), "abc");

    EXPECT_LT(BString("abc"), BString("abd"));
    EXPECT_GT(BString("b"), "abc");
    // With the literal on the left, these need operators that accept a plain C string first.
    EXPECT_TRUE("abc" == BString("abc"));
    EXPECT_TRUE("abc" <= BString("abc"));
    EXPECT_FALSE("abd" <= BString("abc"));
    EXPECT_TRUE("abd" >= BString("abc"));
    // A string stands where the text is wanted, as the one String() gives.
    const char* raw = text;
    EXPECT_EQ(raw, text.String());
    EXPECT_NE(BString("abc"), BString("ABC"));
    EXPECT_EQ(BString("abc").ICompare("ABC"), 0);
    EXPECT_EQ(BString("a.b.c").FindFirst("."), 1);
    EXPECT_EQ(BString("a.b.c").FindLast('.'), 3);
    EXPECT_EQ(BString("abc").FindFirst("x"), B_ERROR);
}
