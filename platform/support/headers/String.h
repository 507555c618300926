// A byte string with the desktop API's interface. Lengths are in bytes; the text is kept
// NUL-terminated so String() can be handed to C functions.
#pragma once

#include <string>

#include <SupportDefs.h>

class BString {
public:
    BString();
    BString(const char* text);
    // At most maxLength bytes of text (fewer if it ends sooner).
    BString(const char* text, int32 maxLength);
    BString(const BString& other);
    BString(BString&& other) noexcept;
    ~BString();

    const char* String() const { return fString.c_str(); }
    int32 Length() const { return static_cast<int32>(fString.size()); }
    bool IsEmpty() const { return fString.empty(); }

    // The byte at index; 0 for an index outside the string.
    char operator[](int32 index) const { return ByteAt(index); }
    char ByteAt(int32 index) const;

    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);
    BString& SetTo(const BString& other);
    BString& SetTo(char c, int32 count);
    // Shortens the string to newLength bytes; a longer newLength leaves it as it is.
    // The storage is kept, so refilling a short string does not allocate.
    // `lazy` is accepted for compatibility: the storage is always kept, as lazily as can be.
    BString& Truncate(int32 newLength, bool lazy = true);

    BString& Append(const char* text);
    BString& Append(const char* text, int32 length);
    BString& Append(const BString& other);
    BString& Append(const BString& other, int32 length);
    BString& Append(char c, int32 count);
    BString& Prepend(const char* text);

    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    BString& operator=(const char* text);
    BString& operator=(char c);

    BString& operator+=(const BString& other) { return Append(other); }
    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(char c) { return Append(c, 1); }

    // Appends text; numbers in decimal, a minus sign before negative values; floating point
    // numbers with two decimals.
    BString& operator<<(const char* text) { return Append(text); }
    BString& operator<<(const BString& other) { return Append(other); }
    BString& operator<<(char c) { return Append(c, 1); }
    // "true" or "false".
    BString& operator<<(bool value) { return Append(value ? "true" : "false"); }
    BString& operator<<(int value);
    BString& operator<<(unsigned int value);
    BString& operator<<(long value);
    BString& operator<<(unsigned long value);
    BString& operator<<(long long value);
    BString& operator<<(unsigned long long value);
    BString& operator<<(float value);
    BString& operator<<(double value);

    // Byte-wise comparison; a NULL text compares as the empty string.
    int Compare(const BString& other) const;
    int Compare(const char* text) const;
    int ICompare(const char* text) const;

    // Offset of the first occurrence, or B_ERROR when there is none.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(char c) const;

    bool operator==(const BString& other) const { return Compare(other) == 0; }
    bool operator!=(const BString& other) const { return Compare(other) != 0; }
    bool operator<(const BString& other) const { return Compare(other) < 0; }
    bool operator<=(const BString& other) const { return Compare(other) <= 0; }
    bool operator>(const BString& other) const { return Compare(other) > 0; }
    bool operator>=(const BString& other) const { return Compare(other) >= 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator<(const char* text) const { return Compare(text) < 0; }
    bool operator<=(const char* text) const { return Compare(text) <= 0; }
    bool operator>(const char* text) const { return Compare(text) > 0; }
    bool operator>=(const char* text) const { return Compare(text) >= 0; }

    // The text, as String() gives it.
    operator const char*() const { return String(); }

private:
    std::string fString;
};

inline bool operator==(const char* text, const BString& string)
{
    return string == text;
}
inline bool operator!=(const char* text, const BString& string)
{
    return string != text;
}
inline bool operator<(const char* text, const BString& string)
{
    return string > text;
}
inline bool operator>(const char* text, const BString& string)
{
    return string < text;
}
inline bool operator<=(const char* text, const BString& string)
{
    return string >= text;
}
inline bool operator>=(const char* text, const BString& string)
{
    return string <= text;
}
