// The byte of the desktop API that a key which types no text stands for (Enter, the arrows ...),
// from its xkbcommon key symbol: the same for every presenter that reads keys through xkbcommon.
#pragma once

#include <xkbcommon/xkbcommon-keysyms.h>

#include <InterfaceDefs.h>

namespace platform::present {

// 0 for keys that are not forwarded as such.
inline char KeyByteOf(uint32 keysym)
{
    switch (keysym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return B_ENTER;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
        return B_TAB;
    case XKB_KEY_Escape:
        return B_ESCAPE;
    case XKB_KEY_BackSpace:
        return B_BACKSPACE;
    case XKB_KEY_Delete:
        return B_DELETE;
    case XKB_KEY_Left:
        return B_LEFT_ARROW;
    case XKB_KEY_Right:
        return B_RIGHT_ARROW;
    case XKB_KEY_Up:
        return B_UP_ARROW;
    case XKB_KEY_Down:
        return B_DOWN_ARROW;
    case XKB_KEY_Home:
        return B_HOME;
    case XKB_KEY_End:
        return B_END;
    default:
        return 0;
    }
}

} // namespace platform::present
