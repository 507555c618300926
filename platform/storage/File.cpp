#include <File.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>

#include "storage/BootVolume.h"
#include "storage/EntryRefAccess.h"
#include "storage/LeftAlone.h"

namespace {

// One host call moves at most this many bytes; bigger requests loop.
constexpr size_t kMaxChunk = SSIZE_MAX;

} // namespace

// The other constructors delegate here first, because SetTo() begins with Unset(), which would
// otherwise close whatever number fFd happened to hold.
BFile::BFile() : fFd(-1), fMode(0), fStatus(B_NO_INIT) {}

BFile::BFile(const char* path, uint32 openMode) : BFile()
{
    SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : BFile()
{
    SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : BFile()
{
    SetTo(entry, openMode);
}

BFile::~BFile()
{
    Unset();
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    Unset();
    int flags;
    switch (openMode & 0x3) {
    case B_READ_ONLY:
        flags = O_RDONLY;
        break;
    case B_WRITE_ONLY:
        flags = O_WRONLY;
        break;
    case B_READ_WRITE:
        flags = O_RDWR;
        break;
    default:
        return fStatus = B_BAD_VALUE;
    }
    bool writable = (openMode & 0x3) != B_READ_ONLY;
    if (openMode & B_CREATE_FILE) {
        flags |= O_CREAT;
        if (openMode & B_FAIL_IF_EXISTS)
            flags |= O_EXCL;
    }
    if ((openMode & B_ERASE_FILE) && writable)
        flags |= O_TRUNC;

    std::string normalized;
    if (path == NULL || platform::NormalizeBootPath(path, &normalized) != B_OK)
        normalized.clear();
    const bool creating = (flags & O_CREAT) != 0;
    // Why a file that is there could not be opened: for one to read, said once and kept from
    // being saved over; for a temporary being made, said as a failed save.
    auto failed = [&](status_t status) {
        if (!creating)
            platform::NoteUnreadable(normalized, status);
        else if (status != B_FILE_EXISTS)
            platform::SaySaveFailed(normalized, status);
        return fStatus = status;
    };

    // An exclusive create fails on whatever has the name, a link too (as open() does), so a
    // link there is not followed. The way is resolved inside the boot volume and then walked by
    // the kernel from its root, so nothing swapped in meanwhile leads it out.
    const bool followLast = (flags & O_EXCL) == 0;
    status_t status;
    const int look = platform::OpenBootEntry(path, O_PATH, 0, &status, followLast);
    // What is there and no regular file is refused before it is opened (opening a device may
    // do anything, a FIFO blocks); O_NONBLOCK keeps a FIFO put there meanwhile from blocking the
    // open (it is refused below).
    struct stat info;
    if (look >= 0) {
        const bool seen = fstat(look, &info) == 0;
        close(look);
        if (seen && !S_ISREG(info.st_mode))
            return failed((flags & O_EXCL) != 0   ? B_FILE_EXISTS
                          : S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY
                                                  : B_BAD_VALUE);
    } else if (status != B_ENTRY_NOT_FOUND || !creating) {
        return failed(status);
    }
    int fd =
        platform::OpenBootEntry(path, flags | O_NONBLOCK | O_NOCTTY, 0644, &status, followLast);
    if (fd < 0)
        return failed(status);
    if (fstat(fd, &info) != 0)
        status = platform::StatusFromErrno(errno);
    else if (S_ISDIR(info.st_mode))
        status = B_IS_A_DIRECTORY;
    else if (!S_ISREG(info.st_mode))
        status = B_BAD_VALUE;
    if (status != B_OK) {
        close(fd);
        return failed(status);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file made exclusively is a save's temporary as a rule: locked while it is open, so that
    // a session cleaning up leftovers at its start leaves it alone.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        flock(fd, LOCK_EX | LOCK_NB);
    if ((openMode & B_OPEN_AT_END) && lseek(fd, 0, SEEK_END) < 0) {
        status = platform::StatusFromErrno(errno);
        close(fd);
        return fStatus = status;
    }
    fFd = fd;
    fMode = openMode;
    return fStatus = B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    if (ref == NULL) {
        // The path form does its own Unset(); this early return doesn't reach it and must close
        // the old file itself.
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    std::string path = platform::EntryRefAccess::PathOf(*ref);
    return SetTo(path.empty() ? NULL : path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    entry_ref ref;
    if (entry == NULL || entry->GetRef(&ref) != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(&ref, openMode);
}

void BFile::Unset()
{
    // fFd becomes -1 afterwards, so a repeated call closes nothing.
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fMode = 0;
    fStatus = B_NO_INIT;
}

bool BFile::IsReadable() const
{
    // B_READ_ONLY is 0 and can't be tested as a bit, so readable means any access mode but
    // write-only.
    return fFd >= 0 && (fMode & 0x3) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
    return fFd >= 0 && (fMode & 0x3) != B_READ_ONLY;
}

// Repeats read() until the buffer is full or the file ends. Asking for 10000 bytes with 6000 left
// gets 6000, then 0, and returns 6000. An error after some bytes gives the partial count, since
// those bytes have already moved the offset.
ssize_t BFile::Read(void* buffer, size_t size)
{
    if (fFd < 0)
        return B_FILE_ERROR;
    if (buffer == NULL)
        return B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t got =
            read(fFd, static_cast<char*>(buffer) + done, std::min(size - done, kMaxChunk));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : platform::StatusFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (fFd < 0)
        return B_FILE_ERROR;
    if (buffer == NULL)
        return B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t put =
            write(fFd, static_cast<const char*>(buffer) + done, std::min(size - done, kMaxChunk));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const status_t status = platform::StatusFromErrno(errno);
            platform::SaySaveFailedAt(fFd, status);
            return status;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

// The offset of each pass is worked out from done: with position 100 and size 60, a first pass of
// 40 bytes is followed by one for 20 at 140.
ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fFd < 0)
        return B_FILE_ERROR;
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fFd, static_cast<char*>(buffer) + done,
                            std::min(size - done, kMaxChunk), position + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : platform::StatusFromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fFd < 0)
        return B_FILE_ERROR;
    if (buffer == NULL || position < 0)
        return B_BAD_VALUE;
    size_t done = 0;
    while (done < size) {
        ssize_t put = pwrite(fFd, static_cast<const char*>(buffer) + done,
                             std::min(size - done, kMaxChunk), position + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return platform::StatusFromErrno(errno);
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
    if (fFd < 0)
        return B_FILE_ERROR;
    // Hosts may know further modes, which are kept out here.
    if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
        return B_BAD_VALUE;
    // position may be negative for SEEK_CUR and SEEK_END. A target before the start makes lseek()
    // fail and leaves the offset alone; one past the end is allowed.
    off_t result = lseek(fFd, position, static_cast<int>(seekMode));
    return result < 0 ? platform::StatusFromErrno(errno) : result;
}

off_t BFile::Position() const
{
    if (fFd < 0)
        return B_FILE_ERROR;
    // Moving by zero bytes reports the offset without changing it.
    off_t result = lseek(fFd, 0, SEEK_CUR);
    return result < 0 ? platform::StatusFromErrno(errno) : result;
}

status_t BFile::GetSize(off_t* size) const
{
    if (size == NULL)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_FILE_ERROR;
    struct stat info;
    // fstat() gives the size without the seek to the end that BPositionIO::GetSize() makes.
    if (fstat(fFd, &info) != 0)
        return platform::StatusFromErrno(errno);
    *size = info.st_size;
    return B_OK;
}

status_t BFile::SetSize(off_t size)
{
    if (fFd < 0)
        return B_FILE_ERROR;
    if (size < 0)
        return B_BAD_VALUE;
    // The offset stays put: after shrinking below it, Read() returns 0. Growing the file fills the
    // new part with zeros.
    return ftruncate(fFd, size) == 0 ? B_OK : platform::StatusFromErrno(errno);
}

status_t BFile::Sync()
{
    if (fFd < 0)
        return B_FILE_ERROR;
    if (fsync(fFd) == 0)
        return B_OK;
    const status_t status = platform::StatusFromErrno(errno);
    platform::SaySaveFailedAt(fFd, status);
    return status;
}
