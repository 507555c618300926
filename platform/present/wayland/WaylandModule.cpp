// The entry of the Wayland presenter's module (PresenterModule.h): libwayland-client and
// xkbcommon come with it, and only a desktop shown on a Wayland compositor loads them.
#include "present/PresenterModule.h"
#include "present/wayland/WaylandPresenter.h"

extern "C" __attribute__((visibility("default"))) platform::Presenter*
lumitick_create_presenter(const platform::PresenterOptions* options)
{
    return new platform::WaylandPresenter(*options);
}
