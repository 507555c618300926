// A small window with a message and up to three buttons, centred on the screen.
//
// Go() shows it and waits for a button, returning its index; Go(BInvoker*) shows it and returns
// at once: when a button is pressed, the invoker (if any) is invoked with a copy of its message
// carrying "which" (int32, the button's index), and then deleted. Either way the alert quits and
// deletes itself when dismissed. Enter presses the last button, Escape the first.
#pragma once

#include <String.h>
#include <Window.h>

class BInvoker;
class BView;

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT = 1,
    B_IDEA_ALERT = 2,
    B_WARNING_ALERT = 3,
    B_STOP_ALERT = 4,
};

class BButton;
namespace platform {
struct AlertOutcome;
} // namespace platform

class BAlert : public BWindow {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = NULL,
           const char* button2 = NULL, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    virtual ~BAlert();

    // Waits (blocking the calling thread) for the button pressed and returns its index, or -1
    // when the alert went away otherwise.
    int32 Go();
    // Returns B_OK at once; takes over the invoker.
    status_t Go(BInvoker* invoker);

    const char* Text() const;
    alert_type Type() const;
    int32 CountButtons() const;
    // The button (its label is the button's text), or NULL.
    BButton* ButtonAt(int32 index) const;

    virtual void MessageReceived(BMessage* message);
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

private:
    void Dismiss(int32 which);

    BString fText;
    BView* fPanel;
    BButton* fButtons[3];
    int32 fButtonCount;
    alert_type fType;
    BInvoker* fInvoker;
    platform::AlertOutcome* fOutcome;
    bool fDismissed;
};
