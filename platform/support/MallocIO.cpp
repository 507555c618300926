/*
 * Implements a seekable stream over a heap buffer that grows on writing. The vector's size is the
 * length of the data; the position is kept apart from it and may lie past the end.
 */
#include <DataIO.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "support/SeekPosition.h"

BMallocIO::BMallocIO() : fPosition(0) {}

BMallocIO::~BMallocIO() = default;

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    if (static_cast<size_t>(position) >= fData.size())
        return 0;
    size_t count = std::min(size, fData.size() - static_cast<size_t>(position));
    memcpy(buffer, fData.data() + position, count);
    return static_cast<ssize_t>(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    // Subtracting from kMaxSize instead of adding position and size keeps the check itself from
    // overflowing.
    if (static_cast<size_t>(position) > kMaxSize || size > kMaxSize - static_cast<size_t>(position))
        return B_NO_MEMORY;
    size_t end = static_cast<size_t>(position) + size;
    try {
        // resize() zeroes any gap: 2 bytes written at 10 into a 4-byte stream make it 12 long,
        // with bytes 4 to 9 zero. It may also move the storage, which invalidates pointers from
        // Buffer().
        if (end > fData.size())
            fData.resize(end);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    memcpy(fData.data() + position, buffer, size);
    return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
    const off_t target =
        platform::SeekPosition(fPosition, static_cast<off_t>(fData.size()), position, seekMode);
    if (target < 0)
        return target;
    fPosition = target;
    return fPosition;
}

off_t BMallocIO::Position() const
{
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
    if (size < 0 || static_cast<size_t>(size) > kMaxSize)
        return B_BAD_VALUE;
    try {
        // fPosition stays put when the data shrinks; reading from beyond the new end then gives 0
        // bytes.
        fData.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

void BMallocIO::SetBlockSize(size_t) {}

const void* BMallocIO::Buffer() const
{
    return fData.data();
}

size_t BMallocIO::BufferLength() const
{
    return fData.size();
}
