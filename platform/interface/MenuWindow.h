// The window an open popup menu lives in, with a copy of the menu's items as they were when it
// opened, so that the menu's owner and the open menu share nothing across threads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Message.h>
#include <Messenger.h>
#include <Window.h>

class BMenu;

namespace platform {

struct MenuEntry {
    std::string label;
    char shortcut = 0;
    uint32 modifiers = 0;
    bool marked = false;
    bool enabled = true;
    bool separator = false;
    std::unique_ptr<BMessage> message;
    BMessenger target;
};

// What a waiting Go() learns: the chosen index, or -1.
struct MenuOutcome {
    std::mutex lock;
    std::condition_variable done;
    bool closed = false;
    int32 chosen = -1;
};

// Item geometry shared by the open menu and BMenu::Draw.
struct MenuMetrics {
    static constexpr float kMarkWidth = 20;
    static constexpr float kRightMargin = 14;
    static constexpr float kSeparatorHeight = 9;
    static constexpr float kShortcutGap = 20;

    static float ItemHeight();
    static float EntryHeight(const MenuEntry& entry);
    static BPoint PreferredSize(const std::vector<MenuEntry>& entries);
    // Draws one entry in `frame`; `highlighted` for the one under the mouse or keyboard.
    static void DrawEntry(BView* view, const MenuEntry& entry, BRect frame, bool highlighted);
    static std::vector<MenuEntry> Snapshot(const BMenu* menu);
};

class MenuWindow : public BWindow {
public:
    // Places itself at `where`, moved as needed to lie inside the screen.
    MenuWindow(const char* name, BPoint where, std::vector<MenuEntry> entries, bool deliversMessage,
               std::shared_ptr<MenuOutcome> outcome);
    ~MenuWindow() override;

    void MessageReceived(BMessage* message) override;

    // In the window's thread: delivers the entry's message (when asked to), then closes.
    void Choose(int32 index);
    void Close();

    // Locked: the entries and each one's frame in window coordinates.
    const std::vector<MenuEntry>& Entries() const { return fEntries; }
    BRect EntryFrame(int32 index) const;
    int32 Highlighted() const;

private:
    class ItemsView;

    std::vector<MenuEntry> fEntries;
    bool fDelivers;
    std::shared_ptr<MenuOutcome> fOutcome;
    ItemsView* fView;
    bool fClosed = false;
};

} // namespace platform
