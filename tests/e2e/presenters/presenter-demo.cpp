// A small desktop to try the presenters on before the real one is wired: a tray-like strip
// at the top right with a colour block (it changes colour every half second, on a left click,
// and from the menu a right click opens), a titled window with a few controls, and a window
// with a colour picker.
//
//   presenter-demo [--presenter window|terminal|headless] [--scale N] [--seconds S] [--still]
//                  [--dump DIR]
//
// --still: the block changes only when asked, so that pictures can be compared. --dump DIR:
// on SIGUSR1 and at the end, writes DIR/screen.png (the screen's own snapshot) and then
// DIR/state.txt (the strip's colour, at the end why it stopped, and the accessibility tree),
// each replaced whole.
// SIGUSR2 aborts, to show that a crash gives the terminal back.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <CheckBox.h>
#include <ColorControl.h>
#include <MenuItem.h>
#include <Message.h>
#include <MessageRunner.h>
#include <PopUpMenu.h>
#include <RadioButton.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include "interface/Accessibility.h"
#include "interface/WindowState.h"
#include "present/Presenter.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace {

// Puts three windows on the desktop, lets the chosen presenter show them until it stops, and then
// quits them. Clicks, menu choices and timer messages all end in the strip view, which changes the
// shared sColour and redraws itself. A second thread waits for signals and writes dumps while the
// presenter runs, which is why the colour is atomic. The order in main matters: signals are
// blocked before the threads start, and the last dump is written while the windows still exist.
constexpr uint32 kNextColour = 'next';
constexpr uint32 kResetColour = 'rset';

constexpr rgb_color kColours[] = {
    {220, 40, 40, 255}, {40, 160, 240, 255}, {60, 200, 80, 255}, {240, 200, 40, 255}};
constexpr int32 kColourCount = sizeof kColours / sizeof kColours[0];

// An index into kColours, kept within 0 to 3 by the modulo in Next() and the 0 of a reset, so
// Draw() uses it without a check.
std::atomic<int32> sColour{0};

class StripView : public BView {
public:
    StripView(BRect frame) : BView(frame, "strip", B_FOLLOW_ALL, B_WILL_DRAW) {}

    void Draw(BRect) override
    {
        SetHighColor(48, 48, 56);
        FillRect(Bounds());
        SetHighColor(kColours[sColour.load()]);
        // Both edges of a BRect belong to it: 4 to 19 and 3 to 18 make a block of 16 by 16 pixels.
        FillRect(BRect(4, 3, 19, 18));
        SetHighColor(200, 200, 210);
        FillRect(BRect(24, 8, 51, 13));
    }

    void MouseDown(BPoint) override
    {
        BMessage* current = Window()->CurrentMessage();
        int32 buttons = B_PRIMARY_MOUSE_BUTTON;
        if (current != NULL)
            current->FindInt32("buttons", &buttons);
        // The buttons are a bit mask, so a press with both held opens the menu and leaves the
        // colour alone.
        if (buttons & B_SECONDARY_MOUSE_BUTTON) {
            // Built at the first right click and kept for the later ones. The target is set after
            // the items are added, since it applies to the items already there; their messages
            // then come to MessageReceived() below.
            if (fMenu == NULL) {
                fMenu = std::make_unique<BPopUpMenu>("StripMenu", false, false);
                fMenu->AddItem(new BMenuItem("Next Colour", new BMessage(kNextColour)));
                fMenu->AddItem(new BMenuItem("Reset Colour", new BMessage(kResetColour)));
                fMenu->SetTargetForItems(this);
            }
            // Opens just under the strip: its bottom is 21, so the menu starts at 22. The last
            // argument makes the call return at once, so the strip's window goes on handling
            // messages while the menu is open.
            fMenu->Go(ConvertToScreen(BPoint(0, Bounds().bottom + 1)), true, false, true);
            return;
        }
        Next();
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kNextColour:
            Next();
            break;
        case kResetColour:
            sColour.store(0);
            Invalidate();
            break;
        default:
            BView::MessageReceived(message);
        }
    }

    void Next()
    {
        // Wraps after the last colour: from 3, (3 + 1) % 4 gives 0. The callers run in the strip
        // window's message loop, so no other change comes between the load and the store.
        sColour.store((sColour.load() + 1) % kColourCount);
        Invalidate();
    }

private:
    std::unique_ptr<BPopUpMenu> fMenu;
};

std::string sDump;
std::atomic<bool> sQuitting{false};

// Writes beside the target and renames over it, so a reader finds either the old text or the new
// one, not a half-written file. False when the temporary file cannot be opened or the rename
// fails.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part";
    FILE* file = fopen(temporary.c_str(), "w");
    if (file == NULL)
        return false;
    fputs(text.c_str(), file);
    fclose(file);
    return rename(temporary.c_str(), path.c_str()) == 0;
}

// Does nothing without --dump. The signal thread calls it with no reason while the demo runs, main
// with one at the end.
void Dump(const char* stopped = NULL)
{
    if (sDump.empty())
        return;
    platform::Display::Default().Settle();
    const std::string screen = sDump + "/screen.png";
    const std::string part = sDump + "/screen.part.png";
    // The picture gets its final name only after a successful snapshot; a failed one leaves the
    // previous screen.png in place.
    if (platform::Screen::Default().Snapshot(part.c_str()) == B_OK)
        rename(part.c_str(), screen.c_str());
    std::string state = "colour " + std::to_string(sColour.load()) + "\n";
    if (stopped != NULL)
        state += std::string("stopped ") + stopped + "\n";
    // Has to come last: the window tests remove state.txt, send SIGUSR1 and wait for the file to
    // return, then read screen.png as the picture that belongs to it.
    WriteWhole(sDump + "/state.txt", state + platform::DescribeAccessibilityTree());
}

// SIGUSR1 and SIGUSR2 are blocked in every thread and taken here, where anything may be done.
void SignalThread(sigset_t signals)
{
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            continue;
        if (signal == SIGUSR2)
            abort();
        // Main wakes this thread with a SIGUSR1 too, so the flag is looked at before the signal is
        // taken as a request for a dump.
        if (sQuitting.load())
            return;
        if (signal == SIGUSR1)
            Dump();
    }
}

void Usage()
{
    fprintf(stderr, "usage: presenter-demo [--presenter window|terminal|headless] [--scale N]\n"
                    "                      [--seconds S] [--still] [--dump DIR]\n");
}

} // namespace

int main(int argc, char** argv)
{
    platform::PresenterOptions options;
    options.kind = platform::DefaultPresenterKind();
    options.title = "Lumitick presenter demo";
    bool still = false;
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        // A flag that needs a value but comes last matches none of its branches and ends in the
        // usage text with exit code 2.
        const bool hasValue = i + 1 < argc;
        if (flag == "--still") {
            still = true;
        } else if (flag == "--presenter" && hasValue) {
            if (!platform::ParsePresenterKind(argv[++i], &options.kind)) {
                Usage();
                return 2;
            }
        } else if (flag == "--scale" && hasValue) {
            options.scale = atoi(argv[++i]);
        } else if (flag == "--seconds" && hasValue) {
            // Seconds become microseconds: "1.5" gives 1500000.
            options.duration = static_cast<bigtime_t>(atof(argv[++i]) * 1e6);
        } else if (flag == "--dump" && hasValue) {
            sDump = argv[++i];
        } else {
            Usage();
            return 2;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    // New threads inherit the mask, so this comes before the signal thread and the windows'
    // threads. A thread that left SIGUSR1 unblocked could receive it with its default action,
    // which ends the process.
    pthread_sigmask(SIG_BLOCK, &signals, NULL);
    std::thread signalThread(SignalThread, signals);

    const BRect screen = platform::Screen::Default().Frame();
    BWindow* strip = new BWindow(BRect(screen.right - 55, 0, screen.right, 21), "Tray",
                                 B_NO_BORDER_WINDOW, B_NOT_MOVABLE | B_AVOID_FOCUS);
    platform::WindowAccess::SetRole(strip, platform::WindowRole::kTray);
    auto* stripView = new StripView(strip->Bounds());
    strip->AddChild(stripView);
    strip->Show();

    BWindow* window = new BWindow(BRect(100, 100, 339, 219), "Demo", B_TITLED_WINDOW, 0);
    BView* panel = new BView(window->Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(216, 216, 216);
    window->AddChild(panel);
    // With the window's corner at (100, 100) this box spans (110, 110) to (300, 128) on the
    // screen. WindowPresenterTest clicks at (120, 119) and looks for this label, so a change here
    // needs one there.
    panel->AddChild(
        new BCheckBox(BRect(10, 10, 200, 28), "seconds", "Show Seconds", new BMessage('secs')));
    panel->AddChild(new BRadioButton(BRect(10, 34, 110, 52), "12", "12 Hour", new BMessage('h12')));
    panel->AddChild(
        new BRadioButton(BRect(120, 34, 220, 52), "24", "24 Hour", new BMessage('h24')));
    auto* server = new BTextControl(BRect(10, 60, 220, 80), "server", "Server: ", "pool",
                                    new BMessage('srvr'));
    server->SetDivider(60);
    panel->AddChild(server);
    auto* disabled =
        new BCheckBox(BRect(10, 88, 200, 106), "never", "Never Available", new BMessage('nevr'));
    disabled->SetEnabled(false);
    panel->AddChild(disabled);
    window->Show();

    BWindow* colours = new BWindow(BRect(400, 300, 559, 359), "Colours", B_TITLED_WINDOW, 0);
    BView* colourPanel = new BView(colours->Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    colourPanel->SetViewColor(216, 216, 216);
    colours->AddChild(colourPanel);
    auto* picker =
        new BColorControl(BPoint(10, 10), B_CELLS_32x8, 4, "Segment Colour", new BMessage('colr'));
    picker->SetValue(rgb_color{255, 0, 0, 255});
    colourPanel->AddChild(picker);
    colours->Show();

    std::unique_ptr<BMessageRunner> runner;
    // Sends the strip the menu's own "next" message every 500000 microseconds until the runner is
    // deleted.
    if (!still)
        runner = std::make_unique<BMessageRunner>(BMessenger(stripView, strip),
                                                  BMessage(kNextColour), 500000);
    platform::Display::Default().Settle();

    platform::StopReason reason = platform::StopReason::kRequested;
    const int result = platform::RunPresenter(options, &reason);
    // Stops the timer before the last dump, and before the window it sends to is gone.
    runner.reset();
    // Indexed by the value of StopReason, so the order must match that enum. The tests look for
    // "stopped closed" and "stopped interrupted" in the state.
    static const char* const kReasons[] = {"requested", "closed", "interrupted", "time up"};
    Dump(result == 0 ? kReasons[static_cast<int>(reason)] : "not started");

    // Quit() needs the looper locked, which LockTarget() does, and it also deletes the window; so
    // the windows made with new above are not deleted here.
    for (const BMessenger& messenger : platform::Screen::Default().Messengers()) {
        BLooper* looper = NULL;
        if (messenger.LockTarget()) {
            messenger.Target(&looper);
            looper->Quit();
        }
    }
    platform::Display::Default().Settle();
    // Set before the signal is sent, so that the woken thread sees it. If the thread is still
    // writing a dump, the blocked signal stays pending until its next sigwait().
    sQuitting.store(true);
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    signalThread.join();
    return result;
}
