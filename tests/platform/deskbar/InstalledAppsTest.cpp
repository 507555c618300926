// The roster's view of the applications installed on the boot volume, which every process of
// the session shares: found by signature, started by their command, unknown ones left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <Roster.h>
#include <image.h>

#include "../storage/AsPlainUser.h"
#include "../storage/TempBootVolume.h"
#include "../storage/UnusualEntries.h"
#include "app/InstalledApps.h"

namespace {

using InstalledAppsTest = TempBootVolume;

TEST_F(InstalledAppsTest, AnInstalledApplicationIsFoundAndStartedInThisBootVolume)
{
    // The command leaves a note of the boot volume it was started in.
    const std::string script = Host("launched.sh");
    Write(script, "#!/bin/sh\necho \"$LUMITICK_BOOT\" > \"$LUMITICK_BOOT/launched\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    ASSERT_EQ(platform::RecordInstalledApp({"application/x-vnd.test-one", "/boot/apps/One", ""}),
              B_OK);
    ASSERT_EQ(
        platform::RecordInstalledApp({"application/x-vnd.test-two", "/boot/apps/Two", script}),
        B_OK);
    // Installing again replaces the entry.
    ASSERT_EQ(platform::RecordInstalledApp({"application/x-vnd.test-one", "/boot/apps/OneNew", ""}),
              B_OK);

    entry_ref ref;
    ASSERT_EQ(be_roster->FindApp("application/x-vnd.test-one", &ref), B_OK);
    EXPECT_STREQ(BPath(&ref).Path(), "/boot/apps/OneNew");
    EXPECT_EQ(be_roster->Launch("application/x-vnd.test-one"), B_LAUNCH_FAILED_EXECUTABLE)
        << "installed without a command";

    team_id team = -1;
    ASSERT_EQ(
        be_roster->Launch("application/x-vnd.test-two", static_cast<BMessage*>(nullptr), &team),
        B_OK);
    ASSERT_GT(team, 0);
    // Once it ended, the process is gone altogether: collected, not left as a zombie.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kill(team, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kill(team, 0), -1) << "process " << team << " is still there";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(Read(Host("launched")), fRoot + "\n");
}

// The desktop's threads block its interrupts (one thread takes them); a program they start
// blocks nothing, so that it can be interrupted and ended as any other.
TEST_F(InstalledAppsTest, AStartedProgramBlocksNoSignalWhateverItsStarterBlocks)
{
    const std::string script = Host("mask.py");
    // Not a shell script: the shell unblocks every signal itself.
    Write(script, "#!/usr/bin/python3\nimport os\n"
                  "line = [l for l in open('/proc/self/status') if l.startswith('SigBlk')]\n"
                  "open(os.environ['LUMITICK_BOOT'] + '/mask', 'w').write(line[0])\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    int status = -1;
    std::thread([&] {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        sigaddset(&interrupts, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
        EXPECT_EQ(platform::RunCommand(script, &status), B_OK);
    }).join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(Host("mask")), "SigBlk:\t0000000000000000\n");
}

TEST_F(InstalledAppsTest, LaunchedProgramsLeaveTheOtherChildrenToTheirOwnWaiters)
{
    // A child of this process that the roster did not start keeps its status for its waiter,
    // even when it ends while launched programs end and are collected.
    const std::string script = Host("quick.sh");
    Write(script, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    ASSERT_EQ(
        platform::RecordInstalledApp({"application/x-vnd.test-quick", "/boot/apps/Q", script}),
        B_OK);
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        char byte = 0;
        _exit(read(toChild[0], &byte, 1) == 1 ? 7 : 1);
    }
    close(toChild[0]);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(be_roster->Launch("application/x-vnd.test-quick"), B_OK);
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    close(toChild[1]);
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, 0), own);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(InstalledAppsTest, AnImageWithoutACommandRunsInTheLaunchingProcess)
{
    std::filesystem::create_directories(Host("system/add-ons"));
    std::filesystem::copy_file(APP_IMAGE_ADDON, Host("system/add-ons/App.so"));
    std::filesystem::copy_file(TRAY_ITEM_ADDON, Host("system/add-ons/Item.so"));
    ASSERT_EQ(platform::RecordInstalledApp(
                  {"application/x-vnd.test-in-process", "/boot/system/add-ons/App.so", ""}),
              B_OK);
    ASSERT_EQ(platform::RecordInstalledApp(
                  {"application/x-vnd.test-no-entry", "/boot/system/add-ons/Item.so", ""}),
              B_OK);

    BMessage open('open');
    team_id team = -1;
    ASSERT_EQ(be_roster->Launch("application/x-vnd.test-in-process", &open, &team), B_OK);
    EXPECT_EQ(team, getpid());
    // The image the roster loaded is the one a lookup by its path finds here.
    const image_id image = load_add_on("/boot/system/add-ons/App.so");
    ASSERT_GE(image, 0);
    int* launches = nullptr;
    uint32* message = nullptr;
    ASSERT_EQ(get_image_symbol(image, "test_app_launches", B_SYMBOL_TYPE_DATA,
                               reinterpret_cast<void**>(&launches)),
              B_OK);
    ASSERT_EQ(get_image_symbol(image, "test_app_message", B_SYMBOL_TYPE_DATA,
                               reinterpret_cast<void**>(&message)),
              B_OK);
    EXPECT_EQ(*launches, 1);
    EXPECT_EQ(*message, static_cast<uint32>('open'));
    ASSERT_EQ(be_roster->Launch("application/x-vnd.test-in-process"), B_OK);
    EXPECT_EQ(*launches, 2);
    EXPECT_EQ(*message, 0u);
    // What the entry says is what the launch says.
    BMessage fail('fail');
    EXPECT_EQ(be_roster->Launch("application/x-vnd.test-in-process", &fail), B_BUSY);
    EXPECT_EQ(*launches, 2);
    unload_add_on(image);

    EXPECT_EQ(be_roster->Launch("application/x-vnd.test-no-entry"), B_LAUNCH_FAILED_EXECUTABLE);
}

TEST_F(InstalledAppsTest, AnUnknownSignatureFailsAndStartsNothing)
{
    entry_ref ref;
    EXPECT_EQ(be_roster->FindApp("application/x-vnd.unknown", &ref), B_LAUNCH_FAILED_APP_NOT_FOUND);
    EXPECT_EQ(ref.name, nullptr);
    EXPECT_EQ(be_roster->Launch("application/x-vnd.unknown"), B_LAUNCH_FAILED_APP_NOT_FOUND);
    Write(Host("system/settings/applications"), "garbage");
    EXPECT_EQ(be_roster->Launch("application/x-vnd.unknown"), B_LAUNCH_FAILED_APP_NOT_FOUND);
    EXPECT_EQ(platform::RecordInstalledApp({"", "/boot/x", ""}), B_BAD_VALUE);
    EXPECT_EQ(platform::RecordInstalledApp({"application/x-vnd.x", "/tmp/x", ""}), B_BAD_VALUE);
}

// The registry is read at every start: what is no file there neither blocks nor stops the
// desktop, and what cannot be read is never written over (it may hold every installed program).
TEST_F(InstalledAppsTest, ARegistryThatCannotBeReadIsNeitherWaitedOnNorWrittenOver)
{
    const std::string file = Host("system/settings/applications");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder",
         [&] {
             std::filesystem::create_directories(file);
         }},
        {"a FIFO",
         [&] {
             MakeFifo(file);
         }},
        {"unreadable",
         [&] {
             ASSERT_EQ(platform::RecordInstalledApp({"application/x-vnd.kept", "/boot/k", ""}),
                       B_OK);
             ASSERT_EQ(chmod(file.c_str(), 0), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Host("system/settings"));
        std::filesystem::create_directories(Host("system/settings"));
        c.make();
        AsPlainUser([] {
            EXPECT_FALSE(platform::FindInstalledApp("application/x-vnd.kept", nullptr));
            EXPECT_NE(platform::RecordInstalledApp({"application/x-vnd.new", "/boot/n", ""}), B_OK);
        });
    }
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_TRUE(platform::FindInstalledApp("application/x-vnd.kept", nullptr)) << "still there";
    EXPECT_FALSE(platform::FindInstalledApp("application/x-vnd.new", nullptr));
}

} // namespace
