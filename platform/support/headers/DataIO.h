// Byte streams: BDataIO reads and writes in sequence, BPositionIO at positions. BMallocIO keeps
// its bytes in a growing heap buffer, BMemoryIO in a fixed buffer it does not own.
#pragma once

#include <cstdio>
#include <vector>

#include <SupportDefs.h>

class BDataIO {
public:
    BDataIO();
    virtual ~BDataIO();

    // The number of bytes moved (0 at the end of the data), or a negative status.
    // The base class supports neither: B_UNSUPPORTED.
    virtual ssize_t Read(void* buffer, size_t size);
    virtual ssize_t Write(const void* buffer, size_t size);
    virtual status_t Flush();

    // Loop until size bytes have moved: B_OK; B_BAD_DATA when the data ends early; or the
    // stream's error. The count argument, when given, receives the bytes that did move.
    status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = NULL);
    status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = NULL);

private:
    BDataIO(const BDataIO&) = delete;
    BDataIO& operator=(const BDataIO&) = delete;
};

class BPositionIO : public BDataIO {
public:
    BPositionIO();
    virtual ~BPositionIO();

    // At the current position, which moves by the bytes moved.
    virtual ssize_t Read(void* buffer, size_t size);
    virtual ssize_t Write(const void* buffer, size_t size);

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

    // seekMode is SEEK_SET, SEEK_CUR or SEEK_END; the new position or a negative status.
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;
    virtual off_t Position() const = 0;

    virtual status_t SetSize(off_t size);
    virtual status_t GetSize(off_t* size) const;
};

class BMemoryIO : public BPositionIO {
public:
    // A stream over length bytes at data; the const form is read-only.
    BMemoryIO(void* data, size_t length);
    BMemoryIO(const void* data, size_t length);
    virtual ~BMemoryIO();

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
    // Writes only inside the buffer; B_NOT_ALLOWED for a read-only one.
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
    virtual off_t Seek(off_t position, uint32 seekMode);
    virtual off_t Position() const;
    // Only up to the buffer's length.
    virtual status_t SetSize(off_t size);

private:
    char* fData;
    size_t fLength; // the buffer's capacity
    size_t fSize;   // the bytes of data in it
    off_t fPosition;
    bool fReadOnly;
};

class BMallocIO : public BPositionIO {
public:
    BMallocIO();
    virtual ~BMallocIO();

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
    // Grows the buffer as needed; B_NO_MEMORY beyond kMaxSize.
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
    virtual off_t Seek(off_t position, uint32 seekMode);
    virtual off_t Position() const;
    virtual status_t SetSize(off_t size);

    // Accepted for compatibility; the buffer grows geometrically anyway.
    void SetBlockSize(size_t blockSize);
    const void* Buffer() const;
    size_t BufferLength() const;

    // The largest buffer a BMallocIO holds, in bytes.
    static constexpr size_t kMaxSize = size_t(1) << 30;

private:
    std::vector<char> fData;
    off_t fPosition;
};
