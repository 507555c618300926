// The Wayland tests' input: a virtual pointer (zwlr_virtual_pointer_v1) and a virtual keyboard
// (zwp_virtual_keyboard_v1) on the compositor WAYLAND_DISPLAY names, kept for as long as the
// test runs. It reads one command a line from descriptor 3 and answers "done" on standard
// output once the compositor has taken it:
//   move X Y        the pointer to (X, Y) of the layout (its size from the arguments)
//   extent W H      the layout's size from now on (an output came or went)
//   press B         a button down (1 primary, 2 middle, 3 secondary); release B: up
//   click X Y B     move, press, release
//   wheel N         N notches down (negative: up)
//   key NAME        a key by its keysym's name (Escape, Tab, End, BackSpace ...)
//   hold NAME       that key down (and left down); free NAME: up
//   type TEXT       the keys that type the text (US layout)
// usage: wayland-input WIDTH HEIGHT
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// Turns lines of text into requests of a virtual pointer and a virtual keyboard. At the start it
// binds the seat and both device managers, creates the devices and gives the keyboard a US keymap,
// from which it also builds its own table of keys. It then prints "ready" and runs one command at
// a time. Each ends with a roundtrip before "done", so a sender that waits for the answer stays in
// step with the compositor.
wl_seat* gSeat = NULL;
zwlr_virtual_pointer_manager_v1* gPointers = NULL;
zwp_virtual_keyboard_manager_v1* gKeyboards = NULL;

// Called for each global the compositor announces. The first seat is kept; a manager that is not
// announced leaves its pointer NULL, which main checks after the roundtrip.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (strcmp(interface, wl_seat_interface.name) == 0 && gSeat == NULL)
        gSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        gPointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        gKeyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

// Empty but needed: libwayland aborts when an event arrives whose listener entry is NULL.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

// Milliseconds for the events' time field: 5 s and 250000000 ns give 5250. The value wraps at 32
// bits, after about 49 days.
uint32_t Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// What SetUpKeyboard() learns from the keymap. The keymap reference is released by main at the
// end.
struct Keys {
    xkb_keymap* keymap = NULL;
    // A modifier mask, not a key code: Shift at index 0 gives 1u << 0 = 1.
    uint32_t shift = 0;
    // A keysym's key (evdev code) and whether it needs shift.
    std::map<xkb_keysym_t, std::pair<uint32_t, bool>> keys;
};

// Compiles the US keymap, fills the table from it and sends the same keymap to the compositor, so
// that both sides agree on what a code means.
bool SetUpKeyboard(zwp_virtual_keyboard_v1* keyboard, Keys* keys)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keys->keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keys->keymap == NULL)
        return false;
    keys->shift = 1u << xkb_keymap_mod_get_index(keys->keymap, XKB_MOD_NAME_SHIFT);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keys->keymap);
         code <= xkb_keymap_max_keycode(keys->keymap); code++) {
        // Level 0 is the key alone, level 1 the key with shift. A keysym already in the table
        // keeps its first entry, so the lower key code wins, and on one key the plain level.
        for (xkb_level_index_t level = 0; level < 2; level++) {
            const xkb_keysym_t* syms = NULL;
            if (xkb_keymap_key_get_syms_by_level(keys->keymap, code, 0, level, &syms) == 1 &&
                keys->keys.count(syms[0]) == 0)
                keys->keys[syms[0]] = {code - 8, level == 1};
        }
    }
    char* text = xkb_keymap_get_as_string(keys->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating zero is counted, as the keymap is passed as a zero-terminated string.
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        free(text);
        return false;
    }
    free(text);
    // The keymap holds its own reference to the context, so it outlives this call.
    xkb_context_unref(context);
    zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd,
                                   static_cast<uint32_t>(size));
    // Can be closed at once, because libwayland duplicates the descriptor when it queues the
    // request.
    close(fd);
    return true;
}

// A key without shift, down or up alone.
void KeyState(zwp_virtual_keyboard_v1* keyboard, const Keys& keys, xkb_keysym_t sym, bool down)
{
    // Shift is left out of account here: holding "A" sends the same key as holding "a".
    const auto found = keys.keys.find(sym);
    if (found == keys.keys.end()) {
        fprintf(stderr, "wayland-input: no key for keysym %#x\n", sym);
        return;
    }
    zwp_virtual_keyboard_v1_key(keyboard, Now(), found->second.first,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void Key(zwp_virtual_keyboard_v1* keyboard, const Keys& keys, xkb_keysym_t sym)
{
    const auto found = keys.keys.find(sym);
    // An unknown keysym is only reported; main still answers "done", so the sender does not hang.
    if (found == keys.keys.end()) {
        fprintf(stderr, "wayland-input: no key for keysym %#x\n", sym);
        return;
    }
    const auto [code, shifted] = found->second;
    // Shift is sent as modifier state around the key, not as a key press. For "!" that is mask 1,
    // key 2 down and up, mask 0; without the last step the following keys would count as shifted.
    if (shifted)
        zwp_virtual_keyboard_v1_modifiers(keyboard, keys.shift, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (shifted)
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
}

// A number other than 2 or 3 gives the left button.
uint32_t ButtonCode(int button)
{
    return button == 3 ? BTN_RIGHT : button == 2 ? BTN_MIDDLE : BTN_LEFT;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: wayland-input WIDTH HEIGHT\n");
        return 2;
    }
    uint32_t width = static_cast<uint32_t>(atoi(argv[1]));
    uint32_t height = static_cast<uint32_t>(atoi(argv[2]));
    wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wayland-input: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, NULL);
    // The globals arrive as events; once this returns, OnGlobal() has seen those that exist now.
    wl_display_roundtrip(display);
    if (gSeat == NULL || gPointers == NULL || gKeyboards == NULL) {
        fprintf(stderr, "wayland-input: the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(gPointers, gSeat);
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(gKeyboards, gSeat);
    Keys keys;
    if (!SetUpKeyboard(keyboard, &keys)) {
        fprintf(stderr, "wayland-input: no keymap\n");
        return 1;
    }
    // Makes sure the compositor has handled the devices and the keymap before the sender is told
    // to begin.
    wl_display_roundtrip(display);
    printf("ready\n");
    // Standard output to a pipe is buffered, so without the flush the sender would wait in vain.
    fflush(stdout);

    FILE* commands = fdopen(3, "r");
    if (commands == NULL)
        return 1;
    // The position is sent together with the extent it is measured in: x 800 of width 1600 is the
    // middle. Width and height are captured by reference, so an "extent" command counts from the
    // next move on.
    const auto move = [&](uint32_t x, uint32_t y) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    const auto button = [&](int b, bool down) {
        zwlr_virtual_pointer_v1_button(pointer, Now(), ButtonCode(b),
                                       down ? WL_POINTER_BUTTON_STATE_PRESSED
                                            : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    char line[1024];
    // A line has to fit in 1023 characters with its newline; a longer one would be read as two
    // commands and answered twice.
    while (fgets(line, sizeof line, commands) != NULL) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "extent") {
            in >> width >> height;
        } else if (what == "move") {
            uint32_t x = 0, y = 0;
            in >> x >> y;
            move(x, y);
        } else if (what == "press" || what == "release") {
            // Stays 1, the primary button, when the line gives no number.
            int b = 1;
            in >> b;
            button(b, what == "press");
        } else if (what == "click") {
            uint32_t x = 0, y = 0;
            int b = 1;
            in >> x >> y >> b;
            move(x, y);
            // The roundtrips keep the steps apart: the compositor has handled the move before the
            // press, and the press before the release.
            wl_display_roundtrip(display);
            button(b, true);
            wl_display_roundtrip(display);
            button(b, false);
        } else if (what == "wheel") {
            int notches = 0;
            in >> notches;
            zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
            // A notch counts as 10 units of scrolling: 2 notches send a distance of 20 with 2
            // steps, -1 sends -10 with -1.
            zwlr_virtual_pointer_v1_axis_discrete(pointer, Now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                                  wl_fixed_from_int(10 * notches), notches);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (what == "key") {
            std::string name;
            in >> name;
            // Without flags the name is matched by case, so "Escape" is found and "escape" is not.
            Key(keyboard, keys, xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS));
        } else if (what == "hold" || what == "free") {
            std::string name;
            in >> name;
            KeyState(keyboard, keys, xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS),
                     what == "hold");
        } else if (what == "type") {
            std::string text;
            // Skips the blank after the command, and with it any blanks the text starts with; the
            // newline ends the text and is not typed.
            std::getline(in >> std::ws, text);
            // Each byte is taken as a character of its own, so the text has to be ASCII.
            for (const char c : text)
                Key(keyboard, keys, xkb_utf32_to_keysym(static_cast<unsigned char>(c)));
        }
        wl_display_roundtrip(display);
        printf("done\n");
        fflush(stdout);
    }
    fclose(commands);
    // The devices go before the managers and the seat they were made from, and the display last,
    // since all of them belong to its connection.
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(gPointers);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(gKeyboards));
    wl_seat_destroy(gSeat);
    wl_registry_destroy(registry);
    // Lets the compositor handle the destroy requests before the connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    xkb_keymap_unref(keys.keymap);
    return 0;
}
