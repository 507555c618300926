// The application role of the image: a one-shot installer that puts the clock into the Deskbar
// (unless it is there already) and quits at once, without a window.
#pragma once

#include <Application.h>

class LumitickApp : public BApplication {
public:
    LumitickApp();
    virtual ~LumitickApp();

    virtual void ReadyToRun();
};
