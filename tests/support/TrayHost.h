// A headless Deskbar for one replicant: a shown window holding a tray, ticks delivered by the
// replicant's own runner on a manual time line, clicks injected as mouse messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <GraphicsDefs.h>
#include <Point.h>
#include <SupportDefs.h>

class BHandler;
class BView;
class BWindow;
class LumitickReplicant;

namespace platform {
class TrayView;
}

class TrayHost {
public:
    // Restores a replicant from the add-on's archive, as the Deskbar does, and attaches it.
    TrayHost();
    // Takes over `replicant` instead.
    explicit TrayHost(LumitickReplicant* replicant);
    ~TrayHost();

    LumitickReplicant& Replicant() { return *replicant; }
    // False once the replicant has been removed from the tray.
    bool HasReplicant();
    BWindow* Window() { return window; }

    // Moves time on by `count` runner periods, waiting after each until the window has handled
    // every tick delivered so far.
    void Ticks(int count);
    // Presses and releases `buttons` over the replicant.
    void Click(uint32 buttons);
    // Returns once the window has handled everything posted to it so far.
    void Sync();

    // The replicant view's width in pixels, and the tray's.
    int32 Width();
    int32 TrayWidth();
    // The pixel at a point of the replicant view, as the window shows it.
    rgb_color PixelAt(int32 x, int32 y);
    // The view as rows of text: '#' where the pixel is `ink`, '.' where it is `paper`, '?'
    // anywhere else.
    std::vector<std::string> Picture(rgb_color ink, rgb_color paper);

    // A point of the replicant view in screen coordinates, for input through the display.
    BPoint ScreenPoint(BPoint local);

    // Removes the replicant from the tray and deletes it, as the Deskbar does on RemoveItem.
    void RemoveReplicant();

    // Makes this tray the Deskbar's: BDeskbar sees the replicant under its name, and RemoveItem
    // takes it out and destroys it from the tray window's queue, as a Deskbar does. `onRemove`
    // runs in the hook, in the caller's thread, before anything is removed.
    void JoinDeskbar(std::function<void()> onRemove = nullptr);

private:
    void Attach();
    void DestroyReplicant();
    friend class TrayRemover;

    BWindow* window;
    platform::TrayView* tray;
    LumitickReplicant* replicant;
    BHandler* remover = nullptr;
    bool joined = false;
};

// The restored replicant an archive of the add-on's bare view gives.
LumitickReplicant* RestoreReplicant();
