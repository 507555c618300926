// What a window is to the desktop, said by whoever makes it: the tray (the Deskbar's strip), a
// menu, an alert or an ordinary window. Presenters place and decorate windows by their role and
// never by their title, so an application's window cannot pass for the tray by its name.
#pragma once

namespace platform {

enum class WindowRole {
    kWindow,
    kTray,
    kMenu,
    kAlert,
};

} // namespace platform
