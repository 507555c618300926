// The desktop against damaged and unusual files where it reads and writes, as a user's machine
// may have them: it starts, says once what is wrong and where, loses nothing, and never hangs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../platform/storage/AsPlainUser.h"
#include "../platform/storage/UnusualEntries.h"
#include "Session.h"

namespace {

class DamagedFiles : public Session {
protected:
    std::string Tray() const { return boot + "/home/config/settings/deskbar/tray"; }

    static std::string Contents(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // What the desktop wrote on standard error so far (also after it exited by itself).
    std::string DesktopErrorsSoFar() const { return Contents(dir + "/desktop.err"); }

    // The lines of `text` that contain `part`.
    static int LinesWith(const std::string& text, const std::string& part)
    {
        int lines = 0;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            if (text.substr(start, end - start).find(part) != std::string::npos)
                lines++;
            start = end + 1;
        }
        return lines;
    }

    // One session that puts the clock into the tray, to have a tray file as a desktop writes it.
    void MakeTray()
    {
        ASSERT_TRUE(StartDesktop());
        ASSERT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
        ASSERT_EQ(StopDesktop(), 0);
        ASSERT_EQ(desktopErrors, "");
        ASSERT_TRUE(std::filesystem::is_regular_file(Tray()));
    }
};

// What is no file, or a file the user may not read, is left as it is for the whole session (the
// quit saves the tray on its way out, too), and the session goes on without it.
TEST_F(DamagedFiles, ATrayFileThatCannotBeReadIsSaidOnceAndLeftAlone)
{
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(Tray() + "/inside"); },
         "is a folder, not a file"},
        {"a FIFO", [&] { MakeFifo(Tray()); }, "is a FIFO, not a file"},
        {"unreadable", [&] { ASSERT_EQ(chmod(Tray().c_str(), 0), 0); },
         "cannot be read: Permission denied (B_PERMISSION_DENIED)"},
    };
    MakeTray();
    const std::string saved = Contents(Tray());
    const std::vector<std::string> plain = desktopCommand;
    desktopCommand = AsPlainUserCommand();
    desktopCommand.insert(desktopCommand.end(), plain.begin(), plain.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Tray());
        std::ofstream(Tray(), std::ios::binary) << saved;
        if (std::string(c.what) != "unreadable")
            std::filesystem::remove(Tray());
        c.make();
        struct stat before;
        ASSERT_EQ(lstat(Tray().c_str(), &before), 0);

        std::filesystem::remove(dir + "/desktop.err"); // each session's own
        ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
        EXPECT_EQ(ItemCount(), 0);
        EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
        EXPECT_EQ(ItemCount(), 1) << "the clock is shown all the same";
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_EQ(LinesWith(desktopErrors, "desktop: tray: " + Tray() + " " + c.said), 1)
            << desktopErrors;
        EXPECT_EQ(LinesWith(desktopErrors, "left alone"), 1) << desktopErrors;
        EXPECT_EQ(std::count(desktopErrors.begin(), desktopErrors.end(), '\n'), 1) << desktopErrors;

        struct stat after;
        ASSERT_EQ(lstat(Tray().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the very same entry";
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_EQ(Contents(Tray()), saved) << "the unreadable file still holds the clock";
}

TEST_F(DamagedFiles, ATrayFileOnAFifoNeverKeepsTheDesktopFromStoppingOnASignal)
{
    ASSERT_EQ(std::filesystem::create_directories(std::filesystem::path(Tray()).parent_path()),
              true);
    MakeFifo(Tray());
    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_EQ(Terminate(), 0);
}

// A tray file padded with zeros costs a bounded read and one line; what is whole comes back and
// the next save writes the tray alone.
TEST_F(DamagedFiles, APaddedTrayFileIsReadUpToItsLimitAndSaidOnceWithCounts)
{
    MakeTray();
    const std::string saved = Contents(Tray());
    std::ofstream(Tray(), std::ios::binary | std::ios::app) << std::string(100 * 1000 * 1000, '\0');

    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_EQ(ItemCount(), 1) << "the clock comes back";
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(std::count(desktopErrors.begin(), desktopErrors.end(), '\n'), 1) << desktopErrors;
    EXPECT_EQ(LinesWith(desktopErrors, "desktop: tray: " + Tray() +
                                           " is damaged (255 archives "
                                           "are corrupt, the first archive 1; only the first 256 "
                                           "archives are read; only the first 4194304 of its " +
                                           std::to_string(saved.size() + 100 * 1000 * 1000) +
                                           " bytes are read)"),
              1)
        << desktopErrors;
    EXPECT_EQ(Contents(Tray()), saved) << "saved on the way out, without the padding";
}

TEST_F(DamagedFiles, ALinkAsTheRunFolderIsRefusedAndWhereItLeadsKeepsItsMode)
{
    const std::string elsewhere = dir + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
    std::filesystem::create_directories(boot + "/system");
    ASSERT_EQ(symlink(elsewhere.c_str(), (boot + "/system/run").c_str()), 0);

    EXPECT_FALSE(StartDesktop());
    const std::string errors = DesktopErrorsSoFar();
    EXPECT_EQ(LinesWith(errors, "desktop: control socket: the socket's folder " + boot +
                                    "/system/run is a link"),
              1)
        << errors;
    EXPECT_EQ(LinesWith(errors, "desktop: cannot start the Deskbar: Not allowed (B_NOT_ALLOWED)"),
              1)
        << errors;
    struct stat info;
    ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Temporaries that an earlier run left where the desktop and the clock write first (a folder, a
// link) are left alone and stop no save.
TEST_F(DamagedFiles, LeftoversBesideTheFilesStopNoSave)
{
    MakeTray();
    const std::string settings = boot + "/home/config/settings";
    const std::string outside = dir + "/outside";
    std::ofstream(outside) << "not the desktop's";
    for (const std::string& name : {settings + "/Lumitick.new", settings + "/deskbar/tray.new",
                                    boot + "/system/add-ons/Lumitick.so.new"})
        std::filesystem::create_directory(name);
    ASSERT_EQ(symlink(outside.c_str(), (settings + "/LumitickUTSettings.new").c_str()), 0);

    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    ASSERT_EQ(ItemCount(), 1);
    ASSERT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0);
    ASSERT_EQ(Lumictl({"click-label", "24 Hour Clock", "--role", "menu item"}).status, 0);
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(desktopErrors, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(settings + "/Lumitick"));
    EXPECT_EQ(std::filesystem::file_size(settings + "/LumitickUTSettings"), 264u);
    EXPECT_EQ(Contents(outside), "not the desktop's");
    EXPECT_TRUE(std::filesystem::is_directory(settings + "/Lumitick.new"));
}

// A save that fails says which file and why, in words.
TEST_F(DamagedFiles, AFailedSaveNamesTheFileAndTheReason)
{
    const std::vector<std::string> plain = desktopCommand;
    desktopCommand = AsPlainUserCommand();
    desktopCommand.insert(desktopCommand.end(), plain.begin(), plain.end());
    const std::string folder = boot + "/home/config/settings/deskbar";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(StopDesktop(), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_GE(LinesWith(desktopErrors, "desktop: cannot save the tray to " + Tray() +
                                           ": Permission denied (B_PERMISSION_DENIED)"),
              1)
        << desktopErrors;
    EXPECT_EQ(desktopErrors.find("Unknown error"), std::string::npos) << desktopErrors;
}

} // namespace
