// The end of a session: every shown window is asked to quit, those that agree are gone when it
// returns, and one that refuses or hangs is named instead of holding the session up.
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deskbar/SessionShutdown.h"

namespace platform {
namespace {

constexpr uint32 kHang = 'hang';

// A window that agrees to quit or not, and that can be made to hang in a message.
class AskedWindow : public BWindow {
public:
    AskedWindow(const char* title, bool agrees, std::shared_future<void> release = {})
        : BWindow(BRect(10, 10, 110, 60), title, B_TITLED_WINDOW, 0), fAgrees(agrees),
          fRelease(std::move(release))
    {
    }
    bool QuitRequested() override { return fAgrees; }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kHang) {
            fRelease.wait();
            return;
        }
        BWindow::MessageReceived(message);
    }

private:
    bool fAgrees;
    std::shared_future<void> fRelease;
};

BMessenger Show(AskedWindow* window)
{
    window->Show();
    return BMessenger(window);
}

TEST(SessionShutdown, WindowsThatAgreeAreGoneAndTheOthersAreNamed)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const BMessenger spared = Show(new AskedWindow("Deskbar", true));
    const BMessenger agreeing = Show(new AskedWindow("Agrees", true));
    const BMessenger refusing = Show(new AskedWindow("Refuses", false));
    const BMessenger hanging = Show(new AskedWindow("Hangs", true, released));
    ASSERT_EQ(hanging.SendMessage(kHang), B_OK);
    const BMessenger alsoAgreeing = Show(new AskedWindow("Agrees too", true));

    const ShutdownOutcome outcome = CloseSessionWindows(spared, 300000);

    EXPECT_FALSE(agreeing.IsValid());
    EXPECT_FALSE(alsoAgreeing.IsValid()) << "asked although one before it hung";
    EXPECT_TRUE(refusing.IsValid());
    EXPECT_TRUE(spared.IsValid());
    ASSERT_EQ(outcome.stillOpen.size(), 2u);
    EXPECT_EQ(outcome.stillOpen[1], "Refuses");
    // The hanging one could not even be asked its title.
    EXPECT_EQ(outcome.stillOpen[0], "a window");

    release.set_value();
    for (const BMessenger& window : {spared, refusing, hanging}) {
        BLooper* looper = nullptr;
        if (window.LockTarget() && window.Target(&looper) != nullptr)
            looper->Quit();
    }
}

} // namespace
} // namespace platform
