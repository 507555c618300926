/*
 * Supplies default behaviour for streams, built on a few virtual calls. ReadExactly() and
 * WriteExactly() repeat Read() and Write() until the size is reached, and BPositionIO makes
 * sequential access out of Position(), ReadAt() or WriteAt(), and Seek().
 */
#include <DataIO.h>

#include <cstdint>

BDataIO::BDataIO() = default;

BDataIO::~BDataIO() = default;

ssize_t BDataIO::Read(void*, size_t)
{
    return B_UNSUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t)
{
    return B_UNSUPPORTED;
}

status_t BDataIO::Flush()
{
    return B_OK;
}

status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
    size_t done = 0;
    status_t status = B_OK;
    while (done < size) {
        ssize_t got = Read(static_cast<char*>(buffer) + done, size - done);
        if (got < 0) {
            status = static_cast<status_t>(got);
            break;
        }
        // The stream ended too early: 10 bytes wanted from a stream of 6 gives B_BAD_DATA with
        // *bytesRead at 6.
        if (got == 0) {
            status = B_BAD_DATA;
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (bytesRead != NULL)
        *bytesRead = done;
    return status;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
    size_t done = 0;
    status_t status = B_OK;
    while (done < size) {
        ssize_t put = Write(static_cast<const char*>(buffer) + done, size - done);
        if (put < 0) {
            status = static_cast<status_t>(put);
            break;
        }
        // A write without progress counts as an error; otherwise the loop might never end.
        if (put == 0) {
            status = B_IO_ERROR;
            break;
        }
        done += static_cast<size_t>(put);
    }
    // Filled in on failure too, so the caller knows how much went out.
    if (bytesWritten != NULL)
        *bytesWritten = done;
    return status;
}

BPositionIO::BPositionIO() = default;

BPositionIO::~BPositionIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
    off_t position = Position();
    if (position < 0)
        return static_cast<ssize_t>(position);
    ssize_t got = ReadAt(position, buffer, size);
    // The position advances by what was really read: at 100 with 40 bytes got, it becomes 140.
    // Errors and end of stream leave it alone.
    if (got > 0)
        Seek(position + got, SEEK_SET);
    return got;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
    off_t position = Position();
    if (position < 0)
        return static_cast<ssize_t>(position);
    ssize_t put = WriteAt(position, buffer, size);
    // As in Read(), a short write advances the position only by the bytes taken.
    if (put > 0)
        Seek(position + put, SEEK_SET);
    return put;
}

status_t BPositionIO::SetSize(off_t)
{
    return B_UNSUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
    if (size == NULL)
        return B_BAD_VALUE;
    // Without a size of its own, a stream's size is where its end is.
    BPositionIO* self = const_cast<BPositionIO*>(this);
    off_t position = Position();
    off_t end = self->Seek(0, SEEK_END);
    // The old position is put back before end is tested, so the error return passes through here
    // as well.
    self->Seek(position, SEEK_SET);
    if (end < 0)
        return static_cast<status_t>(end);
    *size = end;
    return B_OK;
}
