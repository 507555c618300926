// The tray is the window the Deskbar made as the tray, not whichever window has its title: an
// application's borderless window titled "Deskbar" is shown as a window by every presenter.
#include <gtest/gtest.h>

#include <algorithm>

#include <Bitmap.h>
#include <Message.h>
#include <Messenger.h>
#include <StringView.h>
#include <Window.h>

#include "../storage/TempBootVolume.h"
#include "deskbar/DeskbarHost.h"
#include "interface/Accessibility.h"
#include "present/ScreenChanges.h"
#include "present/TerminalText.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {
namespace {

class TrayRoleTest : public TempBootVolume {};

const ShownWindow* Shown(const ScreenUpdate& update, const BMessenger& window)
{
    const auto it = std::find_if(update.windows.begin(), update.windows.end(),
                                 [&](const ShownWindow& w) { return w.window == window; });
    return it == update.windows.end() ? nullptr : &*it;
}

TEST_F(TrayRoleTest, ABorderlessWindowTitledLikeTheTrayIsShownAsAWindow)
{
    DeskbarHost host;
    ASSERT_EQ(host.Start(false), B_OK);
    auto* impostor = new BWindow(BRect(100, 100, 299, 159), "Deskbar", B_NO_BORDER_WINDOW,
                                 B_NOT_MOVABLE | B_AVOID_FOCUS);
    impostor->AddChild(new BStringView(BRect(0, 0, 199, 19), "note", "an application's text"));
    impostor->Show();
    Display::Default().Settle();
    const BMessenger tray(host.Window()), application(impostor);

    ScreenChanges changes(Screen::Default());
    const ScreenUpdate update = changes.Take();
    const ShownWindow* shownTray = Shown(update, tray);
    const ShownWindow* shownApplication = Shown(update, application);
    ASSERT_NE(shownTray, nullptr);
    ASSERT_NE(shownApplication, nullptr);
    EXPECT_EQ(shownTray->role, WindowRole::kTray);
    EXPECT_EQ(shownApplication->role, WindowRole::kWindow);
    EXPECT_EQ(shownApplication->title, shownTray->title) << "the same title, told apart by role";

    // The terminal presenter draws the tray as pixels and every other window as text.
    BBitmap composite(Screen::Default().Frame(), B_RGB32);
    const present::TextPage page =
        present::DescribeWindows(AccessibilityTree(), composite, present::TextStyle{});
    bool described = false;
    for (const present::TextLine& line : page.lines)
        described = described || line.text.find("an application's text") != std::string::npos;
    EXPECT_TRUE(described) << "the application's window was taken for the tray";

    ASSERT_TRUE(impostor->Lock());
    impostor->Quit();
    Display::Default().Settle();
}

} // namespace
} // namespace platform
