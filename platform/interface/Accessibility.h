// The accessibility tree: one entry for every shown window, for every control, label and box
// in it, and for every item of an open menu, with what a screen reader or a test needs to find
// and use it: role, label, value or state, enabled, and the frame in screen coordinates.
//
// Windows come topmost first; within a window, views in tree order.
#pragma once

#include <string>
#include <vector>

#include <Rect.h>

namespace platform {

struct AccessibleEntry {
    // "window", "close box" (labelled with its window's title), "alert", "menu", "menu item",
    // "separator", "check box", "radio button", "text field", "text", "group",
    // "colour picker", "button", "list" (labelled with its name), "list item" (one of its rows
    // that shows now) or "control".
    std::string role;
    std::string label;
    // The text of a text field or an alert, "#rrggbb" for a colour picker, "on"/"off" for check
    // boxes and radio buttons, "marked" for a marked menu item, the selected row's text for a
    // list and "selected" for that row; empty otherwise.
    std::string value;
    bool enabled = true;
    bool checked = false; // on, or marked
    bool focused = false;
    BRect frame;        // screen coordinates (of a text field: its field, not its label)
    std::string window; // the title of the window the entry is in
    bool tray = false;  // of a window: it is the tray (its role, not its title)
    int32 depth = 0;    // 0 for a window, 1 and more inside it
};

std::vector<AccessibleEntry> AccessibilityTree();
// The first entry with exactly this label (and this role, when given).
bool FindAccessible(const char* label, AccessibleEntry* entry, const char* role = NULL);
// One line per entry, indented by depth: for logs and the terminal presenter.
std::string DescribeAccessibilityTree();

} // namespace platform
