// The kernel keeps every way into the boot volume inside it: the folders a volume is given, the
// files read and written there, and the walk that stands in for openat2 on older kernels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "TempBootVolume.h"
#include "storage/Beneath.h"

namespace {

using Beneath = TempBootVolume;

// A standard folder of the volume that is a link to a folder outside it: the volume is refused
// and nothing is made out there.
TEST_F(Beneath, AStandardFolderThatLeadsOutRefusesTheVolumeAndMakesNothingOutThere)
{
    const struct {
        const char* link;
        const char* said;
    } cases[] = {
        {"home", "home/config/settings cannot be made there: a link on its way leads out of it"},
        {"home/config", "home/config/settings cannot be made there: a link on its way leads out"},
        {"system", "system cannot be made there: a link on its way leads out of it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        char folder[] = "/tmp/boot-beneath-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string root = std::string(folder) + "/boot",
                          outside = std::string(folder) + "/out";
        std::filesystem::create_directories(
            std::filesystem::path(root + "/" + c.link).parent_path());
        std::filesystem::create_directories(outside);
        ASSERT_EQ(symlink(outside.c_str(), (root + "/" + c.link).c_str()), 0);

        std::string problem;
        EXPECT_EQ(platform::SetBootVolumeRoot(root.c_str(), &problem), B_NOT_ALLOWED);
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing made where it leads";
        std::filesystem::remove_all(folder);
    }
    ASSERT_EQ(platform::SetBootVolumeRoot(fRoot.c_str()), B_OK);
}

// Reading, writing and making folders through a link on the way that leads out are refused; the
// same through a link that stays inside go through.
TEST_F(Beneath, ALinkOnTheWayThatLeadsOutIsRefusedForEveryKindOfAccess)
{
    const std::string outside = fRoot + "-outside";
    std::filesystem::create_directories(outside);
    Write(outside + "/file", "outside");
    std::filesystem::create_directories(Host("home/real"));
    Write(Host("home/real/file"), "inside");
    ASSERT_EQ(symlink(outside.c_str(), Host("home/out").c_str()), 0);
    ASSERT_EQ(symlink("real", Host("home/in").c_str()), 0);
    const struct {
        const char* what;
        std::function<status_t(const std::string& folder)> access;
    } cases[] = {
        {"read",
         [](const std::string& folder) {
             platform::BootFileContent content;
             return platform::ReadBootFile((folder + "/file").c_str(), 100, &content);
         }},
        {"replace",
         [](const std::string& folder) {
             return platform::ReplaceBootFile((folder + "/file").c_str(), "new", 3);
         }},
        {"make a folder",
         [](const std::string& folder) {
             return platform::MakeBootFolder((folder + "/made/below").c_str());
         }},
        {"open a file",
         [](const std::string& folder) {
             status_t status;
             const int fd = platform::OpenBootEntry((folder + "/created").c_str(),
                                                    O_WRONLY | O_CREAT, 0644, &status);
             if (fd >= 0)
                 close(fd);
             return status;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.access("/boot/home/out"), B_NOT_ALLOWED);
        EXPECT_EQ(c.access("/boot/home/in"), B_OK);
    }
    EXPECT_EQ(Read(outside + "/file"), "outside");
    EXPECT_EQ(std::filesystem::directory_iterator(outside)->path().filename(), "file");
    EXPECT_EQ(Read(Host("home/real/file")), "new");
    EXPECT_TRUE(std::filesystem::is_directory(Host("home/real/made/below")));
    std::filesystem::remove_all(outside);
}

// Both ways of opening below a folder refuse a way out of it, whatever leads there; the walk
// refuses any link on the way, since it cannot tell where one leads.
TEST_F(Beneath, OpeningBelowAFolderNeverLeavesIt)
{
    std::filesystem::create_directories(Host("home/real"));
    Write(Host("home/real/file"), "inside");
    ASSERT_EQ(symlink("/etc", Host("home/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../../..", Host("home/up").c_str()), 0);
    ASSERT_EQ(symlink("real", Host("home/in").c_str()), 0);
    const int folder = open(Host("home").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const struct {
        const char* how;
        int (*open)(int, const std::string&, int, mode_t);
        int throughInsideLink;
    } ways[] = {
        {"openat2", platform::OpenBeneath, 0},
        {"walk", platform::OpenBeneathByWalking, -ELOOP},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        for (const char* out : {"absolute/passwd", "up/etc/passwd", "../home/real/file",
                                "real/../../home/real/file"}) {
            SCOPED_TRACE(out);
            const int fd = way.open(folder, out, O_RDONLY, 0);
            EXPECT_LT(fd, 0);
            EXPECT_TRUE(fd == -EXDEV || fd == -ELOOP) << fd;
        }
        const int inside = way.open(folder, "real/file", O_RDONLY, 0);
        EXPECT_GE(inside, 0);
        close(inside);
        const int linked = way.open(folder, "in/file", O_RDONLY, 0);
        if (way.throughInsideLink == 0)
            EXPECT_GE(linked, 0);
        else
            EXPECT_EQ(linked, way.throughInsideLink);
        if (linked >= 0)
            close(linked);
    }
    close(folder);
}

} // namespace
