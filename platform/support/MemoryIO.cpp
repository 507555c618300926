/*
 * Implements a seekable stream over memory that the caller owns and must keep alive. Reads stop at
 * fSize, the end of the data, while writes may go on to fLength, the end of the buffer, and push
 * fSize along.
 */
#include <DataIO.h>

#include <algorithm>
#include <cstring>

#include "support/SeekPosition.h"

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fData(static_cast<char*>(data)), fLength(length), fSize(length), fPosition(0),
      fReadOnly(false)
{
}

// The const is cast away just to share fData with the writable form; the fReadOnly checks in
// WriteAt() and SetSize() are what protect the memory.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(const_cast<char*>(static_cast<const char*>(data))), fLength(length), fSize(length),
      fPosition(0), fReadOnly(true)
{
}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    if (static_cast<size_t>(position) >= fSize)
        return 0;
    size_t count = std::min(size, fSize - static_cast<size_t>(position));
    memcpy(buffer, fData + position, count);
    return static_cast<ssize_t>(count);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    if (static_cast<size_t>(position) >= fLength)
        return 0;
    // A write that does not fit is cut short: 5 bytes at position 8 of a 10-byte buffer store 2
    // and return 2.
    size_t count = std::min(size, fLength - static_cast<size_t>(position));
    memcpy(fData + position, buffer, count);
    fSize = std::max(fSize, static_cast<size_t>(position) + count);
    return static_cast<ssize_t>(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
    const off_t target =
        platform::SeekPosition(fPosition, static_cast<off_t>(fSize), position, seekMode);
    if (target < 0)
        return target;
    fPosition = target;
    return fPosition;
}

off_t BMemoryIO::Position() const
{
    return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (size < 0 || static_cast<size_t>(size) > fLength)
        return B_BAD_VALUE;
    // No bytes are touched: growing again shows whatever the buffer holds there.
    fSize = static_cast<size_t>(size);
    return B_OK;
}
