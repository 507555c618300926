// The desktop against damaged and unusual files where it reads and writes, as a user's machine
// may have them: it starts, says once what is wrong and where, loses nothing, and never hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <Message.h>

#include "../platform/storage/AsPlainUser.h"
#include "../platform/storage/UnusualEntries.h"
#include "Session.h"
#include "deskbar/control/ControlChannel.h"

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

    // The desktop started as a user without the power to override file modes.
    void AsPlainUser()
    {
        const std::vector<std::string> plain = desktopCommand;
        desktopCommand = AsPlainUserCommand();
        desktopCommand.insert(desktopCommand.end(), plain.begin(), plain.end());
    }

    // Asks the running desktop to add the item of the add-on at a boot path; the reply's status.
    status_t AddItemFrom(const std::string& bootPath)
    {
        BMessage request(platform::kAddItem), reply;
        request.AddString("path", bootPath.c_str());
        const status_t sent =
            platform::SendControlRequest(request, &reply, boot + "/system/run/desktop.socket");
        return sent != B_OK ? sent : platform::ReplyStatus(reply);
    }

    // Changes a setting of the clock from its menu, which saves both of its files.
    void ChangeASetting()
    {
        ASSERT_EQ(Lumictl({"click-view", "LtReplicant", "--button", "2"}).status, 0);
        ASSERT_EQ(Lumictl({"click-label", "24 Hour Clock", "--role", "menu item"}).status, 0);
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
        EXPECT_EQ(LinesWith(desktopErrors, "lumitick-desktop: tray: " + Tray() + " " + c.said), 1)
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
    EXPECT_EQ(LinesWith(desktopErrors, "lumitick-desktop: tray: " + Tray() +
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
    EXPECT_EQ(LinesWith(errors, "lumitick-desktop: control socket: the socket's folder " + boot +
                                    "/system/run is a link"),
              1)
        << errors;
    EXPECT_EQ(LinesWith(errors,
                        "lumitick-desktop: cannot start the Deskbar: Not allowed (B_NOT_ALLOWED)"),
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
    EXPECT_GE(LinesWith(desktopErrors, "lumitick-desktop: cannot save the tray to " + Tray() +
                                           ": Permission denied (B_PERMISSION_DENIED)"),
              1)
        << desktopErrors;
    EXPECT_EQ(desktopErrors.find("Unknown error"), std::string::npos) << desktopErrors;
}

// The kept zone that cannot be used is said once, naming the file, and the host's zone is used;
// a FIFO there never holds the start up (nor the stop).
TEST_F(DamagedFiles, AKeptZoneThatCannotBeUsedIsSaidOnceAndStopsNothing)
{
    const std::string zone = boot + "/home/config/settings/timezone";
    const std::string outside = dir + "/zone-outside";
    std::ofstream(outside) << "Europe/Berlin\n";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a FIFO", [&] { MakeFifo(zone); }, "a FIFO, not a file"},
        {"unreadable",
         [&] {
             std::ofstream(zone) << "Europe/Berlin\n";
             ASSERT_EQ(chmod(zone.c_str(), 0), 0);
         },
         "unreadable: Permission denied (B_PERMISSION_DENIED)"},
        {"a link out", [&] { ASSERT_EQ(symlink(outside.c_str(), zone.c_str()), 0); },
         "a link that leads out of the boot volume"},
        {"posixrules", [&] { std::ofstream(zone) << "posixrules\n"; },
         "no time zone named posixrules in the zone database"},
        {"Factory", [&] { std::ofstream(zone) << "Factory\n"; },
         "no time zone named Factory in the zone database"},
    };
    AsPlainUser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(std::filesystem::path(zone).parent_path());
        std::filesystem::remove(zone);
        c.make();
        std::filesystem::remove(dir + "/desktop.err");
        ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
        EXPECT_EQ(ItemCount(), 0);
        EXPECT_EQ(Terminate(), 0);
        EXPECT_EQ(LinesWith(desktopErrors, std::string("lumitick-desktop: ") + c.said +
                                               " (/boot/home/config/settings/timezone): the "
                                               "host's zone is used"),
                  1)
            << desktopErrors;
        EXPECT_EQ(std::count(desktopErrors.begin(), desktopErrors.end(), '\n'), 1) << desktopErrors;
    }
}

// A registry of the roster that holds no message is named in one line; the clock installed
// again at the start is shown all the same.
TEST_F(DamagedFiles, ADamagedRosterRegistryIsNamed)
{
    MakeTray();
    const std::string registry = boot + "/system/settings/applications";
    ASSERT_TRUE(std::filesystem::is_regular_file(registry));
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << "not a message";
    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_EQ(ItemCount(), 1);
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(LinesWith(desktopErrors,
                        "the roster's registry " + registry + " is damaged (it holds no message)"),
              1)
        << desktopErrors;
}

// The clock's own files follow the tray's rule: one that is there but cannot be read is said
// once and never saved over in that session, whatever the user changes.
TEST_F(DamagedFiles, AClockSettingsFileThatCannotBeReadIsSaidOnceAndNeverSavedOver)
{
    const std::string settings = boot + "/home/config/settings";
    MakeTray();
    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    ChangeASetting(); // both files are there now
    ASSERT_EQ(StopDesktop(), 0);
    AsPlainUser();
    const struct {
        const char* file;
        std::function<void(const std::string&)> damage;
        const char* said;
    } cases[] = {
        {"Lumitick", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0), 0); },
         "cannot be read: Permission denied (B_PERMISSION_DENIED)"},
        {"LumitickUTSettings",
         [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0), 0); },
         "cannot be read: Permission denied (B_PERMISSION_DENIED)"},
        {"Lumitick",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directories(path + "/inside");
         },
         "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        const std::string path = settings + "/" + c.file;
        SCOPED_TRACE(path);
        const std::string saved = Contents(path);
        c.damage(path);
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        std::filesystem::remove(dir + "/desktop.err");
        ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
        ASSERT_EQ(ItemCount(), 1);
        ChangeASetting();
        ChangeASetting();
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_EQ(LinesWith(desktopErrors, path + " " + c.said), 1) << desktopErrors;
        EXPECT_EQ(LinesWith(desktopErrors, "not saved over"), 1) << desktopErrors;
        EXPECT_EQ(std::count(desktopErrors.begin(), desktopErrors.end(), '\n'), 1) << desktopErrors;
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the very same entry";
        EXPECT_EQ(after.st_mode, before.st_mode);
        std::filesystem::remove_all(path);
        std::ofstream(path, std::ios::binary) << saved;
    }
}

// A settings file that is a link stays a link: written through while it leads to a file inside
// the boot volume, left alone with a line when it leads out of it.
TEST_F(DamagedFiles, AClockSettingsFileThatIsALinkStaysALink)
{
    const std::string settings = boot + "/home/config/settings";
    MakeTray();
    const std::string inside = boot + "/home/dotfiles", outside = dir + "/dotfiles";
    for (const std::string& folder : {inside, outside}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Lumitick") << "";
    }
    for (const bool out : {false, true}) {
        SCOPED_TRACE(out ? "out of the volume" : "inside the volume");
        const std::string target = (out ? outside : inside) + "/Lumitick";
        const std::string link = settings + "/Lumitick";
        std::filesystem::remove(link);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        std::filesystem::remove(dir + "/desktop.err");
        ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
        ChangeASetting();
        EXPECT_EQ(StopDesktop(), 0);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (out) {
            EXPECT_EQ(Contents(target), "") << "what lies outside is never written";
            EXPECT_EQ(
                LinesWith(desktopErrors, link + " is a link that leads out of the boot volume"), 1)
                << desktopErrors;
        } else {
            EXPECT_NE(Contents(target), "") << "written through the link";
            EXPECT_EQ(desktopErrors, "");
        }
    }
}

// A save of the clock's files that fails says which file and why.
TEST_F(DamagedFiles, AFailedSaveOfTheClocksFilesNamesTheFileAndTheReason)
{
    const std::string settings = boot + "/home/config/settings";
    MakeTray();
    AsPlainUser();
    ASSERT_EQ(chmod(settings.c_str(), 0555), 0);
    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    ChangeASetting();
    EXPECT_EQ(StopDesktop(), 0);
    ASSERT_EQ(chmod(settings.c_str(), 0755), 0);
    for (const char* file : {"Lumitick", "LumitickUTSettings"})
        EXPECT_GE(LinesWith(desktopErrors, "cannot save " + settings + "/" + file +
                                               ": Permission denied (B_PERMISSION_DENIED)"),
                  1)
            << desktopErrors;
}

// An add-on file that the dynamic loader would trip over is looked at first and refused with a
// line; the desktop goes on.
TEST_F(DamagedFiles, AnAddOnThatIsNoWholeElfOfThisMachineIsRefusedWithALine)
{
    const std::string whole = Contents(CLOCK_IMAGE);
    ASSERT_GT(whole.size(), 5000u);
    auto patched = [&](size_t at, char value) {
        std::string bytes = whole;
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"cut", whole.substr(0, 5000), "a segment lies beyond its end (cut short?)"},
        {"header", whole.substr(0, 64), "its program headers lie beyond its end (cut short?)"},
        {"text", "not an add-on at all", "it is no ELF file"},
        {"class", patched(4, 1), "it is an ELF file of another word size than this machine's"},
        {"machine", patched(18, 0x28), "it is made for another architecture than this machine's"},
    };
    const std::string folder = boot + "/home/config/add-ons";
    std::filesystem::create_directories(folder);
    for (const auto& c : cases)
        std::ofstream(folder + "/" + c.name + ".so", std::ios::binary) << c.bytes;
    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddItemFrom("/boot/home/config/add-ons/" + std::string(c.name) + ".so"),
                  B_NOT_AN_EXECUTABLE);
        EXPECT_EQ(ItemCount(), 0) << "the desktop still answers";
    }
    EXPECT_EQ(StopDesktop(), 0);
    for (const auto& c : cases)
        EXPECT_EQ(LinesWith(desktopErrors, folder + "/" + c.name + ".so is not loaded: " + c.said),
                  1)
            << desktopErrors;
}

// An add-on that took the desktop down while it was being loaded is skipped at the next start,
// with a line, instead of taking that one down too.
TEST_F(DamagedFiles, AnAddOnThatEndedTheDesktopWhileLoadingIsSkippedNextTime)
{
    const std::string folder = boot + "/home/config/add-ons";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(CRASHING_ADD_ON, folder + "/crashing.so");
    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_NE(AddItemFrom("/boot/home/config/add-ons/crashing.so"), B_OK);
    EXPECT_NE(Terminate(), 0) << "the add-on ended it";

    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_EQ(AddItemFrom("/boot/home/config/add-ons/crashing.so"), B_NOT_AN_EXECUTABLE);
    EXPECT_EQ(Run({LUMITICK_PROGRAM}).status, 0);
    EXPECT_EQ(ItemCount(), 1) << "the clock is shown all the same";
    EXPECT_EQ(StopDesktop(), 0);
    EXPECT_EQ(LinesWith(desktopErrors, folder + "/crashing.so is skipped: a desktop ended while "
                                                "loading it"),
              1)
        << desktopErrors;
}

// Several desktops started at once on one boot volume: one runs, every other says so and
// leaves without touching the tray or the socket of the one that runs (nor saving the tray it
// read on its way out).
TEST_F(DamagedFiles, OfDesktopsStartedAtOnceOnOneVolumeOneRunsAndTheOthersTouchNothing)
{
    MakeTray();
    constexpr int kDesktops = 6;
    const std::string socket = boot + "/system/run/desktop.socket";
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        struct stat trayBefore;
        ASSERT_EQ(lstat(Tray().c_str(), &trayBefore), 0);
        std::vector<ChildProcess*> desktops;
        for (int i = 0; i < kDesktops; i++) {
            ChildOptions options;
            options.environment.push_back("LUMITICK_BOOT=" + boot);
            options.captureOutput = true;
            options.errorFile = dir + "/desktop-" + std::to_string(i) + ".err";
            std::filesystem::remove(options.errorFile);
            desktops.push_back(&Start(desktopCommand, options));
        }
        int running = 0;
        ChildProcess* runner = nullptr;
        for (ChildProcess* desktop : desktops) {
            std::string said;
            if (desktop->ReadUntil("lumitick-desktop: ready\n", &said)) {
                running++;
                runner = desktop;
            }
            desktop->CloseOutput();
        }
        ASSERT_EQ(running, 1);
        struct stat socketBefore;
        ASSERT_EQ(lstat(socket.c_str(), &socketBefore), 0);
        for (ChildProcess* desktop : desktops) {
            if (desktop != runner) {
                EXPECT_EQ(ExitCode(desktop->Wait()), 1);
            }
        }
        int refused = 0;
        std::string said;
        for (int i = 0; i < kDesktops; i++) {
            const std::string errors = Contents(dir + "/desktop-" + std::to_string(i) + ".err");
            refused += LinesWith(errors, "another desktop runs on this boot volume");
            said += errors;
        }
        EXPECT_EQ(refused, kDesktops - 1) << said;
        // The others are gone: the tray is the one the runner read, its socket still there.
        struct stat trayAfter, socketAfter;
        ASSERT_EQ(lstat(Tray().c_str(), &trayAfter), 0);
        EXPECT_EQ(trayAfter.st_ino, trayBefore.st_ino) << "nobody saved the tray meanwhile";
        ASSERT_EQ(lstat(socket.c_str(), &socketAfter), 0) << "the runner's socket is still there";
        EXPECT_EQ(socketAfter.st_ino, socketBefore.st_ino);
        EXPECT_EQ(ItemCount(), 1);
        EXPECT_EQ(Lumictl({"quit"}).status, 0);
        EXPECT_EQ(ExitCode(runner->Wait()), 0);
    }
}

// Temporaries that saves of an earlier session left (cut short by a crash) are removed at the
// start; anything else of such a name (a folder, a link) stays.
TEST_F(DamagedFiles, TemporariesOfAnEarlierSessionAreRemovedAtTheStart)
{
    const std::string settings = boot + "/home/config/settings";
    std::filesystem::create_directories(settings + "/deskbar");
    const std::vector<std::string> ours = {settings + "/Lumitick.new-2-7",
                                           settings + "/LumitickUTSettings.new-Ab3dE9",
                                           settings + "/deskbar/tray.new-x1Y2z3"};
    for (const std::string& path : ours)
        std::ofstream(path) << "cut short";
    const std::vector<std::string> kept = {settings + "/Lumitick.notes",
                                           settings + "/Other.new-abc"};
    for (const std::string& path : kept)
        std::ofstream(path) << "the user's";
    std::filesystem::create_directory(settings + "/Folder.new-abcdef");
    // Older than the session, as a crash before it leaves them.
    for (const std::string& path : ours) {
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    ASSERT_TRUE(StartDesktop()) << DesktopErrorsSoFar();
    EXPECT_EQ(StopDesktop(), 0);
    for (const std::string& path : ours)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_EQ(Contents(path), "the user's") << path;
    EXPECT_TRUE(std::filesystem::is_directory(settings + "/Folder.new-abcdef"));
}

// A standard folder of the volume that leads out of it: the desktop refuses the volume, and
// nothing is made or chmodded out there.
TEST_F(DamagedFiles, AStandardFolderThatLeadsOutOfTheVolumeIsRefused)
{
    for (const char* link : {"system", "home"}) {
        SCOPED_TRACE(link);
        std::filesystem::remove_all(boot);
        const std::string elsewhere = dir + "/elsewhere";
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
        std::filesystem::create_directories(boot);
        ASSERT_EQ(symlink(elsewhere.c_str(), (boot + "/" + link).c_str()), 0);
        std::filesystem::remove(dir + "/desktop.err");
        EXPECT_FALSE(StartDesktop());
        const std::string errors = DesktopErrorsSoFar();
        EXPECT_EQ(LinesWith(errors, "a link on its way leads out of it"), 1) << errors;
        struct stat info;
        ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        Terminate();
    }
}

// A boot volume so deep that the socket's path is longer than a socket's name may be: the
// desktop names the socket and the limit.
TEST_F(DamagedFiles, ASocketPathTooLongForASocketIsNamed)
{
    boot = dir + "/" + std::string(100, 'b');
    desktopCommand[2] = boot;
    EXPECT_FALSE(StartDesktop());
    const std::string errors = DesktopErrorsSoFar();
    EXPECT_EQ(LinesWith(errors, "lumitick-desktop: control socket: the socket's path " + boot +
                                    "/system/run/desktop.socket is longer than the 107 bytes a "
                                    "socket's name may have"),
              1)
        << errors;
    Terminate();
}

} // namespace
