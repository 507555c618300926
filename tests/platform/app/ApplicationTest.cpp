/*
 * Checks the life of a BApplication: it claims be_app and be_app_messenger when constructed, runs
 * its loop in the calling thread, and ends on a quit request or on Quit() from another thread.
 * RecordingApp logs the codes that reach its hooks, so a test reads the delivery order after Run()
 * has returned. A failed construction is reported through the status pointer and makes Run()
 * return B_NO_INIT.
 */
#include <Application.h>

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <Message.h>

namespace {

class RecordingApp : public BApplication {
public:
    explicit RecordingApp(const char* signature) : BApplication(signature) {}

    void ReadyToRun() override
    {
        order.push_back(B_READY_TO_RUN);
        // Queued behind whatever was sent before Run(), so 'earl' is still delivered before the
        // loop ends.
        if (quitWhenReady)
            PostMessage(B_QUIT_REQUESTED);
    }
    void MessageReceived(BMessage* message) override
    {
        order.push_back(message->what);
        BApplication::MessageReceived(message);
    }

    bool quitWhenReady = true;
    std::vector<uint32> order;
};

} // namespace

TEST(Application, RunsInTheCallingThreadWithReadyToRunFirst)
{
    RecordingApp app("application/x-vnd.test-app");
    ASSERT_EQ(app.InitCheck(), B_OK);
    EXPECT_EQ(be_app, &app);
    EXPECT_STREQ(app.Signature(), "application/x-vnd.test-app");
    EXPECT_EQ(be_app_messenger.SendMessage('earl'), B_OK); // queued before Run

    status_t error = B_OK;
    BApplication second("application/x-vnd.second", &error);
    EXPECT_EQ(error, B_NOT_ALLOWED);
    EXPECT_EQ(second.Run(), B_NO_INIT);
    EXPECT_EQ(be_app, &app);

    EXPECT_EQ(app.Run(), find_thread(nullptr));
    ASSERT_EQ(app.order.size(), 2u);
    EXPECT_EQ(app.order[0], static_cast<uint32>(B_READY_TO_RUN));
    EXPECT_EQ(app.order[1], static_cast<uint32>('earl'));
}

TEST(Application, QuitFromAnotherThreadEndsRun)
{
    RecordingApp app("application/x-vnd.test-app");
    // Must be set before Run(), or ReadyToRun() would post a quit that competes with the other
    // thread's.
    app.quitWhenReady = false;
    std::thread quitter([&] {
        // Wait, by a message round trip, until the loop runs, then quit it.
        BMessage reply;
        BMessage ping('ping');
        EXPECT_EQ(be_app_messenger.SendMessage(&ping, &reply), B_OK);
        ASSERT_TRUE(app.Lock());
        app.Quit();
        app.Unlock();
    });
    app.Run();
    quitter.join();
    // Checks only the front, because 'ping' is recorded as well.
    EXPECT_EQ(app.order.front(), static_cast<uint32>(B_READY_TO_RUN));
    EXPECT_FALSE(app.IsLocked());
}

TEST(Application, ABadSignatureIsReported)
{
    status_t error = B_OK;
    BApplication app("not-a-signature", &error);
    EXPECT_EQ(error, B_BAD_VALUE);
    EXPECT_EQ(app.Run(), B_NO_INIT);
}
