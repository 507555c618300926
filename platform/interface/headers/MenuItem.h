// One entry of a menu: a label, a message sent to its target when the user chooses it, an
// optional keyboard shortcut, a check mark and an enabled state.
#pragma once

#include <Invoker.h>
#include <Rect.h>
#include <String.h>

class BMenu;

class BMenuItem : public BInvoker {
public:
    // Takes over the message.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    virtual ~BMenuItem();

    virtual void SetLabel(const char* label);
    const char* Label() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // In a menu in radio mode, marking an item unmarks the others.
    virtual void SetMarked(bool marked);
    bool IsMarked() const;
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = NULL) const;

    // The menu the item is in, or NULL.
    BMenu* Menu() const;

    // Sends a copy of the message with "when" (int64) and "index" (int32, the item's place in
    // its menu) added.
    virtual status_t Invoke(BMessage* message = NULL);

private:
    friend class BMenu;

    BString fLabel;
    char fShortcut;
    uint32 fModifiers;
    bool fEnabled;
    bool fMarked;
    BMenu* fMenu;
};
