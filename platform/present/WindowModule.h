// The window presenter is a module of its own, opened with dlopen only when a window is to be
// shown: SDL2 brings some fifty libraries (X11, Wayland, sound) that a headless or terminal
// desktop would otherwise load and relocate at every start. The module lies beside
// libplatform.so, in the build tree and in an install alike.
#pragma once

#include "present/Presenter.h"

extern "C" {

// The module's one entry: a new window presenter for `options` (check its InitCheck), owned
// by the caller.
platform::Presenter* lumitick_create_window_presenter(const platform::PresenterOptions* options);

} // extern "C"

namespace platform {

using CreateWindowPresenterFunction = decltype(&lumitick_create_window_presenter);
constexpr const char kWindowModuleEntry[] = "lumitick_create_window_presenter";

} // namespace platform
