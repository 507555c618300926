// The application object: a looper whose loop runs in the thread that calls Run(). One per
// process; be_app points to it and be_app_messenger reaches it.
#pragma once

#include <Looper.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

class BApplication : public BLooper {
public:
    BApplication(const char* signature);
    // error receives InitCheck(): B_BAD_VALUE for a signature that is not
    // "application/<something>", B_NOT_ALLOWED when another application object exists.
    BApplication(const char* signature, status_t* error);
    virtual ~BApplication();

    status_t InitCheck() const { return fInitStatus; }
    const char* Signature() const { return fSignature.String(); }

    // Runs the message loop in the calling thread; ReadyToRun() comes first. Returns the thread's
    // id when the application quits, or B_NO_INIT / B_ALREADY_RUNNING.
    virtual thread_id Run();
    // Ends the loop (after the current message when called inside it); unlike other loopers the
    // application object is not deleted.
    virtual void Quit();
    virtual bool QuitRequested();
    // Called once, in the loop's thread, before any other message.
    virtual void ReadyToRun();
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

private:
    void Init(const char* signature);

    BString fSignature;
    status_t fInitStatus;
    bool fRunning;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
