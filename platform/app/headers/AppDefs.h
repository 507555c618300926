// Message codes: those the system sends, and the commands every handler knows.
#pragma once

#include <SupportDefs.h>

// Each value packs four characters into one integer in a compiler-defined order, so compare codes
// by name.
enum system_message_code {
    B_ABOUT_REQUESTED = '_ABR',
    B_WINDOW_ACTIVATED = '_ACT',
    B_QUIT_REQUESTED = '_QRQ',
    B_CANCEL = '_CNC',
    B_KEY_DOWN = '_KYD',
    B_KEY_UP = '_KYU',
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_MOVED = '_MMV',
    B_MOUSE_UP = '_MUP',
    B_MOUSE_WHEEL_CHANGED = '_MWC',
    B_READY_TO_RUN = '_RTR',
    B_VIEW_MOVED = '_VMV',
    B_VIEW_RESIZED = '_VRS',
    B_WINDOW_MOVED = '_WMV',
    B_WINDOW_RESIZED = '_WRS',
};

// None of these starts with an underscore, as every system code above does, so the two sets cannot
// collide.
enum command_code {
    B_MESSAGE_NOT_UNDERSTOOD = 'MNOT',
    B_NO_REPLY = 'NONE',
    B_REPLY = 'RPLY',
};
