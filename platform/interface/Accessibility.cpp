/*
 * Turns the open windows into a flat list of entries in which depth alone records the nesting:
 * each window's own entry comes first, followed by its close box and then its menu items or views.
 * AccessibilityTree builds this list anew on every call, and both the search by label and the text
 * dump run over that result. Entries are copies with frames in screen coordinates, so they hold no
 * pointer to a view but can be out of date once the windows change.
 */
#include "interface/Accessibility.h"

#include <cstdio>
#include <cstring>

#include <Alert.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <ListView.h>
#include <RadioButton.h>
#include <StringItem.h>
#include <StringView.h>
#include <TextControl.h>
#include <Window.h>

#include "interface/MenuWindow.h"
#include "interface/ViewAccess.h"
#include "interface/WindowState.h"
#include "server/Decorator.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform {

namespace {

// Any value other than B_CONTROL_ON reads as "off".
std::string OnOff(int32 value)
{
    return value == B_CONTROL_ON ? "on" : "off";
}

// Fills the entry for a view; false for views that are only containers.
bool Describe(BView* view, AccessibleEntry* entry)
{
    // Building a std::string from NULL is undefined, so a missing label or text becomes an empty
    // string here.
    auto text = [](const char* s) {
        return std::string(s != NULL ? s : "");
    };
    // The order of the tests matters: the particular controls also derive from BControl, so they
    // must come before its general branch, or they would all be reported as "control".
    if (auto* box = dynamic_cast<BCheckBox*>(view)) {
        entry->role = "check box";
        entry->label = text(box->Label());
        entry->checked = box->Value() == B_CONTROL_ON;
        entry->value = OnOff(box->Value());
        entry->enabled = box->IsEnabled();
    } else if (auto* radio = dynamic_cast<BRadioButton*>(view)) {
        entry->role = "radio button";
        entry->label = text(radio->Label());
        entry->checked = radio->Value() == B_CONTROL_ON;
        entry->value = OnOff(radio->Value());
        entry->enabled = radio->IsEnabled();
    } else if (auto* field = dynamic_cast<BTextControl*>(view)) {
        entry->role = "text field";
        entry->label = text(field->Label());
        entry->value = text(field->Text());
        entry->enabled = field->IsEnabled();
    } else if (auto* colour = dynamic_cast<BColorControl*>(view)) {
        entry->role = "colour picker";
        entry->label = text(colour->Name());
        const rgb_color c = colour->ValueAsColor();
        // Room for '#', six hex digits and the terminating zero: 255, 128, 0 gives "#ff8000".
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
        entry->value = hex;
        entry->enabled = colour->IsEnabled();
    } else if (auto* button = dynamic_cast<BButton*>(view)) {
        entry->role = "button";
        entry->label = text(button->Label());
        entry->enabled = button->IsEnabled();
    } else if (auto* control = dynamic_cast<BControl*>(view)) {
        entry->role = "control";
        entry->label = text(control->Label());
        entry->value = std::to_string(control->Value());
        entry->enabled = control->IsEnabled();
    } else if (auto* list = dynamic_cast<BListView*>(view)) {
        entry->role = "list";
        entry->label = text(list->Name());
        // With nothing selected there is no item, and the cast of NULL yields NULL, so the value
        // stays empty. The same happens for items that carry no string.
        auto* selected = dynamic_cast<BStringItem*>(list->ItemAt(list->CurrentSelection()));
        entry->value = selected != NULL ? text(selected->Text()) : "";
    } else if (auto* string = dynamic_cast<BStringView*>(view)) {
        entry->role = "text";
        entry->label = text(string->Text());
    } else if (auto* group = dynamic_cast<BBox*>(view)) {
        entry->role = "group";
        entry->label = text(group->Label());
    } else {
        return false;
    }
    entry->focused = view->IsFocus();
    // A text field is found by its label but used by its field.
    auto* field = dynamic_cast<BTextControl*>(view);
    // Using the text part as the frame makes its middle a point in the editable area, not on the
    // label.
    entry->frame = view->ConvertToScreen(field != NULL ? field->TextFrame() : view->Bounds());
    return true;
}

// The rows of a list that show now (a scrolled list hides the others), one entry each.
void DescribeRows(BListView* list, const AccessibleEntry& entry,
                  std::vector<AccessibleEntry>* entries)
{
    const BRect bounds = list->Bounds();
    for (int32 i = 0; i < list->CountItems(); i++) {
        // Rows wholly outside the list's bounds give an invalid intersection and are skipped. A
        // row that is partly visible keeps just its visible part, so its reported frame lies
        // within the list.
        const BRect frame = list->ItemFrame(i) & bounds;
        if (!frame.IsValid())
            continue;
        BListItem* item = list->ItemAt(i);
        auto* text = dynamic_cast<BStringItem*>(item);
        AccessibleEntry row;
        row.role = "list item";
        row.label = text != NULL && text->Text() != NULL ? text->Text() : "";
        row.checked = item->IsSelected();
        row.value = item->IsSelected() ? "selected" : "";
        row.enabled = item->IsEnabled();
        // The list view holds the keyboard focus, not its rows, so the selected row stands in for
        // it.
        row.focused = list->IsFocus() && item->IsSelected();
        row.frame = list->ConvertToScreen(frame);
        row.window = entry.window;
        row.depth = entry.depth + 1;
        entries->push_back(row);
    }
}

PLATFORM_HOT void DescribeWindow(BWindow* window, std::vector<AccessibleEntry>* entries)
{
    AccessibleEntry top;
    top.window = window->Title();
    top.label = window->Title();
    top.frame = window->Frame();
    auto* menu = dynamic_cast<MenuWindow*>(window);
    auto* alert = dynamic_cast<BAlert*>(window);
    top.role = menu != NULL ? "menu" : alert != NULL ? "alert" : "window";
    // The tray window keeps its ordinary role and is marked by this flag.
    top.tray = WindowAccess::State(window).role == WindowRole::kTray;
    if (alert != NULL)
        top.value = alert->Text();
    top.focused = window->IsActive();
    entries->push_back(top);
    const WindowRecord& record = WindowAccess::Record(window);
    const BRect closeBox =
        Decorator::CloseBoxFrame(record.frame, record.title.String(), record.look, record.closable);
    // The close box belongs to the window's decoration and is no view, so the walk below would not
    // find it. An invalid frame means there is none to list.
    if (closeBox.IsValid()) {
        AccessibleEntry close;
        close.role = "close box";
        close.label = top.label;
        close.window = top.window;
        close.depth = 1;
        close.frame = closeBox;
        entries->push_back(close);
    }

    // A menu window's items come from its entry list, each at depth 1, and the return below leaves
    // out the view walk.
    if (menu != NULL) {
        const std::vector<MenuEntry>& items = menu->Entries();
        for (int32 i = 0; i < static_cast<int32>(items.size()); i++) {
            AccessibleEntry item;
            item.window = top.window;
            item.depth = 1;
            item.role = items[i].separator ? "separator" : "menu item";
            item.label = items[i].label;
            item.checked = items[i].marked;
            item.value = items[i].marked ? "marked" : "";
            item.enabled = items[i].enabled;
            // The highlighted item is reported as the focused one.
            item.focused = menu->Highlighted() == i;
            item.frame = window->ConvertToScreen(menu->EntryFrame(i));
            entries->push_back(item);
        }
        return;
    }
    for (int32 i = 0; i < window->CountChildren(); i++) {
        // A std::function is used because the lambda has to call itself by name.
        std::function<void(BView*, int32)> walk = [&](BView* view, int32 depth) {
            // Leaving here drops the children as well, so nothing inside a hidden view is listed.
            if (view->IsHidden())
                return;
            AccessibleEntry entry;
            entry.window = top.window;
            const bool described = Describe(view, &entry);
            if (described) {
                entry.depth = depth;
                entries->push_back(entry);
                // The rows follow directly after their list, ahead of any child views, so the
                // depth-first order holds.
                if (auto* list = dynamic_cast<BListView*>(view))
                    DescribeRows(list, entry, entries);
            }
            // A view without an entry adds no level. A button in a plain container at the top of a
            // window gets depth 1, while one in a BBox there gets depth 2.
            for (int32 c = 0; c < view->CountChildren(); c++)
                walk(view->ChildAt(c), described ? depth + 1 : depth);
        };
        walk(window->ChildAt(i), 1);
    }
}

} // namespace

PLATFORM_HOT std::vector<AccessibleEntry> AccessibilityTree()
{
    std::vector<AccessibleEntry> entries;
    const std::vector<BMessenger> windows = Screen::Default().Messengers();
    // The order decides which window FindAccessible meets first when several have the same label:
    // the last one in the screen's list wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        WithWindow(*it, [&](BWindow* window) {
            // Windows that the screen does not have registered are left out.
            if (Screen::Default().IsRegistered(&WindowAccess::Record(window)))
                DescribeWindow(window, &entries);
        });
    }
    return entries;
}

bool FindAccessible(const char* label, AccessibleEntry* entry, const char* role)
{
    if (label == NULL)
        return false;
    for (const AccessibleEntry& candidate : AccessibilityTree()) {
        // The label must match exactly, including case, and the first match wins. A window's entry
        // and its close box share the title as label, so finding the close box takes the role
        // "close box". A NULL role accepts any.
        if (candidate.label == label && (role == NULL || candidate.role == role)) {
            // A NULL `entry` just asks whether there is a match.
            if (entry != NULL)
                *entry = candidate;
            return true;
        }
    }
    return false;
}

std::string DescribeAccessibilityTree()
{
    std::string out;
    for (const AccessibleEntry& entry : AccessibilityTree()) {
        // Two spaces per level; a focused button inside a window gives a line such as `  button
        // "OK" (focus) [10, 20, 80, 44]`.
        out.append(static_cast<size_t>(entry.depth) * 2, ' ');
        out += entry.role + " \"" + entry.label + "\"";
        if (!entry.value.empty())
            out += " = " + entry.value;
        if (!entry.enabled)
            out += " (disabled)";
        if (entry.focused)
            out += " (focus)";
        char frame[96];
        // %g writes whole numbers without a decimal point and keeps six significant digits, so
        // four values fit well within the buffer.
        std::snprintf(frame, sizeof frame, " [%g, %g, %g, %g]", entry.frame.left, entry.frame.top,
                      entry.frame.right, entry.frame.bottom);
        out += frame;
        out += '\n';
    }
    return out;
}

} // namespace platform
