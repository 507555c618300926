// The Deskbar host: items from add-on images, their archives kept on the boot volume and
// restored at the next start, damaged or orphaned archives skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <Deskbar.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "../storage/AsPlainUser.h"
#include "../storage/TempBootVolume.h"
#include "../storage/UnusualEntries.h"
#include "app/AppRegistry.h"
#include "deskbar/DeskbarHost.h"
#include "deskbar/TrayArchives.h"
#include "server/Screen.h"

namespace {

// Runs a DeskbarHost against a temporary boot volume and checks what its tray does across starts,
// failures and quitting. Items go in through BDeskbar, and the tests then look at the live host,
// at what TrayArchives loads back from disk, and at the text sent to standard error. The fixture
// registers the item's signature first, because a stored archive names its image by signature and
// not by path. Several tests end a host's scope on purpose: the tray is saved on the way out, and
// the next host starts from that file.
constexpr char kItemSignature[] = "application/x-vnd.test-tray-item";
constexpr char kItemBootPath[] = "/boot/system/add-ons/TrayItem.so";

class DeskbarHostTest : public TempBootVolume {
protected:
    // The base class comes first, since Host() paths are used right after it. The image is copied
    // to the path the registry is then given, so both AddItem by path and a restore by signature
    // lead to the same file.
    void SetUp() override
    {
        TempBootVolume::SetUp();
        std::filesystem::create_directories(Host("system/add-ons"));
        std::filesystem::copy_file(TRAY_ITEM_ADDON, Host("system/add-ons/TrayItem.so"));
        ASSERT_EQ(platform::AppRegistry::Register(kItemSignature, kItemBootPath, nullptr), B_OK);
    }
    void TearDown() override
    {
        // The registry is reached through static calls and belongs to no fixture object, so an
        // entry left here would still be there for the next test, pointing into a volume that is
        // gone.
        platform::AppRegistry::Clear();
        TempBootVolume::TearDown();
    }

    static void Settle(BWindow* window)
    {
        // A looper handles its messages in order, so once this synchronous send returns, whatever
        // was queued to the window earlier has been handled. The reply's content does not matter.
        BMessage ping('ping');
        BMessage reply;
        BMessenger(window).SendMessage(&ping, &reply);
    }

    // The archive the item's image hands out, as the Deskbar stores it.
    static BMessage ItemArchive(const char* signature = kItemSignature,
                                const char* className = "TestTrayItem")
    {
        // With the defaults the signature is the one SetUp registered, so the archive can be
        // restored. Any other signature gives an archive whose image cannot be found.
        BMessage archive;
        archive.AddString("class", className);
        archive.AddString("add_on", signature);
        return archive;
    }

    // Standard error of `action`, into a file and back.
    std::string ErrorsOf(const std::function<void()>& action)
    {
        const std::string path = Host("stderr");
        // Text buffered before the action is pushed out to the old target, so that it does not
        // land in the file. The redirection holds for the whole process, so output from the host's
        // other threads is caught too.
        fflush(stderr);
        const int saved = dup(2);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
        action();
        // Flushed before descriptor 2 is put back, or the action's last output could miss the
        // file. An ASSERT that fails inside the action only leaves the lambda, so these lines
        // still run.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        return Read(path);
    }
};

TEST_F(DeskbarHostTest, AddedItemsComeBackAtTheNextStartUntilRemoved)
{
    {
        platform::DeskbarHost host;
        ASSERT_EQ(host.Start(false), B_OK);
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(kItemBootPath, &ref), B_OK);
        BDeskbar deskbar;
        ASSERT_EQ(deskbar.AddItem(&ref), B_OK);
        EXPECT_TRUE(deskbar.HasItem("TestItem"));
        EXPECT_EQ(host.CountItems(), 1);
        // Read while the host is still alive, so the record cannot come from the save on its way
        // out.
        EXPECT_EQ(platform::TrayArchives().Load(nullptr).size(), 1u) << "written at once";
    }
    {
        platform::DeskbarHost host;
        ASSERT_EQ(host.Start(false), B_OK);
        EXPECT_EQ(host.CountItems(), 1);
        BRect frame;
        ASSERT_TRUE(host.ItemFrame("TestItem", &frame));
        // A BRect's edges are inclusive: a width of 9 covers 10 pixels.
        EXPECT_EQ(frame.Width(), 9);
        // The tray sits at the top right of the screen, the item inside it.
        host.Window()->Lock();
        const BRect tray = host.Window()->Frame();
        host.Window()->Unlock();
        EXPECT_EQ(tray.right, platform::Screen::Default().Frame().right);
        EXPECT_EQ(tray.top, 0);
        EXPECT_TRUE(tray.Contains(frame));

        BDeskbar deskbar;
        EXPECT_EQ(deskbar.RemoveItem("TestItem"), B_OK);
        EXPECT_EQ(deskbar.RemoveItem("TestItem"), B_NAME_NOT_FOUND);
        // Lets the window finish any work the removal queued before the items are counted.
        Settle(host.Window());
        EXPECT_EQ(host.CountItems(), 0);
        EXPECT_TRUE(platform::TrayArchives().Load(nullptr).empty());
    }
    // A third start shows that the removal also survived the second host's own save on exit.
    platform::DeskbarHost host;
    ASSERT_EQ(host.Start(false), B_OK);
    EXPECT_EQ(host.CountItems(), 0);
}

TEST_F(DeskbarHostTest, AnArchiveWithoutItsImageOrDamagedIsSkippedAndTheRestComeUp)
{
    ASSERT_EQ(platform::TrayArchives().Save({ItemArchive("application/x-vnd.gone", "GoneItem"),
                                             ItemArchive(), ItemArchive()}),
              B_OK);
    // Damage the last record's body in place: its length stays, its content is no message.
    std::string bytes = Read(Host("home/config/settings/deskbar/tray"));
    // The file has 8 bytes ahead of its records, and 4 bytes of length open a record. The division
    // gives an average size, which is near enough to find the last one: a file of 308 bytes gives
    // 100, so bytes 212 to 307 are overwritten.
    const size_t record = (bytes.size() - 8) / 3;
    for (size_t i = bytes.size() - record + 4; i < bytes.size(); i++)
        bytes[i] = '\x5a';
    Write(Host("home/config/settings/deskbar/tray"), bytes);

    {
        platform::DeskbarHost host;
        const std::string errors = ErrorsOf([&] { ASSERT_EQ(host.Start(false), B_OK); });
        EXPECT_EQ(host.CountItems(), 1);
        EXPECT_NE(errors.find("application/x-vnd.gone"), std::string::npos) << errors;
        // Archives are counted from 0, so this is the third one, the damaged one.
        EXPECT_NE(errors.find("archive 2 is corrupt"), std::string::npos) << errors;
        EXPECT_TRUE(BDeskbar().HasItem("TestItem"));
    }
    // Saved on the way out: the item that came up and the one whose image may come back.
    const std::vector<BMessage> kept = platform::TrayArchives().Load(nullptr);
    // The corrupt record is dropped. The orphan was first in the file but now follows the item
    // that came up.
    ASSERT_EQ(kept.size(), 2u);
    const char* signature = nullptr;
    ASSERT_EQ(kept[1].FindString("add_on", &signature), B_OK);
    EXPECT_STREQ(signature, "application/x-vnd.gone");
}

TEST_F(DeskbarHostTest, NamesOutOfASkippedArchiveReachStandardErrorWithoutControlCharacters)
{
    ASSERT_EQ(platform::TrayArchives().Save(
                  {ItemArchive("application/x-vnd.gone\x1b[2J", "Gone\x1b]0;title\x07Item")}),
              B_OK);
    platform::DeskbarHost host;
    const std::string errors = ErrorsOf([&] { ASSERT_EQ(host.Start(false), B_OK); });
    EXPECT_EQ(host.CountItems(), 0);
    // One question mark stands in for one control byte; the printable rest of the escape sequence
    // stays as plain text.
    EXPECT_NE(errors.find("Gone?]0;title?Item"), std::string::npos) << errors;
    EXPECT_NE(errors.find("application/x-vnd.gone?[2J"), std::string::npos) << errors;
    EXPECT_EQ(errors.find_first_of("\x1b\x07"), std::string::npos) << errors;
}

TEST_F(DeskbarHostTest, AnImageThatIsNoAddOnIsRefusedAndTheTrayStaysAsItWas)
{
    platform::DeskbarHost host;
    ASSERT_EQ(host.Start(false), B_OK);
    Write(Host("system/add-ons/broken.so"), "not an image");
    const struct {
        const char* path;
        status_t status;
    } cases[] = {{"/boot/system/add-ons/broken.so", B_NOT_AN_EXECUTABLE},
                 {"/boot/system/add-ons/missing.so", B_ENTRY_NOT_FOUND}};
    for (const auto& c : cases) {
        entry_ref ref;
        // Making the ref succeeds even for the missing file, as its folder exists, so the error
        // under test comes from AddItem.
        ASSERT_EQ(get_ref_for_path(c.path, &ref), B_OK);
        EXPECT_EQ(BDeskbar().AddItem(&ref), c.status) << c.path;
    }
    EXPECT_EQ(host.CountItems(), 0);
    EXPECT_FALSE(std::filesystem::exists(Host("home/config/settings/deskbar/tray")));
}

TEST_F(DeskbarHostTest, AQuitRequestWakesItsWaiterWhenAskedBeforeOrAfterWaitingStarts)
{
    // The early round asks before a callback is set, so OnQuit itself has to answer for the past
    // request. In the other round the thread races with OnQuit, and either order must lead to one
    // call.
    for (const bool early : {false, true}) {
        platform::DeskbarHost host;
        std::mutex lock;
        std::condition_variable woken;
        int calls = 0;
        auto wake = [&] {
            std::lock_guard<std::mutex> guard(lock);
            calls++;
            woken.notify_all();
        };
        std::thread requester;
        if (early)
            host.RequestQuit();
        else
            requester = std::thread([&] { host.RequestQuit(); });
        host.OnQuit(wake);
        {
            std::unique_lock<std::mutex> guard(lock);
            // The predicate looks at the count, so a wake that came before the wait is not lost.
            // The time limit turns a missed wake into a failure instead of a hang.
            EXPECT_TRUE(woken.wait_for(guard, std::chrono::seconds(60), [&] { return calls > 0; }))
                << (early ? "asked before" : "asked while waiting");
        }
        if (requester.joinable())
            requester.join();
        EXPECT_TRUE(host.QuitRequested());
        // Once removed, the callback is never called again.
        host.OnQuit(nullptr);
        // Asked before the lock is taken, because the callback takes the same mutex. Removing it
        // also matters for lifetime: the host is declared first and so outlives the locals the
        // callback refers to.
        host.RequestQuit();
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(calls, 1);
    }
}

// A tray file that is there but cannot be read may hold the user's clock: the session that
// starts on it shows what it is given but never saves the tray over it, not even on the way out.
TEST_F(DeskbarHostTest, AnArchiveFileThatCannotBeReadIsNeverSavedOver)
{
    const std::string file = Host("home/config/settings/deskbar/tray");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(file + "/inside"); },
         "is a folder, not a file"},
        {"a FIFO", [&] { MakeFifo(file); }, "is a FIFO, not a file"},
        {"unreadable",
         [&] {
             ASSERT_EQ(platform::TrayArchives().Save({ItemArchive()}), B_OK);
             ASSERT_EQ(chmod(file.c_str(), 0), 0);
         },
         "cannot be read: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left at this path, be it a folder, a FIFO or a file without
        // permissions.
        std::filesystem::remove_all(Host("home/config/settings/deskbar"));
        std::filesystem::create_directories(Host("home/config/settings/deskbar"));
        c.make();
        struct stat before;
        ASSERT_EQ(lstat(file.c_str(), &before), 0);
        // Only a regular file is read here: opening a FIFO that has no writer would block.
        const std::string bytes = std::filesystem::is_regular_file(file) ? Read(file) : "";
        // Root can read a file whatever its mode bits say, so mode 0 stops the host only when it
        // runs without root's rights.
        AsPlainUser([&] {
            platform::DeskbarHost host;
            const std::string errors = ErrorsOf([&] { ASSERT_EQ(host.Start(false), B_OK); });
            EXPECT_NE(errors.find("lumitick-desktop: tray: " + file + " " + c.said),
                      std::string::npos)
                << errors;
            EXPECT_NE(errors.find("left alone"), std::string::npos) << errors;
            // One line in all: the problem and the note that the file is left alone are reported
            // together, and once.
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
            entry_ref ref;
            ASSERT_EQ(get_ref_for_path(kItemBootPath, &ref), B_OK);
            EXPECT_EQ(BDeskbar().AddItem(&ref), B_OK) << "the session still works";
            EXPECT_EQ(host.CountItems(), 1);
        }); // the host saves the tray on its way out, as the desktop does when it quits
        struct stat after;
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        // A save that wrote a new file and renamed it into place would show up as another inode,
        // even with equal content.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the very same entry";
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(Read(file), bytes);
        }
    }
}

} // namespace
