/*
 * Checks files, entries, folders and refs reached through /boot paths, and the platform helpers
 * that map such a path, replace a file and read one. The fixture puts the volume's root in a fresh
 * temporary folder. Tests prepare or inspect it from the host side through Host(), act through the
 * /boot path, and compare the two views. They write into home, home/config/settings and system
 * without making them first, so setting the root has to provide those folders.
 */
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "AsPlainUser.h"
#include "TempBootVolume.h"
#include "UnusualEntries.h"

using BootVolume = TempBootVolume;

TEST_F(BootVolume, DotDotStaysInsideTheRoot)
{
    // The root is a folder directly under /tmp, so two steps up, taken literally on the host,
    // would end at /escaped. Instead the climb stops at the root and the file lands in the root
    // itself.
    BFile file("/boot/../../escaped", B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_TRUE(std::filesystem::exists(Host("escaped")));
    EXPECT_FALSE(std::filesystem::exists("/escaped"));
}

TEST_F(BootVolume, PathsOutsideBootAreNotOnTheVolume)
{
    std::string host;
    // An absolute path outside /boot is a well-formed name for something the volume does not have,
    // while a relative path is a bad argument; the two get different errors.
    EXPECT_EQ(platform::HostPathFor("/etc/passwd", &host), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(platform::HostPathFor("boot/home", &host), B_BAD_VALUE);
    EXPECT_EQ(BFile("/etc/passwd", B_READ_ONLY).InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BEntry("/etc/passwd").InitCheck(), B_ENTRY_NOT_FOUND);
    // Creating must be refused as well, or a folder would appear in the host's own /tmp.
    EXPECT_EQ(create_directory("/tmp/elsewhere", 0755), B_ENTRY_NOT_FOUND);
}

TEST_F(BootVolume, LinksAreFollowedOnlyWhileTheyStayInside)
{
    Write(Host("home/inside.txt"), "inside");
    struct Link {
        const char* name;
        const char* target;
        bool reachable;
    };
    // The table below keeps a bare pointer into this string, so the string has to outlive the
    // loop.
    const std::string rootTarget = Host("home");
    // The links are placed in system, from where "../home" leads to the volume's home. An absolute
    // target may be meant as a /boot path or as a host path, and both are accepted if they end
    // inside the root. Unlike a ".." in a /boot path, which stops at the root, a link that climbs
    // out is refused.
    const Link links[] = {
        {"relative", "../home", true},
        {"volume-absolute", "/boot/home", true},
        {"host-absolute", rootTarget.c_str(), true},
        {"outside-absolute", "/etc", false},
        {"outside-relative", "../../../../../../etc", false},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        ASSERT_EQ(symlink(link.target, Host(std::string("system/") + link.name).c_str()), 0);
        std::string path = std::string("/boot/system/") + link.name + "/inside.txt";
        BFile file(path.c_str(), B_READ_ONLY);
        if (link.reachable) {
            ASSERT_EQ(file.InitCheck(), B_OK);
            char buffer[16] = {};
            EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 6);
            EXPECT_STREQ(buffer, "inside");
        } else {
            // The answer must be the same for inside.txt and for passwd, so the error tells that
            // the link leaves the volume and not whether the host has such a file.
            EXPECT_EQ(file.InitCheck(), B_NOT_ALLOWED);
            std::string passwd = std::string("/boot/system/") + link.name + "/passwd";
            EXPECT_EQ(BFile(passwd.c_str(), B_READ_ONLY).InitCheck(), B_NOT_ALLOWED);
        }
    }
    // The link names itself, so following it has to end with an error at some limit instead of
    // going on without end.
    ASSERT_EQ(symlink("loop", Host("system/loop").c_str()), 0);
    EXPECT_EQ(BFile("/boot/system/loop", B_READ_ONLY).InitCheck(), B_LINK_LIMIT);
}

TEST_F(BootVolume, CreateDirectoryMakesEveryMissingFolder)
{
    EXPECT_EQ(create_directory("/boot/home/a/b/c", 0755), B_OK);
    EXPECT_TRUE(std::filesystem::is_directory(Host("home/a/b/c")));
    // Making a folder that already exists succeeds, so callers need not check first. A file in its
    // place is an error, and which one depends on whether the file is the last part of the path or
    // one on the way.
    EXPECT_EQ(create_directory("/boot/home/a/b/c", 0755), B_OK);
    Write(Host("home/file"), "x");
    EXPECT_EQ(create_directory("/boot/home/file", 0755), B_FILE_EXISTS);
    EXPECT_EQ(create_directory("/boot/home/file/below", 0755), B_NOT_A_DIRECTORY);
}

TEST_F(BootVolume, EntriesRenameReplaceAndRemove)
{
    Write(Host("home/settings.new"), "new");
    Write(Host("home/settings"), "old");
    BEntry entry("/boot/home/settings.new");
    ASSERT_EQ(entry.InitCheck(), B_OK);
    EXPECT_TRUE(entry.Exists());
    // Without the second argument a rename refuses to replace an existing entry, and the content
    // shows that the refusal changed nothing.
    EXPECT_EQ(entry.Rename("settings"), B_FILE_EXISTS);
    EXPECT_EQ(Read(Host("home/settings")), "old");

    ASSERT_EQ(entry.Rename("settings", true), B_OK);
    EXPECT_EQ(Read(Host("home/settings")), "new");
    EXPECT_FALSE(std::filesystem::exists(Host("home/settings.new")));
    // After a rename the BEntry stands for the new name, so the same object can be asked for its
    // path, moved again and removed.
    BPath path;
    ASSERT_EQ(entry.GetPath(&path), B_OK);
    EXPECT_STREQ(path.Path(), "/boot/home/settings");

    // An absolute path moves the entry to another folder, where the plain name above kept it in
    // its own.
    ASSERT_EQ(entry.Rename("/boot/system/moved"), B_OK);
    EXPECT_EQ(Read(Host("system/moved")), "new");
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "moved");

    ASSERT_EQ(entry.Remove(), B_OK);
    EXPECT_FALSE(entry.Exists());
    // The entry still knows its name after the removal, so a second Remove() reports that nothing
    // is there.
    EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
    // A missing entry in an existing folder is fine; a missing folder is not.
    EXPECT_EQ(BEntry("/boot/home/none").InitCheck(), B_OK);
    EXPECT_EQ(BEntry("/boot/none/none").InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(BootVolume, RefsLeadBackToTheirEntries)
{
    Write(Host("home/config/settings/thing"), "content");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path("/boot/home/config/settings/thing", &ref), B_OK);
    EXPECT_STREQ(ref.name, "thing");
    entry_ref copy(ref);
    EXPECT_EQ(copy, ref);
    EXPECT_STREQ(BPath(&copy).Path(), "/boot/home/config/settings/thing");
    BFile file(&copy, B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    off_t size = 0;
    EXPECT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 7);
    // Renaming the copy must leave the original ref alone, which is what makes the two unequal.
    EXPECT_EQ(copy.set_name("other"), B_OK);
    EXPECT_NE(copy, ref);
}

TEST_F(BootVolume, AReplacedFileIsWholeOldOrWholeNew)
{
    const char* path = "/boot/home/config/settings/deep/file";
    ASSERT_EQ(platform::ReplaceBootFile(path, "first", 5), B_OK) << "its folders are made";
    ASSERT_EQ(platform::ReplaceBootFile(path, "second!", 7), B_OK);
    EXPECT_EQ(Read(Host("home/config/settings/deep/file")), "second!");
    EXPECT_EQ(FolderNames(Host("home/config/settings/deep")), "file") << "no temporary left";

    // A file that cannot be written (here the full disk of a file size limit) keeps the old one.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Lowers just the soft limit. The hard one stays, so the process may raise the limit again
    // without privileges.
    small.rlim_cur = 4;
    // A write past the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
    // the write fail with EFBIG, which the test wants to see.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const status_t status = platform::ReplaceBootFile(path, "much too long", 13);
    // Limit and signal are restored before the checks, because both apply to the whole process,
    // including any file the test output goes to.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(status, platform::StatusFromErrno(EFBIG)) << "the write's own error";
    EXPECT_EQ(Read(Host("home/config/settings/deep/file")), "second!");
    EXPECT_EQ(FolderNames(Host("home/config/settings/deep")), "file") << "no temporary left";

    EXPECT_EQ(platform::ReplaceBootFile("/etc/elsewhere", "x", 1), B_ENTRY_NOT_FOUND);
}

TEST_F(BootVolume, ALeftoverBesideTheFileNeverStopsAReplace)
{
    const char* path = "/boot/home/config/settings/Lumitick";
    // Lies beside the root and not in it, so TearDown() does not remove it and the test does so
    // itself at the end.
    const std::string outside = fRoot + "-outside";
    Write(outside, "not yours");
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } leftovers[] = {
        {"a folder",
         [](const std::string& at) {
             std::filesystem::create_directory(at);
         }},
        {"a link out of the volume",
         [&](const std::string& at) {
             ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0);
         }},
        {"a link to nothing",
         [](const std::string& at) {
             ASSERT_EQ(symlink("/nowhere/at/all", at.c_str()), 0);
         }},
        {"a FIFO",
         [](const std::string& at) {
             MakeFifo(at);
         }},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        // Starts each round with an empty folder, so the list of names below shows just this
        // round's leftover and what the replacing left.
        std::filesystem::remove_all(Host("home/config/settings"));
        std::filesystem::create_directories(Host("home/config/settings"));
        // The leftover takes the target's name with ".new" added. A replace that insisted on that
        // name for its temporary file would fail on the folder, write through the link or block on
        // the FIFO.
        leftover.make(Host("home/config/settings/Lumitick.new"));
        // The first round creates the file and the second replaces an existing one, with the
        // leftover in the way both times.
        for (const char* content : {"first", "second"}) {
            ASSERT_EQ(platform::ReplaceBootFile(path, content, strlen(content)), B_OK);
            EXPECT_EQ(Read(Host("home/config/settings/Lumitick")), content);
        }
        EXPECT_EQ(FolderNames(Host("home/config/settings")), "Lumitick Lumitick.new")
            << "the leftover is left alone, and nothing else stays";
        EXPECT_EQ(Read(outside), "not yours");
    }
    std::filesystem::remove(outside);
}

TEST_F(BootVolume, AnExclusiveCreateFailsOnALinkAsOnAFile)
{
    // The link's target does not exist, so a create that followed the link would succeed and make
    // home/target. With B_FAIL_IF_EXISTS the link itself counts as the existing entry.
    ASSERT_EQ(symlink("target", Host("home/link").c_str()), 0);
    BFile file("/boot/home/link", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS);
    EXPECT_EQ(file.InitCheck(), B_FILE_EXISTS);
    EXPECT_FALSE(std::filesystem::exists(Host("home/target"))) << "nothing made where it leads";
    EXPECT_EQ(
        BFile("/boot/home/fresh", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS).InitCheck(),
        B_OK);
}

TEST_F(BootVolume, ReadingAFileNeverBlocksAndStopsAtTheLimit)
{
    Write(Host("home/small"), "0123456789");
    ASSERT_EQ(truncate(Host("home/small").c_str(), 10), 0);
    Write(Host("home/sparse"), "");
    // Gives the file a size of 100 MiB without writing its data, so the test can show that a read
    // with a small limit does not fetch the whole file.
    ASSERT_EQ(truncate(Host("home/sparse").c_str(), 100 * 1024 * 1024), 0);
    std::filesystem::create_directory(Host("home/folder"));
    // Nobody opens the other end of this FIFO, so a plain blocking open for reading would wait
    // forever.
    MakeFifo(Host("home/fifo"));
    MakeSocket(Host("home/socket"));
    ASSERT_EQ(symlink("/etc/passwd", Host("home/out").c_str()), 0);
    ASSERT_EQ(symlink("small", Host("home/in").c_str()), 0);
    // The size is that of the whole file even when the limit cuts the bytes: "small" with limit 4
    // gives "0123" and 10. The kind is filled for a folder, a FIFO and a socket and is an empty
    // string otherwise, also when the read fails.
    const struct {
        const char* name;
        size_t limit;
        status_t status;
        std::string bytes;
        uint64 size;
        const char* kind;
    } cases[] = {
        {"small", 100, B_OK, "0123456789", 10, ""},
        {"small", 4, B_OK, "0123", 10, ""},
        {"in", 100, B_OK, "0123456789", 10, ""},
        {"sparse", 8, B_OK, std::string(8, '\0'), 100 * 1024 * 1024, ""},
        {"missing", 100, B_ENTRY_NOT_FOUND, "", 0, ""},
        {"folder", 100, B_IS_A_DIRECTORY, "", 0, "folder"},
        {"fifo", 100, B_BAD_TYPE, "", 0, "FIFO"},
        {"socket", 100, B_BAD_TYPE, "", 0, "socket"},
        {"out", 100, B_NOT_ALLOWED, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::BootFileContent content;
        const std::string path = std::string("/boot/home/") + c.name;
        EXPECT_EQ(platform::ReadBootFile(path.c_str(), c.limit, &content), c.status);
        EXPECT_EQ(content.bytes, c.bytes);
        EXPECT_EQ(content.size, c.size);
        EXPECT_STREQ(content.kind, c.kind);
    }

    Write(Host("home/secret"), "secret");
    ASSERT_EQ(chmod(Host("home/secret").c_str(), 0), 0);
    // Root could read the file in spite of its mode 000, so the read runs in a thread that lacks
    // this power.
    AsPlainUser([] {
        platform::BootFileContent content;
        EXPECT_EQ(platform::ReadBootFile("/boot/home/secret", 100, &content), B_PERMISSION_DENIED);
        EXPECT_EQ(content.bytes, "");
    });
}
