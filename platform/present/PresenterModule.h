// The presenters that show real windows are modules of their own, opened with dlopen only when
// they are to run: SDL2 and the X libraries bring dozens of libraries that a headless or
// terminal desktop would otherwise load and relocate at every start. The modules lie beside
// libplatform.so, in the build tree and in an install alike.
#pragma once

#include <memory>

#include "present/Presenter.h"

extern "C" {

// Each module's one entry: a new presenter for `options` (check its InitCheck), owned by the
// caller.
platform::Presenter* lumitick_create_presenter(const platform::PresenterOptions* options);

} // extern "C"

namespace platform::present {

struct PresenterModule {
    const char* file;   // beside libplatform.so, e.g. "window-presenter.so"
    const char* what;   // for messages: "window presenter"
    const char* prefix; // what the person is told the failure means: "no window"
};

// The module's presenter, or one that only says why there is none (its InitCheck fails).
// A module stays loaded once opened: its libraries leave threads and handlers behind.
std::unique_ptr<Presenter> LoadPresenter(const PresenterModule& module,
                                         const PresenterOptions& options);

} // namespace platform::present
