#include "deskbar/DeskbarHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include <Archivable.h>
#include <Entry.h>
#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <View.h>
#include <Window.h>
#include <image.h>

#include "app/AppRegistry.h"
#include "app/InstalledApps.h"
#include "deskbar/TrayArchives.h"
#include "deskbar/TrayRegistry.h"
#include "deskbar/TrayView.h"
#include "deskbar/control/ControlChannel.h"
#include "deskbar/control/ControlRequests.h"
#include "interface/WindowState.h"
#include "server/Screen.h"
#include "storage/BootVolume.h"
#include "support/ArchiveAddOns.h"
#include "support/ErrorTexts.h"
#include "support/HotPath.h"

namespace platform {

namespace {

// Posted by the remove hook with the item's "name" and handled by Remover.
constexpr uint32 kDestroyItem = 'DBdi';

// Images stay loaded for the life of the process: their code runs in the items and in every
// window an item opens, so unloading one is never safe.
std::mutex sImagesLock;
// Keyed by the path as spelled, so two spellings of one file make two entries. Guarded by
// sImagesLock.
std::map<std::string, image_id> sImages;

image_id LoadImage(const std::string& path)
{
    // Held across the load, so two threads asking for the same path load it once. The mutex is not
    // recursive: code that runs while an image loads must not come back here.
    std::lock_guard<std::mutex> lock(sImagesLock);
    auto known = sImages.find(path);
    if (known != sImages.end())
        return known->second;
    const image_id image = load_add_on(path.c_str());
    // Failures are not remembered, so an add-on that could not be loaded is tried again on the
    // next request.
    if (image >= 0)
        sImages[path] = image;
    return image;
}

// The archive loader's way from an "add_on" signature to the image: the roster's registry.
image_id ResolveAddOn(const char* signature)
{
    std::string path;
    InstalledApp installed;
    // The registry is asked first; the installed applications are searched only for a signature it
    // does not know. Errors are negative, so callers tell them from an image id by the sign.
    if (!AppRegistry::Find(signature, &path, NULL)) {
        if (!FindInstalledApp(signature, &installed))
            return B_LAUNCH_FAILED_APP_NOT_FOUND;
        path = installed.bootPath;
    }
    return LoadImage(path);
}

// A name out of an archive file as it may go into a line on standard error: control characters
// (a terminal's escape sequences among them) become '?', and a long one is cut.
std::string Printable(const char* name, const char* fallback)
{
    if (name == NULL)
        return fallback;
    std::string text(name, strnlen(name, 80));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

} // namespace

// Counts the messages the tray's items handle (for --stats): once an item is up, those are the
// deliveries of its runners.
class DeskbarHost::TrayWindow : public BWindow {
public:
    using BWindow::BWindow;

    PLATFORM_HOT void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        // What goes to the window, the tray view or the remover is the host's own traffic and is
        // left out. Relaxed order is enough, as no other data depends on the counter.
        if (handler != this && handler != tray && handler != remover)
            itemMessages.fetch_add(1, std::memory_order_relaxed);
        BWindow::DispatchMessage(message, handler);
    }

    BView* tray = NULL;
    BHandler* remover = NULL;
    std::atomic<long> itemMessages{0};
};

// Destroys an item from the window's queue: RemoveItem usually comes from the item itself, in
// its own handler, which must not be deleted underneath it.
class DeskbarHost::Remover : public BHandler {
public:
    // The host creates and deletes this handler, so the pointer back to it stays valid throughout.
    explicit Remover(DeskbarHost* host) : BHandler("tray remover"), fHost(host) {}

    void MessageReceived(BMessage* message) override
    {
        const char* name = NULL;
        // Runs in the window's loop with the window locked, which DestroyItem relies on, as it
        // takes no lock itself.
        if (message->what == kDestroyItem && message->FindString("name", &name) == B_OK)
            fHost->DestroyItem(name);
        else
            BHandler::MessageReceived(message);
    }

private:
    DeskbarHost* fHost;
};

DeskbarHost::DeskbarHost()
{
    const BRect screenFrame = Screen::Default().Frame();
    const float trayWidth = 2 * TrayView::kPadding;
    fWindow = new TrayWindow(
        BRect(screenFrame.right - trayWidth, 0, screenFrame.right, TrayView::kHeight), "Deskbar",
        B_NO_BORDER_WINDOW, B_NOT_MOVABLE | B_AVOID_FOCUS);
    WindowAccess::SetRole(fWindow, WindowRole::kTray);
    fTray = new TrayView(BPoint(0, 0));
    fRemover = new Remover(this);
    fWindow->tray = fTray;
    fWindow->remover = fRemover;
    fWindow->AddChild(fTray);
    fWindow->AddHandler(fRemover);
}

DeskbarHost::~DeskbarHost()
{
    // The server goes first, so that no request reaches the host while it is taken apart.
    if (fServer)
        fServer->Stop();
    if (fStarted) {
        TrayRegistry::Default().Uninstall();
        // Removals still queued (a Quit just chosen) happen before the tray is saved.
        BMessage ping('ping');
        BMessage reply;
        // Waits for the reply, and messages are handled in order, so removals posted before the
        // ping are done when this returns. The window must not be locked here, or its loop could
        // not get to them.
        BMessenger(fWindow).SendMessage(&ping, &reply);
        SaveTray();
    }
    fWindow->Lock();
    fWindow->RemoveHandler(fRemover);
    delete fRemover;
    if (!fStarted)
        fWindow->Show(); // a window that never ran still ends through its loop
    // Quit needs the lock taken above. It ends the loop and deletes the window with its views, so
    // neither is deleted here.
    fWindow->Quit();
}

BWindow* DeskbarHost::Window() const
{
    return fWindow;
}

long DeskbarHost::ItemMessages() const
{
    return fWindow->itemMessages.load(std::memory_order_relaxed);
}

status_t DeskbarHost::Start(bool controlSocket)
{
    // One desktop per boot volume: the socket's lock is taken before anything of the volume is
    // read or written, so that a second desktop leaves the tray, the files and the socket of the
    // one that runs alone.
    if (controlSocket) {
        fServer = std::make_unique<ControlServer>([this](const BMessage& request, BMessage* reply) {
            HandleControlRequest(*this, request, reply);
        });
        std::string problem;
        const status_t status = fServer->Lock(ControlSocketPath(), &problem);
        if (!problem.empty())
            fprintf(stderr, "lumitick-desktop: control socket: %s\n", problem.c_str());
        if (status != B_OK) {
            fServer.reset();
            return status;
        }
        RemoveLeftoverTemporaries();
    }
    SetAddOnResolver(ResolveAddOn);
    fWindow->Show();
    fStarted = true;

    TrayRegistry::Hooks hooks;
    hooks.add = [this](const entry_ref& ref, std::string* name) {
        BPath path(&ref);
        if (path.Path() == NULL)
            return static_cast<status_t>(B_ENTRY_NOT_FOUND);
        return AddItem(path.Path(), name);
    };
    hooks.remove = [this](int32, const std::string& name) {
        BMessage destroy(kDestroyItem);
        destroy.AddString("name", name.c_str());
        fWindow->PostMessage(&destroy, fRemover);
    };
    TrayRegistry::Default().Install(std::move(hooks));

    std::vector<BMessage> archives;
    LoadTray(&archives);
    for (BMessage& archive : archives) {
        std::string problem;
        BView* item = Restore(&archive, &problem);
        if (item == NULL) {
            // Kept for a later start: its image may come back. A damaged record is gone.
            fprintf(stderr, "lumitick-desktop: tray: %s, skipped\n", problem.c_str());
            fOrphans.push_back(archive);
            continue;
        }
        Attach(item);
    }

    if (fServer) {
        std::string problem;
        const status_t status = fServer->Start(ControlSocketPath(), &problem);
        if (!problem.empty())
            fprintf(stderr, "lumitick-desktop: control socket: %s\n", problem.c_str());
        if (status != B_OK) {
            fServer.reset();
            return status;
        }
    }
    return B_OK;
}

void DeskbarHost::RemoveLeftoverTemporaries()
{
    // Every folder where files of the volume are replaced through a temporary beside them.
    static const char* const kFolders[] = {
        "/boot/home/config/settings",
        "/boot/home/config/settings/deskbar",
        "/boot/system/settings",
        "/boot/system/add-ons",
    };
    const time_t sessionStart = time(NULL);
    for (const char* folder : kFolders)
        RemoveStaleTemporaries(folder, sessionStart);
}

void DeskbarHost::LoadTray(std::vector<BMessage>* archives)
{
    const TrayArchives tray;
    std::vector<std::string> problems;
    status_t status = B_OK;
    *archives = tray.Load(&problems, &status);
    fTrayLeftAlone = status != B_OK;
    if (problems.empty())
        return;
    std::string said;
    for (const std::string& problem : problems)
        said += (said.empty() ? "" : "; ") + problem;
    // A file that cannot be read may still hold the user's tray: it is not saved over.
    if (fTrayLeftAlone)
        fprintf(
            stderr,
            "lumitick-desktop: tray: %s %s; it is left alone, and the tray is not saved until the "
            "next start\n",
            tray.HostPath().c_str(), said.c_str());
    else
        fprintf(stderr, "lumitick-desktop: tray: %s is damaged (%s); what is whole is restored\n",
                tray.HostPath().c_str(), said.c_str());
}

BView* DeskbarHost::Restore(BMessage* archive, std::string* problem)
{
    const char* className = NULL;
    const char* signature = NULL;
    archive->FindString("class", &className);
    archive->FindString("add_on", &signature);
    BArchivable* object = instantiate_object(archive);
    BView* view = dynamic_cast<BView*>(object);
    if (view == NULL) {
        // The object may be of a class that is no view, and it is ours to delete; after a failed
        // restore it is NULL, which delete ignores.
        delete object;
        *problem = "cannot restore " + Printable(className, "an item") + " (image " +
                   Printable(signature, "unnamed") + " missing or unusable)";
    }
    return view;
}

void DeskbarHost::Attach(BView* item)
{
    fWindow->Lock();
    fTray->AddItem(item);
    NoteItems();
    fWindow->Unlock();
    TrayRegistry::Default().Note(item->Name() != NULL ? item->Name() : "");
}

status_t DeskbarHost::AddItem(const char* path, std::string* name)
{
    if (path == NULL)
        return B_BAD_VALUE;
    const image_id image = LoadImage(path);
    if (image < 0)
        return image;
    BView* (*instantiateItem)() = NULL;
    if (get_image_symbol(image, "instantiate_deskbar_item", B_SYMBOL_TYPE_TEXT,
                         reinterpret_cast<void**>(&instantiateItem)) != B_OK)
        return B_MISSING_SYMBOL;
    BView* bare = instantiateItem();
    if (bare == NULL)
        return B_ERROR;
    BMessage archive;
    const status_t archived = bare->Archive(&archive);
    delete bare;
    if (archived != B_OK)
        return archived;
    std::string problem;
    BView* item = Restore(&archive, &problem);
    if (item == NULL) {
        fprintf(stderr, "lumitick-desktop: %s\n", problem.c_str());
        return B_ERROR;
    }
    fWindow->Lock();
    fTray->AddItem(item);
    NoteItems();
    if (name != NULL)
        *name = item->Name() != NULL ? item->Name() : "";
    SaveTrayLocked();
    fWindow->Unlock();
    return B_OK;
}

void DeskbarHost::DestroyItem(const char* name)
{
    for (int32 i = 0; i < fTray->CountChildren(); i++) {
        BView* item = fTray->ChildAt(i);
        if (item->Name() != NULL && strcmp(item->Name(), name) == 0) {
            fTray->RemoveChild(item);
            delete item; // its runners go with it
            fTray->Relayout();
            SaveTrayLocked();
            NoteItems();
            if (fItemsNow.load() == 0) {
                std::lock_guard<std::mutex> lock(fEmptiedLock);
                if (fOnEmptied)
                    fOnEmptied();
            }
            return;
        }
    }
}

void DeskbarHost::NoteItems()
{
    const int32 count = fTray->CountChildren();
    fItemsNow.store(count);
    if (count > 0)
        fHadItems.store(true);
}

int32 DeskbarHost::CountItems()
{
    fWindow->Lock();
    const int32 count = fTray->CountChildren();
    fWindow->Unlock();
    return count;
}

bool DeskbarHost::ItemFrame(const char* name, BRect* frame)
{
    bool found = false;
    fWindow->Lock();
    for (int32 i = 0; i < fTray->CountChildren() && !found; i++) {
        BView* item = fTray->ChildAt(i);
        if (name == NULL || (item->Name() != NULL && strcmp(item->Name(), name) == 0)) {
            *frame = item->ConvertToScreen(item->Bounds());
            // The frame is written only on a match, and under the lock, as the item might be gone
            // afterwards.
            found = true;
        }
    }
    fWindow->Unlock();
    return found;
}

status_t DeskbarHost::SaveTray()
{
    fWindow->Lock();
    const status_t status = SaveTrayLocked();
    fWindow->Unlock();
    return status;
}

status_t DeskbarHost::SaveTrayLocked()
{
    if (fTrayLeftAlone)
        return B_NOT_ALLOWED; // said at the start
    std::vector<BMessage> archives;
    for (int32 i = 0; i < fTray->CountChildren(); i++) {
        BMessage archive;
        if (fTray->ChildAt(i)->Archive(&archive) == B_OK)
            archives.push_back(archive);
    }
    archives.insert(archives.end(), fOrphans.begin(), fOrphans.end());
    const TrayArchives tray;
    const status_t status = tray.Save(archives);
    if (status != B_OK)
        fprintf(stderr, "lumitick-desktop: cannot save the tray to %s: %s\n",
                tray.HostPath().c_str(), DescribeStatus(status).c_str());
    return status;
}

} // namespace platform
