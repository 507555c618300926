/*
 * Implements the desktop API's string as a thin layer over std::string. The layer adds what that
 * class lacks: NULL texts, negative lengths and out-of-range indexes are turned into harmless
 * values before the call goes through. Constructors and assignments from C text pass through
 * SetTo(), and number output goes through two helpers, one for integers and one for floating
 * point. Modifying methods return the string itself, so calls can be chained.
 */
#include <String.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "support/HotPath.h"

namespace {

// Length of text, but no more than maxLength bytes are looked at.
size_t BoundedLength(const char* text, int32 maxLength)
{
    // The negative case must go before the cast, which would turn it into a huge size.
    if (text == NULL || maxLength <= 0)
        return 0;
    // strnlen() stops at the limit, so text needs no terminator within maxLength bytes.
    return strnlen(text, static_cast<size_t>(maxLength));
}

// Whole numbers in decimal, as printf's %d and %u write them, without a format to parse: a clock
// appends a few of them on every tick.
template <typename T> void AppendInteger(std::string& to, T value)
{
    // The longest 64-bit value takes 20 characters, sign included, so to_chars() cannot run out of
    // room. It writes no terminator; result.ptr marks the end.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // A character at a time: the few figures fit the string's own storage, and push_back, unlike
    // append, does not call into the C++ library for them.
    for (const char* c = buffer; c < result.ptr; c++)
        to.push_back(*c);
}

// Formats through snprintf(), which returns the length it wanted, not the length that fitted. The
// minimum caps that at 63, the characters the buffer can hold besides its terminator, so append()
// does not read past it.
template <typename T> void AppendNumber(std::string& to, const char* format, T value)
{
    char buffer[64];
    int length = snprintf(buffer, sizeof(buffer), format, value);
    if (length > 0)
        to.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof(buffer) - 1));
}

} // namespace

BString::BString() = default;

BString::BString(const char* text)
{
    SetTo(text);
}

BString::BString(const char* text, int32 maxLength)
{
    SetTo(text, maxLength);
}

BString::BString(const BString& other) = default;

BString::BString(BString&& other) noexcept = default;

BString::~BString() = default;

PLATFORM_HOT char BString::ByteAt(int32 index) const
{
    // The sign is tested first, since a negative index cast to size_t would be a huge one. An
    // index equal to the length gives 0 as well.
    if (index < 0 || static_cast<size_t>(index) >= fString.size())
        return 0;
    return fString[static_cast<size_t>(index)];
}

PLATFORM_HOT BString& BString::SetTo(const char* text)
{
    // Emptying (the clock's every tick, six times) is done here, without the library's assign.
    if (text == NULL || *text == '\0')
        fString.clear();
    else
        fString.assign(text);
    return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
    // NULL becomes an empty text with length 0, so the string is emptied.
    fString.assign(text == NULL ? "" : text, BoundedLength(text, maxLength));
    return *this;
}

BString& BString::SetTo(const BString& other)
{
    fString.assign(other.fString);
    return *this;
}

BString& BString::SetTo(char c, int32 count)
{
    // A count of zero or less empties the string.
    fString.assign(count > 0 ? static_cast<size_t>(count) : 0, c);
    return *this;
}

BString& BString::Truncate(int32 newLength, bool)
{
    // A negative length counts as 0 and empties the string.
    if (newLength < 0)
        newLength = 0;
    if (static_cast<size_t>(newLength) < fString.size())
        fString.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::Append(const char* text)
{
    // NULL leaves the string as it was, whereas SetTo() empties it.
    if (text != NULL)
        fString.append(text);
    return *this;
}

BString& BString::Append(const char* text, int32 length)
{
    if (text != NULL)
        fString.append(text, BoundedLength(text, length));
    return *this;
}

BString& BString::Append(const BString& other)
{
    fString.append(other.fString);
    return *this;
}

BString& BString::Append(const BString& other, int32 length)
{
    // std::string cuts the length to what other has: 10 bytes of "abc" append 3. Zero or less
    // appends nothing.
    if (length > 0)
        fString.append(other.fString, 0, static_cast<size_t>(length));
    return *this;
}

BString& BString::Append(char c, int32 count)
{
    if (count > 0)
        fString.append(static_cast<size_t>(count), c);
    return *this;
}

BString& BString::Prepend(const char* text)
{
    if (text != NULL)
        fString.insert(0, text);
    return *this;
}

BString& BString::operator=(const BString& other)
{
    if (this != &other)
        fString.assign(other.fString);
    return *this;
}

BString& BString::operator=(BString&& other) noexcept = default;

PLATFORM_HOT BString& BString::operator=(const char* text)
{
    return SetTo(text);
}

BString& BString::operator=(char c)
{
    // The result has length 1 for any c, even a NUL byte.
    return SetTo(c, 1);
}

PLATFORM_HOT BString& BString::operator<<(int value)
{
    AppendInteger(fString, value);
    return *this;
}

BString& BString::operator<<(unsigned int value)
{
    AppendInteger(fString, value);
    return *this;
}

BString& BString::operator<<(long value)
{
    AppendInteger(fString, value);
    return *this;
}

BString& BString::operator<<(unsigned long value)
{
    AppendInteger(fString, value);
    return *this;
}

BString& BString::operator<<(long long value)
{
    AppendInteger(fString, value);
    return *this;
}

BString& BString::operator<<(unsigned long long value)
{
    AppendInteger(fString, value);
    return *this;
}

BString& BString::operator<<(float value)
{
    // Two decimals are always written, so 2.5 is appended as "2.50".
    AppendNumber(fString, "%.2f", static_cast<double>(value));
    return *this;
}

BString& BString::operator<<(double value)
{
    AppendNumber(fString, "%.2f", value);
    return *this;
}

int BString::Compare(const BString& other) const
{
    // Just the sign of the result has a meaning; the header's comparison operators test it against
    // 0.
    return fString.compare(other.fString);
}

int BString::Compare(const char* text) const
{
    return fString.compare(text == NULL ? "" : text);
}

int BString::ICompare(const char* text) const
{
    // strcasecmp() works on C strings, so the comparison ends at the first NUL byte, unlike
    // Compare().
    return strcasecmp(fString.c_str(), text == NULL ? "" : text);
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
    if (text == NULL || fromOffset < 0)
        return B_ERROR;
    // The search starts at fromOffset, but the result counts from the start of the string: "bc" in
    // "abcabc" from 2 is found at 4. An offset past the end finds nothing and gives B_ERROR.
    size_t found = fString.find(text, static_cast<size_t>(fromOffset));
    return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
    if (fromOffset < 0)
        return B_ERROR;
    size_t found = fString.find(c, static_cast<size_t>(fromOffset));
    return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}

int32 BString::FindLast(char c) const
{
    // Searches backwards from the end: '/' in "a/b/c" gives 3.
    size_t found = fString.rfind(c);
    return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}
