/*
 * Shows a menu as a borderless window and tracks mouse and keys in it. Snapshot() copies a BMenu's
 * items into entries, MenuMetrics sizes and draws them, and ItemsView turns input into a highlight
 * or a call to the window's Choose() or Close(). Choose() may send the entry's message, notes the
 * index in the shared outcome and then closes the window. The destructor marks the outcome closed
 * and wakes its waiters.
 */
#include "interface/MenuWindow.h"

#include <algorithm>
#include <cmath>

#include <Menu.h>
#include <OS.h>
#include <SeparatorItem.h>
#include <View.h>

#include "interface/Look.h"
#include "interface/WindowState.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {

namespace {

constexpr float kBorder = 1;

BFont MenuFont()
{
    return *be_plain_font;
}

// Alt is part of every shortcut, whatever the modifiers say: 'S' with B_SHIFT_KEY gives
// "Shift+Alt+S". An entry without a shortcut gives an empty string, which PreferredSize() and
// DrawEntry() rely on.
std::string ShortcutText(const MenuEntry& entry)
{
    if (entry.shortcut == 0)
        return std::string();
    std::string text;
    if (entry.modifiers & B_CONTROL_KEY)
        text += "Ctrl+";
    if (entry.modifiers & B_SHIFT_KEY)
        text += "Shift+";
    text += "Alt+";
    text += entry.shortcut;
    return text;
}

} // namespace

float MenuMetrics::ItemHeight()
{
    font_height fh;
    MenuFont().GetHeight(&fh);
    return std::ceil(fh.ascent + fh.descent + 7);
}

float MenuMetrics::EntryHeight(const MenuEntry& entry)
{
    return entry.separator ? kSeparatorHeight : ItemHeight();
}

// The widest label and the widest shortcut are taken separately, as they form two columns and may
// come from different entries. The gap between them is added only if some entry has a shortcut.
// The minimum of 40 by 4 gives an empty menu a size too.
BPoint MenuMetrics::PreferredSize(const std::vector<MenuEntry>& entries)
{
    const BFont font = MenuFont();
    float labels = 0, shortcuts = 0, height = 0;
    for (const MenuEntry& entry : entries) {
        height += EntryHeight(entry);
        if (entry.separator)
            continue;
        labels = std::max(labels, font.StringWidth(entry.label.c_str()));
        shortcuts = std::max(shortcuts, font.StringWidth(ShortcutText(entry).c_str()));
    }
    const float width =
        kMarkWidth + labels + (shortcuts > 0 ? kShortcutGap + shortcuts : 0) + kRightMargin;
    return BPoint(std::ceil(std::max(width, 40.0f)), std::max(height, 4.0f));
}

void MenuMetrics::DrawEntry(BView* view, const MenuEntry& entry, BRect frame, bool highlighted)
{
    const rgb_color saved = view->HighColor();
    const rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
    // Leaves the background alone and draws just a dark line with a light one below it, which
    // looks like a groove.
    if (entry.separator) {
        const float y = std::floor((frame.top + frame.bottom) / 2);
        view->SetHighColor(tint_color(background, B_DARKEN_2_TINT));
        view->StrokeLine(BPoint(frame.left + 4, y), BPoint(frame.right - 4, y));
        view->SetHighColor(ui_color(B_SHINE_COLOR));
        view->StrokeLine(BPoint(frame.left + 4, y + 1), BPoint(frame.right - 4, y + 1));
        view->SetHighColor(saved);
        return;
    }
    // A disabled entry under the pointer is drawn as if it were not highlighted.
    const bool lit = highlighted && entry.enabled;
    view->SetHighColor(lit ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : background);
    // Filled even when not lit, so that the previous highlight is painted over.
    view->FillRect(frame);
    const rgb_color text = !entry.enabled ? look::TextColor(false)
                           : lit          ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR)
                                          : ui_color(B_MENU_ITEM_TEXT_COLOR);
    view->SetHighColor(text);
    view->SetFont(be_plain_font);
    const float baseline = look::CentredBaseline(view, frame);
    if (entry.marked) {
        // A check mark in the margin.
        const float x = frame.left + 6, y = baseline - 4;
        // Two strokes one pixel apart make the mark thicker. With the frame's left at 0 and the
        // baseline at 20, the first runs from (6, 16) down to (8, 18) and up to (14, 12).
        for (float d = 0; d < 2; d++) {
            view->StrokeLine(BPoint(x, y + d), BPoint(x + 2, y + 2 + d));
            view->StrokeLine(BPoint(x + 2, y + 2 + d), BPoint(x + 8, y - 4 + d));
        }
    }
    view->DrawString(entry.label.c_str(), BPoint(frame.left + kMarkWidth, baseline));
    const std::string shortcut = ShortcutText(entry);
    if (!shortcut.empty()) {
        const float width = view->StringWidth(shortcut.c_str());
        // The two 4s cancel out, so the shortcut ends kRightMargin before the right edge and the
        // column is flush right.
        view->DrawString(shortcut.c_str(),
                         BPoint(frame.right - kRightMargin + 4 - width - 4, baseline));
    }
    view->SetHighColor(saved);
}

// Copies labels, states, messages and targets, so the window never has to go back to the BMenu
// while it is open. `menu` must not be NULL.
std::vector<MenuEntry> MenuMetrics::Snapshot(const BMenu* menu)
{
    std::vector<MenuEntry> entries;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        const BMenuItem* item = menu->ItemAt(i);
        MenuEntry entry;
        entry.separator = dynamic_cast<const BSeparatorItem*>(item) != NULL;
        entry.label = item->Label() != NULL ? item->Label() : "";
        uint32 modifiers = 0;
        entry.shortcut = item->Shortcut(&modifiers);
        entry.modifiers = modifiers;
        entry.marked = item->IsMarked();
        // Separators count as disabled, which is how the mouse and key code passes over them
        // without a test of its own. A disabled menu disables all its entries.
        entry.enabled = item->IsEnabled() && menu->IsEnabled() && !entry.separator;
        if (item->Message() != NULL)
            entry.message = std::make_unique<BMessage>(*item->Message());
        entry.target = item->Messenger();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The items, drawn and tracked inside the menu's window.
class MenuWindow::ItemsView : public BView {
public:
    explicit ItemsView(BRect frame, MenuWindow* owner)
        : BView(frame, "items", B_FOLLOW_ALL, B_WILL_DRAW), fOwner(owner)
    {
        SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
    }

    void Draw(BRect) override
    {
        const std::vector<MenuEntry>& entries = fOwner->fEntries;
        for (int32 i = 0; i < static_cast<int32>(entries.size()); i++)
            MenuMetrics::DrawEntry(this, entries[i], ItemFrame(i), i == highlighted);
        const rgb_color saved = HighColor();
        SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_4_TINT));
        StrokeRect(Bounds());
        SetHighColor(saved);
    }

    // Adds up the heights above the entry, starting below the border. With two entries 20 high,
    // the first covers rows 1 to 20 and the second begins at 21. The index must be valid, as it is
    // not checked here; EntryFrame() checks it for callers outside.
    BRect ItemFrame(int32 index) const
    {
        const std::vector<MenuEntry>& entries = fOwner->fEntries;
        float top = kBorder;
        for (int32 i = 0; i < index; i++)
            top += MenuMetrics::EntryHeight(entries[i]);
        return BRect(kBorder, top, Bounds().right - kBorder,
                     top + MenuMetrics::EntryHeight(entries[index]) - 1);
    }

    int32 IndexAt(BPoint where) const
    {
        for (int32 i = 0; i < static_cast<int32>(fOwner->fEntries.size()); i++) {
            if (ItemFrame(i).Contains(where))
                return i;
        }
        return -1;
    }

    void Highlight(int32 index)
    {
        if (index == highlighted)
            return;
        highlighted = index;
        Invalidate();
    }

    void MouseDown(BPoint where) override { Highlight(IndexAt(where)); }
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
    {
        Highlight(transit == B_EXITED_VIEW ? -1 : IndexAt(where));
    }
    // The entry under the release counts, not the one pressed, so press, drag and release works.
    // Releasing on a disabled entry or outside them all leaves the menu open.
    void MouseUp(BPoint where) override
    {
        const int32 index = IndexAt(where);
        if (index >= 0 && fOwner->fEntries[index].enabled)
            fOwner->Choose(index);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes != 1)
            return;
        const std::vector<MenuEntry>& entries = fOwner->fEntries;
        const int32 count = static_cast<int32>(entries.size());
        // Moves to the next enabled entry, wrapping at the ends; if none is enabled, the highlight
        // stays. With nothing highlighted, down starts before the first entry and up after the
        // last: of four entries, (-1 + 1 + 8) % 4 is 0 and (4 - 1 + 8) % 4 is 3. Adding count * 2
        // keeps the left side of % from going negative. An empty menu never enters the loop, so
        // there is no division by zero.
        auto step = [&](int32 direction) {
            for (int32 n = 1; n <= count; n++) {
                const int32 i = ((highlighted < 0 ? (direction > 0 ? -1 : count) : highlighted) +
                                 direction * n + count * 2) %
                                count;
                if (entries[i].enabled) {
                    Highlight(i);
                    return;
                }
            }
        };
        switch (bytes[0]) {
        case B_ESCAPE:
            fOwner->Close();
            break;
        case B_DOWN_ARROW:
            step(1);
            break;
        case B_UP_ARROW:
            step(-1);
            break;
        case B_ENTER:
        case B_SPACE:
            if (highlighted >= 0 && entries[highlighted].enabled)
                fOwner->Choose(highlighted);
            break;
        default:
            break;
        }
    }

    int32 highlighted = -1;

private:
    MenuWindow* fOwner;
};

MenuWindow::MenuWindow(const char* name, BPoint where, std::vector<MenuEntry> entries,
                       bool deliversMessage, std::shared_ptr<MenuOutcome> outcome)
    : BWindow(BRect(0, 0, 10, 10), name, B_NO_BORDER_WINDOW,
              B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_AVOID_FOCUS),
      fEntries(std::move(entries)), fDelivers(deliversMessage), fOutcome(std::move(outcome))
{
    WindowAccess::SetRole(this, WindowRole::kMenu);
    const BPoint size = MenuMetrics::PreferredSize(fEntries);
    // The size counts pixels, while a window's width is one less than the pixels it covers: a size
    // of 100 plus two borders is 102 pixels, so the width is 101.
    const float width = size.x + 2 * kBorder - 1, height = size.y + 2 * kBorder - 1;
    ResizeTo(width, height);
    const BRect screen = Screen::Default().Frame();
    // Shifted left or up to stay on the screen: with the screen's right at 799 and a width of 101,
    // a wish for x = 750 becomes 698. The max comes last, so a menu larger than the screen keeps
    // its left and top edges visible.
    const float x = std::max(0.0f, std::min(where.x, screen.right - width));
    const float y = std::max(0.0f, std::min(where.y, screen.bottom - height));
    MoveTo(x, y);
    // Needs fEntries filled and the window resized, as the view reads the entries from its owner
    // and takes its frame from Bounds().
    fView = new ItemsView(Bounds(), this);
    AddChild(fView);
    fView->MakeFocus(true);
}

// Runs however the menu was closed, so a waiter wakes even when nothing was chosen; `chosen` is
// then left untouched.
MenuWindow::~MenuWindow()
{
    if (fOutcome != NULL) {
        std::lock_guard<std::mutex> lock(fOutcome->lock);
        fOutcome->closed = true;
        fOutcome->done.notify_all();
    }
}

void MenuWindow::MessageReceived(BMessage* message)
{
    if (message->what == kCloseMenuMessage) {
        Close();
        return;
    }
    BWindow::MessageReceived(message);
}

// Acts at most once, as nothing happens after the window has closed. The message goes out only if
// the window delivers, and the entry has a message and a valid target; the index is put in the
// outcome either way. "when" and "index" are added to a copy, not to the entry's own message.
void MenuWindow::Choose(int32 index)
{
    if (fClosed || index < 0 || index >= static_cast<int32>(fEntries.size()))
        return;
    MenuEntry& entry = fEntries[index];
    if (fDelivers && entry.message != NULL && entry.target.IsValid()) {
        BMessage copy(*entry.message);
        copy.AddInt64("when", system_time());
        copy.AddInt32("index", index);
        entry.target.SendMessage(&copy);
    }
    if (fOutcome != NULL) {
        std::lock_guard<std::mutex> lock(fOutcome->lock);
        fOutcome->chosen = index;
    }
    // Has to follow the outcome's update, because closing leads to the destructor that wakes the
    // waiter.
    Close();
}

void MenuWindow::Close()
{
    if (fClosed)
        return;
    // Set before Quit(), after which no member may be touched because the window may be gone.
    fClosed = true;
    Quit();
}

// An index out of range gives a default BRect. The view fills the window from its origin, so the
// frame holds in window coordinates as well.
BRect MenuWindow::EntryFrame(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(fEntries.size()))
        return BRect();
    return fView->ItemFrame(index);
}

// The index of the highlighted entry, or -1 when there is none.
int32 MenuWindow::Highlighted() const
{
    return fView->highlighted;
}

} // namespace platform
