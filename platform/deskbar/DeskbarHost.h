// The Deskbar of a desktop session: a window at the top right of the virtual screen holding the
// tray, the add-ons shown in it, their archives on the boot volume and the control socket through
// which other processes reach it.
//
// Items come from add-on images: AddItem loads the image, takes the bare view of its
// instantiate_deskbar_item entry, archives it and shows the object restored from that archive
// (found through the archive's class and its "add_on" signature, with the roster's help). The
// tray's archives are written whenever the tray changes and when the host stops, and come back
// at the next Start; an item whose image is missing or whose archive is damaged is skipped with a
// line on standard error (the archive of the first is kept for a later start, the second is
// dropped). An archive file that is there but cannot be read is left alone: the session does not
// save the tray over it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Message.h>
#include <Rect.h>
#include <SupportDefs.h>

class BView;
class BWindow;

namespace platform {

class ControlServer;
class TrayView;

class DeskbarHost {
public:
    DeskbarHost();
    // Saves the tray, stops the socket, destroys the items and the window.
    ~DeskbarHost();

    DeskbarHost(const DeskbarHost&) = delete;
    DeskbarHost& operator=(const DeskbarHost&) = delete;

    // Shows the window, becomes the Deskbar of this process and restores the tray. With
    // `controlSocket`, serves the control socket too (B_NAME_IN_USE: another desktop runs on
    // this boot volume).
    status_t Start(bool controlSocket = true);

    // Adds the item of the add-on image at `path` (a boot or host path); its name goes to
    // `name`. What BDeskbar::AddItem does, in any thread that holds no window lock.
    status_t AddItem(const char* path, std::string* name);
    int32 CountItems();
    // The screen frame of the first item named so (or of the first item for NULL); false when
    // there is none.
    bool ItemFrame(const char* name, BRect* frame);
    // Writes the tray's archives now. Takes the window's lock.
    status_t SaveTray();

    // Set by a quit request on the socket; the host program's loop ends then.
    bool QuitRequested() const { return fQuit.load(); }
    // Marks the quit and runs the quit callback, in the caller's thread.
    void RequestQuit()
    {
        std::lock_guard<std::mutex> lock(fQuitLock);
        fQuit.store(true);
        if (fOnQuit)
            fOnQuit();
    }
    // Runs `callback` once a quit is requested (at once when it already was), so that whoever
    // waits for the quit is woken instead of polling for it. An empty callback removes it; once
    // that returns, the old one is not running and never runs again.
    void OnQuit(std::function<void()> callback)
    {
        std::lock_guard<std::mutex> lock(fQuitLock);
        fOnQuit = std::move(callback);
        if (fOnQuit && fQuit.load())
            fOnQuit();
    }

    // How many items the tray holds now, without a lock, and whether it held any since the
    // start (restored or added).
    int32 ItemsNow() const { return fItemsNow.load(); }
    bool HadItems() const { return fHadItems.load(); }
    // Runs `callback` in the tray's thread each time its last item is gone. An empty one
    // removes it; once that returns, the old one is not running and never runs again.
    void OnEmptied(std::function<void()> callback)
    {
        std::lock_guard<std::mutex> lock(fEmptiedLock);
        fOnEmptied = std::move(callback);
    }

    BWindow* Window() const;
    // Messages handled by the tray's items since the start (what the host's --stats reports).
    long ItemMessages() const;

private:
    class TrayWindow;
    class Remover;

    // Reads the tray's archives, says on standard error what was wrong with the file, and
    // leaves a file that cannot be read alone for the rest of the session.
    void LoadTray(std::vector<BMessage>* archives);
    BView* Restore(BMessage* archive, std::string* problem);
    void Attach(BView* item);
    void DestroyItem(const char* name);
    // Counts the items again; the window is locked.
    void NoteItems();
    status_t SaveTrayLocked();

    TrayWindow* fWindow = NULL;
    TrayView* fTray = NULL;
    Remover* fRemover = NULL;
    std::vector<BMessage> fOrphans; // archives whose image is missing, saved as they came
    bool fTrayLeftAlone = false;    // the archive file could not be read: it is never saved over
    std::unique_ptr<ControlServer> fServer;
    std::atomic<bool> fQuit{false};
    std::mutex fQuitLock; // orders the quit with the setting of its callback
    std::function<void()> fOnQuit;
    std::atomic<int32> fItemsNow{0};
    std::atomic<bool> fHadItems{false};
    std::mutex fEmptiedLock;
    std::function<void()> fOnEmptied;
    bool fStarted = false;
};

} // namespace platform
