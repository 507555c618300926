// The entry of the window presenter's module (PresenterModule.h). What the presenter shares with
// the others (the stop request, the frame pace, what changed on the screen) it takes from the
// program that opened it, so that there is one stop request for the whole desktop.
#include "present/PresenterModule.h"
#include "present/WindowPresenter.h"

extern "C" __attribute__((visibility("default"))) platform::Presenter*
lumitick_create_presenter(const platform::PresenterOptions* options)
{
    return new platform::WindowPresenter(*options);
}
