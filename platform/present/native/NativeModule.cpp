// The entry of the native presenter's module (PresenterModule.h): the X libraries come with it,
// and only a desktop shown on the host's own windows loads them.
#include "present/PresenterModule.h"
#include "present/native/NativePresenter.h"

extern "C" __attribute__((visibility("default"))) platform::Presenter*
lumitick_create_presenter(const platform::PresenterOptions* options)
{
    return new platform::NativePresenter(*options);
}
