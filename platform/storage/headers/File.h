// A regular file on the boot volume, read and written through a host file descriptor.
//
// Open modes (StorageDefs.h): B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, combined with
// B_CREATE_FILE (create a missing file, mode 0644 less the umask), B_FAIL_IF_EXISTS (with
// B_CREATE_FILE: fail with B_FILE_EXISTS if it exists), B_ERASE_FILE (empty it) and
// B_OPEN_AT_END (start at its end). InitCheck() tells the outcome: B_ENTRY_NOT_FOUND for a
// missing file without B_CREATE_FILE, B_PERMISSION_DENIED, B_IS_A_DIRECTORY, B_BAD_VALUE for
// something that is not a regular file.
#pragma once

#include <DataIO.h>
#include <StorageDefs.h>

struct entry_ref;
class BEntry;

class BFile : public BPositionIO {
public:
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    virtual ~BFile();

    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    // Closes the file; InitCheck() then reports B_NO_INIT.
    void Unset();
    status_t InitCheck() const { return fStatus; }

    bool IsReadable() const;
    bool IsWritable() const;

    // The byte count, or a negative status. A read stops early only at the end of the file. A
    // write that the host refuses part way (a full disk, a file size limit) reports the error;
    // the bytes written before it stay in the file.
    virtual ssize_t Read(void* buffer, size_t size);
    virtual ssize_t Write(const void* buffer, size_t size);
    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
    virtual off_t Seek(off_t position, uint32 seekMode);
    virtual off_t Position() const;
    virtual status_t GetSize(off_t* size) const;
    virtual status_t SetSize(off_t size);
    // Waits until the data has reached the disk (fsync).
    status_t Sync();

private:
    int fFd;
    uint32 fMode;
    status_t fStatus;
};
