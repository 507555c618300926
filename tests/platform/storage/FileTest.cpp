/*
 * Runs BFile against real files: tests open paths under /boot/home through BFile and check the
 * result with the host's own calls on the matching path from Host(). The fixture points the boot
 * volume at a fresh temporary folder before each test. Error cases compare exact status codes, and
 * some tests change process-wide state (umask, file size limit, signal handling) that has to be
 * put back before later tests run.
 */
#include <File.h>

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "TempBootVolume.h"

using File = TempBootVolume;

namespace {
constexpr uint32 kCreateOrErase = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE;
// Pins the combined value at compile time, so a change to one of the three flag constants stops
// the build here.
static_assert(kCreateOrErase == 0x602);
} // namespace

TEST_F(File, CreateOrEraseModeCreatesAndTruncates)
{
    // The permission check below depends on the umask: with 022 masked out, a request for 0666
    // gives 0644.
    const mode_t oldMask = umask(022);
    {
        // The inner block destroys this BFile before the host looks at the file.
        BFile file("/boot/home/data", kCreateOrErase);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_EQ(file.Write("0123456789", 10), 10);
    }
    umask(oldMask);
    struct stat info;
    ASSERT_EQ(stat(Host("home/data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(Read(Host("home/data")), "0123456789");

    BFile again("/boot/home/data", kCreateOrErase);
    ASSERT_EQ(again.InitCheck(), B_OK);
    // Starts at -1 so that a GetSize that stored nothing could not pass for the expected 0.
    off_t size = -1;
    EXPECT_EQ(again.GetSize(&size), B_OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(again.Write("ab", 2), 2);
    again.Unset();
    EXPECT_EQ(again.InitCheck(), B_NO_INIT);
    EXPECT_EQ(Read(Host("home/data")), "ab");
}

TEST_F(File, OpenFailuresAreReported)
{
    Write(Host("home/existing"), "x");
    struct Case {
        const char* path;
        uint32 mode;
        status_t expected;
    };
    // Creating a file does not create its missing parent folder, and 3 is none of the read, write
    // or read-write access modes.
    const Case cases[] = {
        {"/boot/home/missing", B_READ_ONLY, B_ENTRY_NOT_FOUND},
        {"/boot/home/missing", B_READ_WRITE, B_ENTRY_NOT_FOUND},
        {"/boot/nofolder/file", kCreateOrErase, B_ENTRY_NOT_FOUND},
        {"/boot/home/existing", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS},
        {"/boot/home", B_READ_ONLY, B_IS_A_DIRECTORY},
        {"/boot/home/existing", 3, B_BAD_VALUE},
        {nullptr, B_READ_ONLY, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "nullptr");
        BFile file(c.path, c.mode);
        EXPECT_EQ(file.InitCheck(), c.expected);
        // An object whose open failed must refuse even a read of zero bytes, instead of returning
        // 0 as if at the end.
        EXPECT_LT(file.Read(nullptr, 0), 0);
    }
    // A plain blocking open of a FIFO for reading waits for a writer. There is none here, so this
    // also shows that BFile turns it away without hanging.
    ASSERT_EQ(mkfifo(Host("home/fifo").c_str(), 0644), 0);
    EXPECT_EQ(BFile("/boot/home/fifo", B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

// In a child without capabilities, where even root meets the file's mode: 0 when the open is
// denied.
int OpenWithoutPrivilege(const char* path)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the capability header takes two data structs, 32 bits of each set in each; all
    // zero gives up everything.
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0)
        return 2;
    return BFile(path, B_READ_ONLY).InitCheck() == B_PERMISSION_DENIED ? 0 : 1;
}

TEST_F(File, PermissionDeniedIsReported)
{
    // This style starts the test binary again instead of only forking, so the lines before
    // EXPECT_EXIT run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Write(Host("home/locked"), "x");
    ASSERT_EQ(chmod(Host("home/locked").c_str(), 0), 0);
    // The child runs the test afresh, with a boot volume of its own: it removes that one itself.
    EXPECT_EXIT(
        {
            const int code = OpenWithoutPrivilege("/boot/home/locked");
            TearDown();
            _exit(code);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(File, ReadsStopAtTheEndAndPositionsMove)
{
    Write(Host("home/short"), "abc");
    BFile file("/boot/home/short", B_READ_WRITE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    char buffer[264] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 3);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(file.Position(), 3);
    // Writing at 5 in a 3-byte file leaves a gap at 3 and 4 that reads as zeros. The file is then
    // 6 bytes long, so reading from 1 gives 5 bytes and one before the end is position 5.
    EXPECT_EQ(file.WriteAt(5, "Z", 1), 1);
    EXPECT_EQ(file.ReadAt(1, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), std::string("bc\0\0Z", 5));
    EXPECT_EQ(file.Seek(-1, SEEK_END), 5);
    EXPECT_EQ(file.SetSize(2), B_OK);
    EXPECT_EQ(file.Sync(), B_OK);
    EXPECT_EQ(Read(Host("home/short")), "ab");

    BFile atEnd("/boot/home/short", B_WRITE_ONLY | B_OPEN_AT_END);
    ASSERT_EQ(atEnd.InitCheck(), B_OK);
    EXPECT_EQ(atEnd.Write("+", 1), 1);
    EXPECT_EQ(atEnd.Read(buffer, 1), B_FILE_ERROR);
    EXPECT_EQ(Read(Host("home/short")), "ab+");
}

TEST_F(File, DescriptorsDoNotLeakIntoNewPrograms)
{
    BFile file("/boot/home/data", kCreateOrErase);
    ASSERT_EQ(file.InitCheck(), B_OK);
    // The descriptor is the lowest free one above what this process had open before.
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    bool found = false;
    for (int fd = 3; fd < probe; fd++) {
        char link[64];
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so the returned length bounds the string.
        ssize_t length = readlink(proc.c_str(), link, sizeof(link) - 1);
        if (length > 0 && std::string(link, static_cast<size_t>(length)) == Host("home/data")) {
            found = true;
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        }
    }
    close(probe);
    // Without this the loop could match no descriptor and the test would pass with nothing
    // checked.
    EXPECT_TRUE(found);
}

TEST_F(File, AFailedWriteReportsTheError)
{
    BFile file("/boot/home/limited", kCreateOrErase);
    ASSERT_EQ(file.InitCheck(), B_OK);

    // A file size limit of 100 bytes, with the signal that would kill the process ignored; both
    // restored before anything else runs.
    rlimit oldLimit;
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit limit = oldLimit;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again.
    limit.rlim_cur = 100;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    char record[264] = {};
    // The first 100 of the 264 bytes fit and the rest fail. Write must report the error, not a
    // count of 100, though those bytes stay in the file.
    ssize_t result = file.Write(record, sizeof(record));
    ssize_t again = file.Write(record, 1);
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, platform::StatusFromErrno(EFBIG));
    EXPECT_LT(result, 0);
    EXPECT_EQ(again, platform::StatusFromErrno(EFBIG));
    off_t size = 0;
    EXPECT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 100);
}
