// Whether a thread acts for the user travels with the work it sets off: into the messages it
// posts, the handling of those, the threads started from there, and no further.
#include <Looper.h>

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <OS.h>

#include "kernel/PlatformClock.h"
#include "kernel/UserAction.h"

namespace {

enum : uint32 {
    kNote = 'note',    // note whether this is handled acting for the user
    kForward = 'fwrd', // post kNote to the other looper
    kSpawn = 'spwn',   // start a thread that notes it, and wait for it
    kSync = 'sync',
};

std::mutex gLock;
std::vector<std::string> gNotes;
std::atomic<int> gNoted{0};

void Note(const std::string& where)
{
    {
        std::lock_guard<std::mutex> lock(gLock);
        gNotes.push_back(where + (platform::ActingForUser() ? ": user" : ": not"));
    }
    gNoted++;
    gNoted.notify_all();
}

int32 NoteInThread(void*)
{
    Note("thread");
    return 0;
}

class NotingLooper : public BLooper {
public:
    explicit NotingLooper(const char* name) : BLooper(name) {}
    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kNote:
            Note(Name());
            break;
        case kForward:
            other->PostMessage(kNote);
            break;
        case kSpawn: {
            const thread_id thread = spawn_thread(NoteInThread, "noter", B_NORMAL_PRIORITY, NULL);
            resume_thread(thread);
            status_t ignored;
            wait_for_thread(thread, &ignored);
            break;
        }
        case kSync:
            message->SendReply(kSync);
            break;
        default:
            BLooper::MessageReceived(message);
        }
    }
    BLooper* other = nullptr;
};

class UserAction : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNotes.clear();
        gNoted = 0;
        first = new NotingLooper("first");
        second = new NotingLooper("second");
        first->other = second;
        second->other = first;
        // Started while acting for the user, as a window opened by a click is.
        const platform::UserActionScope acting;
        first->Run();
        second->Run();
    }
    void TearDown() override
    {
        for (BLooper* looper : {first, second}) {
            looper->Lock();
            looper->Quit();
        }
        platform::ResetClock();
    }

    // Waits until both loopers have handled what came before.
    void Settle()
    {
        for (BLooper* looper : {first, second}) {
            BMessage reply;
            BMessenger(looper).SendMessage(kSync, &reply);
        }
        BMessage reply;
        BMessenger(first).SendMessage(kSync, &reply);
    }

    std::vector<std::string> Notes()
    {
        std::lock_guard<std::mutex> lock(gLock);
        return gNotes;
    }

    NotingLooper* first = nullptr;
    NotingLooper* second = nullptr;
};

TEST_F(UserAction, TravelsWithTheMessagesAndThreadsItSetsOff)
{
    struct Case {
        const char* what;
        uint32 command;
        bool acting; // posted while acting for the user
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"a message posted for the user", kNote, true, {"first: user"}},
        {"a message posted otherwise", kNote, false, {"first: not"}},
        {"passed on while handling the user's", kForward, true, {"second: user"}},
        {"passed on while handling another", kForward, false, {"second: not"}},
        {"a thread started while handling the user's", kSpawn, true, {"thread: user"}},
        {"a thread started while handling another", kSpawn, false, {"thread: not"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gNotes.clear();
        {
            const platform::UserActionScope acting(c.acting);
            first->PostMessage(c.command);
        }
        Settle();
        EXPECT_EQ(Notes(), c.notes);
    }
    EXPECT_FALSE(platform::ActingForUser()) << "each scope puts back what was there";
}

TEST_F(UserAction, ARunnersMessageIsNeverTheUsers)
{
    // The loopers' threads were started while acting for the user; what their runners deliver
    // is handled as nobody's doing.
    platform::SetManualTime(true);
    BMessageRunner runner(BMessenger(first), BMessage(kNote), 50000, 1);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    {
        const platform::UserActionScope acting; // the test's own thread moves the time line
        platform::AdvanceTime(100000);
    }
    for (int seen = gNoted.load(); seen < 1; seen = gNoted.load())
        gNoted.wait(seen);
    EXPECT_EQ(Notes(), std::vector<std::string>{"first: not"});
}

} // namespace
