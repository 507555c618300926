// A sync of the clock's time updater on the host's clock, through a scripted time service on a
// private bus, with a scripted NTP peer on loopback inside the test's own network namespace. The
// process gives up CAP_SYS_TIME first (GiveUpClockPrivileges), so the platform can only ask the
// service, and the scripted service sets nothing: it notes what it was asked.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "ClockOnScreen.h"
#include "NetNamespace.h"
#include "ScriptedPeer.h"
#include "ScriptedTimeService.h"
#include "StdoutCapture.h"
#include "kernel/PlatformClock.h"
#include "replicant/LumitickReplicant.h"
#include "timesync/TUPrefs.h"

namespace {

constexpr char kSyncThread[] = "VevizovOzedu";

void WaitForSyncs()
{
    thread_id thread;
    while ((thread = find_thread(kSyncThread)) >= 0) {
        status_t ignored;
        wait_for_thread(thread, &ignored);
    }
}

// Standard error into a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : fPath(path)
    {
        fflush(stderr);
        fSaved = dup(STDERR_FILENO);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrCapture() { Finish(); }
    std::string Finish()
    {
        if (fSaved >= 0) {
            fflush(stderr);
            dup2(fSaved, STDERR_FILENO);
            close(fSaved);
            fSaved = -1;
        }
        FILE* file = fopen(fPath.c_str(), "r");
        std::string text;
        if (file != nullptr) {
            char buffer[512];
            size_t got;
            while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
                text.append(buffer, got);
            fclose(file);
        }
        return text;
    }

private:
    std::string fPath;
    int fSaved = -1;
};

class SyncThroughService : public ClockOnScreen {
protected:
    void SetUp() override
    {
        ClockOnScreen::SetUp();
        REQUIRE_NETWORK_NAMESPACE();
    }
    void TearDown() override
    {
        WaitForSyncs();
        ClockOnScreen::TearDown();
    }

    void WriteUpdaterSettings()
    {
        UTSettings record;
        SetDefaultUTSettings(record);
        record.enabled = 1;
        record.updateEvery = 1;
        record.intervalMinutes = 60;
        strncpy(record.serverName, "127.0.0.1", sizeof(record.serverName) - 1);
        SaveUTSettings(record);
    }
};

TEST_F(SyncThroughService, TheServersTimeGoesToTheServiceInMicrosecondsUnlessNtpKeepsTheClock)
{
    struct Case {
        const char* what;
        bool fromTheMenu; // "Update Time Now" clicked, else the periodic runner's message
        std::vector<std::string> script;
        std::string asked; // the service's log
        std::string end;   // the updater's last lines
        const char* said;  // in what the platform said on standard error ("" for nothing)
    };
    const Case cases[] = {
        {"Update Time Now",
         true,
         {},
         "SetTime 1234567891000000 relative=0 interactive=1 allow-interactive=1\n",
         // The scripted service sets nothing, and the clock read back says so.
         "Updating Clock\nCan't set the clock\nDone\n",
         ""},
        {"a periodic sync",
         false,
         {},
         "SetTime 1234567891000000 relative=0 interactive=0 allow-interactive=0\n",
         "Updating Clock\nCan't set the clock\nDone\n",
         ""},
        {"Update Time Now where NTP keeps the clock",
         true,
         {"--ntp"},
         "",
         "Updating Clock\nCan't set the clock: Device or resource busy\nDone\n",
         "The host's clock was not set: the system keeps its clock by NTP"},
        {"a periodic sync the policy refuses",
         false,
         {"--refuse", "org.freedesktop.DBus.Error.AccessDenied"},
         "SetTime 1234567891000000 relative=0 interactive=0 allow-interactive=0\n",
         "Updating Clock\nCan't set the clock: permission denied\nDone\n",
         "The host's clock was not set: not authorised by the system's policy (polkit)"},
    };
    ASSERT_TRUE(GiveUpClockPrivileges());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const ScriptedTimeService service(root, c.script);
        ASSERT_EQ(service.Problem(), "");
        // Half a second before the server's next whole second: the sync waits for it and sets
        // 1234567891, on the real time line (the host's clock), with half a second to spare.
        ScriptedPeer peer(ScriptedPeer::Script{}.At(NtpSecondsOf(1234567890), 0x80000000u));
        ASSERT_EQ(peer.InitCheck(), B_OK);
        WriteUpdaterSettings();
        Start();
        platform::ResetClock(); // the host's clock, on the real time line

        StderrCapture errors(root + "/stderr");
        StdoutCapture out;
        if (c.fromTheMenu)
            Choose("Update Time Now");
        else
            BMessenger(&host->Replicant()).SendMessage('Utme');
        ASSERT_TRUE(peer.WaitForRequests(1));
        WaitForSyncs();
        const std::string text = out.Finish();
        const std::string said = errors.Finish();
        EXPECT_EQ(service.Log(), c.asked);
        ASSERT_GE(text.size(), c.end.size()) << text;
        EXPECT_EQ(text.substr(text.size() - c.end.size()), c.end) << text;
        if (c.said[0] == '\0')
            EXPECT_EQ(said.find("The host's clock"), std::string::npos) << said;
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

} // namespace
