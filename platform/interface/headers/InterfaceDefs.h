// Constants of the interface kit: system colours, resizing modes, view and window flags, window
// types and workspaces; ui_color and tint_color. The mouse buttons come with AppDefs.h.
#pragma once

#include <AppDefs.h> // the mouse buttons
#include <GraphicsDefs.h>
#include <SupportDefs.h>

// The colours of the user interface, looked up with ui_color.
enum color_which {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_MENU_BACKGROUND_COLOR = 2,
    B_WINDOW_TAB_COLOR = 3,
    B_KEYBOARD_NAVIGATION_COLOR = 4,
    B_DESKTOP_COLOR = 5,
    B_MENU_SELECTION_BACKGROUND_COLOR = 6,
    B_MENU_ITEM_TEXT_COLOR = 7,
    B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
    B_PANEL_TEXT_COLOR = 10,
    B_DOCUMENT_BACKGROUND_COLOR = 11,
    B_DOCUMENT_TEXT_COLOR = 12,
    B_CONTROL_BACKGROUND_COLOR = 13,
    B_CONTROL_TEXT_COLOR = 14,
    B_CONTROL_BORDER_COLOR = 15,
    B_CONTROL_HIGHLIGHT_COLOR = 16,
    B_NAVIGATION_PULSE_COLOR = 17,
    B_SHINE_COLOR = 18,
    B_SHADOW_COLOR = 19,
    B_TOOLTIP_BACKGROUND_COLOR = 20,
    B_TOOLTIP_TEXT_COLOR = 21,
    B_WINDOW_TEXT_COLOR = 22,
    B_WINDOW_INACTIVE_TAB_COLOR = 23,
    B_WINDOW_INACTIVE_TEXT_COLOR = 24,
    B_SUCCESS_COLOR = 100,
    B_FAILURE_COLOR = 101,
};

// The colour of `which` in the platform's own palette, always opaque; an unknown value gives
// black.
rgb_color ui_color(color_which which);

// Darkens (tint > 1) or lightens (tint < 1) a colour; 1 leaves it, 2 gives black, 0 white.
// Each channel c becomes round(c * (2 - tint)) or round(255 - (255 - c) * tint); alpha stays.
rgb_color tint_color(rgb_color color, float tint);

// Resizing modes: how a view follows its parent's size. Four nibbles, (top << 12) | (left << 8) |
// (bottom << 4) | right, each saying which parent edge that side follows.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_ALL_SIDES = 0x1234,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
    B_FOLLOW_LEFT = 0x0202,
    B_FOLLOW_RIGHT = 0x0404,
    B_FOLLOW_LEFT_RIGHT = 0x0204,
    B_FOLLOW_H_CENTER = 0x0606,
    B_FOLLOW_TOP = 0x1010,
    B_FOLLOW_BOTTOM = 0x3030,
    B_FOLLOW_TOP_BOTTOM = 0x1030,
    B_FOLLOW_V_CENTER = 0x5050,
};

// View flags.
enum : uint32 {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
    B_SUBPIXEL_PRECISE = 0x01000000,
    B_DRAW_ON_CHILDREN = 0x00800000,
};

enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
    B_NO_BORDER_WINDOW = 19,
};

// Window flags.
enum : uint32 {
    B_NOT_MOVABLE = 0x1,
    B_NOT_RESIZABLE = 0x2,
    B_NOT_H_RESIZABLE = 0x4,
    B_NOT_V_RESIZABLE = 0x8,
    B_WILL_ACCEPT_FIRST_CLICK = 0x10,
    B_NOT_CLOSABLE = 0x20,
    B_NOT_ZOOMABLE = 0x40,
    B_AVOID_FRONT = 0x80,
    B_AVOID_FOCUS = 0x2000,
    B_NOT_MINIMIZABLE = 0x4000,
    B_ASYNCHRONOUS_CONTROLS = 0x80000,
    B_QUIT_ON_WINDOW_CLOSE = 0x100000,
};

// Workspaces.
enum : uint32 {
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffff,
};

// Modifier keys, as B_KEY_DOWN, B_KEY_UP and mouse messages carry them in "modifiers".
enum : uint32 {
    B_SHIFT_KEY = 0x00000001,
    B_COMMAND_KEY = 0x00000002,
    B_CONTROL_KEY = 0x00000004,
    B_CAPS_LOCK = 0x00000008,
    B_OPTION_KEY = 0x00000040,
    B_MENU_KEY = 0x00000080,
};

// The bytes of special keys in "bytes".
enum {
    B_BACKSPACE = 0x08,
    B_RETURN = 0x0a,
    B_ENTER = 0x0a,
    B_SPACE = 0x20,
    B_TAB = 0x09,
    B_ESCAPE = 0x1b,
    B_LEFT_ARROW = 0x1c,
    B_RIGHT_ARROW = 0x1d,
    B_UP_ARROW = 0x1e,
    B_DOWN_ARROW = 0x1f,
    B_INSERT = 0x05,
    B_DELETE = 0x7f,
    B_HOME = 0x01,
    B_END = 0x04,
    B_PAGE_UP = 0x0b,
    B_PAGE_DOWN = 0x0c,
};

// How a control's border is drawn (BBox).
enum border_style {
    B_PLAIN_BORDER = 0,
    B_FANCY_BORDER = 1,
    B_NO_BORDER = 2,
};

// How items of a menu are laid out.
enum menu_layout {
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN = 1,
    B_ITEMS_IN_MATRIX = 2,
};

// Alignment of text in a view.
enum alignment {
    B_ALIGN_LEFT = 0,
    B_ALIGN_RIGHT = 1,
    B_ALIGN_CENTER = 2,
};
