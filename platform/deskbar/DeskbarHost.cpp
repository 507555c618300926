#include "deskbar/DeskbarHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <Archivable.h>
#include <Bitmap.h>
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
#include "deskbar/AppResources.h"
#include "deskbar/ControlChannel.h"
#include "deskbar/TrayArchives.h"
#include "deskbar/TrayRegistry.h"
#include "deskbar/TrayView.h"
#include "interface/Accessibility.h"
#include "interface/Png.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "storage/BootVolume.h"
#include "support/ArchiveAddOns.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

constexpr uint32 kDestroyItem = 'DBdi';
constexpr char kAddOnsFolder[] = "/boot/system/add-ons";
// Each character typed is a key press the desktop waits on, and other clients wait meanwhile.
constexpr size_t kMaxTypedText = 4096;

// Images stay loaded for the life of the process: their code runs in the items and in every
// window an item opens, so unloading one is never safe.
std::mutex sImagesLock;
std::map<std::string, image_id> sImages;

image_id LoadImage(const std::string& path)
{
    std::lock_guard<std::mutex> lock(sImagesLock);
    auto known = sImages.find(path);
    if (known != sImages.end())
        return known->second;
    const image_id image = load_add_on(path.c_str());
    if (image >= 0)
        sImages[path] = image;
    return image;
}

// The archive loader's way from an "add_on" signature to the image: the roster's registry.
image_id ResolveAddOn(const char* signature)
{
    std::string path;
    InstalledApp installed;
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

void Fail(BMessage* reply, status_t status, const std::string& text)
{
    reply->MakeEmpty();
    reply->what = kReplyError;
    reply->AddInt32("status", status);
    reply->AddString("error", text.c_str());
}

void Succeed(BMessage* reply)
{
    reply->what = kReplyOK;
    reply->AddInt32("status", B_OK);
}

// The screen frame of the window titled request's "window" or of the view named its "view";
// `area` is left as it is when the request names neither.
bool FindArea(const BMessage& request, BRect* area)
{
    const char* title = NULL;
    const char* viewName = NULL;
    const bool byTitle = request.FindString("window", &title) == B_OK;
    if (!byTitle && request.FindString("view", &viewName) != B_OK)
        return true;
    bool found = false;
    for (const BMessenger& messenger : Screen::Default().Messengers()) {
        WithWindow(messenger, [&](BWindow* window) {
            if (found)
                return;
            if (byTitle) {
                if (window->Title() != NULL && strcmp(window->Title(), title) == 0) {
                    *area = window->Frame();
                    found = true;
                }
            } else if (BView* view = window->FindView(viewName)) {
                *area = view->ConvertToScreen(view->Bounds());
                found = true;
            }
        });
    }
    return found;
}

} // namespace

// Counts the messages the tray's items handle (for --stats): once an item is up, those are the
// deliveries of its runners.
class DeskbarHost::TrayWindow : public BWindow {
public:
    using BWindow::BWindow;

    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        if (handler != this && handler != tray && handler != remover)
            itemMessages.fetch_add(1, std::memory_order_relaxed);
        BWindow::DispatchMessage(message, handler);
    }

    BView* tray = nullptr;
    BHandler* remover = nullptr;
    std::atomic<long> itemMessages{0};
};

// Destroys an item from the window's queue: RemoveItem usually comes from the item itself, in
// its own handler, which must not be deleted underneath it.
class DeskbarHost::Remover : public BHandler {
public:
    explicit Remover(DeskbarHost* host) : BHandler("tray remover"), fHost(host) {}

    void MessageReceived(BMessage* message) override
    {
        const char* name = NULL;
        if (message->what == kDestroyItem && message->FindString("name", &name) == B_OK)
            fHost->DestroyItem(name);
        else
            BHandler::MessageReceived(message);
    }

private:
    DeskbarHost* fHost;
};

status_t EncodeScreenArea(BRect area, int32 scale, std::vector<uint8>* png)
{
    if (png == NULL || scale < 1 || scale > 16)
        return B_BAD_VALUE;
    Screen& screen = Screen::Default();
    BBitmap composite(screen.Frame(), B_RGB32);
    status_t status = screen.Composite(composite);
    if (status != B_OK)
        return status;
    area = area & screen.Frame();
    if (!area.IsValid())
        return B_BAD_VALUE;

    // Each screen row widened once, then repeated: the picture is built row by row, not pixel
    // by pixel, which keeps the largest snapshot quick.
    const int32 width = area.IntegerWidth() + 1;
    const int32 height = area.IntegerHeight() + 1;
    const size_t outRow = static_cast<size_t>(width) * scale * 3;
    std::vector<uint8> rgb(outRow * height * scale);
    const uint8* from = static_cast<const uint8*>(composite.Bits());
    for (int32 y = 0; y < height; y++) {
        const uint8* in = from + (static_cast<size_t>(area.top) + y) * composite.BytesPerRow() +
                          static_cast<size_t>(area.left) * 4;
        uint8* row = rgb.data() + outRow * y * scale;
        uint8* out = row;
        for (int32 x = 0; x < width; x++, in += 4) {
            for (int32 copy = 0; copy < scale; copy++, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        for (int32 copy = 1; copy < scale; copy++)
            memcpy(row + outRow * copy, row, outRow);
    }
    return EncodeRgbPng(rgb.data(), width * scale, height * scale, png);
}

status_t WriteScreenArea(BRect area, int32 scale, const char* hostPath)
{
    if (hostPath == NULL)
        return B_BAD_VALUE;
    std::vector<uint8> png;
    const status_t status = EncodeScreenArea(area, scale, &png);
    if (status != B_OK)
        return status;
    FILE* file = fopen(hostPath, "wb");
    if (file == NULL)
        return StatusFromErrno(errno);
    const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    const int error = written ? 0 : errno;
    if (fclose(file) != 0 || !written)
        return StatusFromErrno(error != 0 ? error : errno);
    return B_OK;
}

DeskbarHost::DeskbarHost()
{
    const BRect screenFrame = Screen::Default().Frame();
    const float trayWidth = 2 * TrayView::kPadding;
    fWindow = new TrayWindow(
        BRect(screenFrame.right - trayWidth, 0, screenFrame.right, TrayView::kHeight), "Deskbar",
        B_NO_BORDER_WINDOW, B_NOT_MOVABLE | B_AVOID_FOCUS);
    fTray = new TrayView(BPoint(0, 0));
    fRemover = new Remover(this);
    fWindow->tray = fTray;
    fWindow->remover = fRemover;
    fWindow->AddChild(fTray);
    fWindow->AddHandler(fRemover);
}

DeskbarHost::~DeskbarHost()
{
    if (fServer)
        fServer->Stop();
    if (fStarted) {
        TrayRegistry::Default().Uninstall();
        // Removals still queued (a Quit just chosen) happen before the tray is saved.
        BMessage ping('ping');
        BMessage reply;
        BMessenger(fWindow).SendMessage(&ping, &reply);
        SaveTray();
    }
    fWindow->Lock();
    fWindow->RemoveHandler(fRemover);
    delete fRemover;
    if (!fStarted)
        fWindow->Show(); // a window that never ran still ends through its loop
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
            fprintf(stderr, "desktop: tray: %s, skipped\n", problem.c_str());
            fOrphans.push_back(archive);
            continue;
        }
        Attach(item);
    }

    if (controlSocket) {
        fServer = std::make_unique<ControlServer>(
            [this](const BMessage& request, BMessage* reply) { HandleRequest(request, reply); });
        std::string problem;
        const status_t status = fServer->Start(ControlSocketPath(), &problem);
        if (!problem.empty())
            fprintf(stderr, "desktop: control socket: %s\n", problem.c_str());
        if (status != B_OK) {
            fServer.reset();
            return status;
        }
    }
    return B_OK;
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
        fprintf(stderr,
                "desktop: tray: %s %s; it is left alone, and the tray is not saved until the "
                "next start\n",
                tray.HostPath().c_str(), said.c_str());
    else
        fprintf(stderr, "desktop: tray: %s is damaged (%s); what is whole is restored\n",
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
        fprintf(stderr, "desktop: %s\n", problem.c_str());
        return B_ERROR;
    }
    fWindow->Lock();
    fTray->AddItem(item);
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
            return;
        }
    }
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
        fprintf(stderr, "desktop: cannot save the tray to %s: %s\n", tray.HostPath().c_str(),
                DescribeStatus(status).c_str());
    return status;
}

status_t DeskbarHost::InstallImage(const char* hostPath, const std::string& command,
                                   std::string* bootPath)
{
    if (hostPath == NULL)
        return B_BAD_VALUE;
    AppResources resources;
    status_t status = ReadAppResources(hostPath, &resources);
    if (status != B_OK)
        return status;
    const std::string target =
        std::string(kAddOnsFolder) + "/" + std::filesystem::path(hostPath).filename().string();
    // Written beside and renamed, never over the old file: a running desktop may have the old
    // image mapped.
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return B_IO_ERROR;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.seekg(0).read(bytes.data(), size))
        return B_IO_ERROR;
    if ((status = ReplaceBootFile(target.c_str(), bytes.data(), bytes.size(), 0755)) != B_OK)
        return status;
    InstalledApp app{resources.signature, target, command};
    if ((status = RecordInstalledApp(app)) != B_OK)
        return status;
    if (bootPath != NULL)
        *bootPath = target;
    return B_OK;
}

void DeskbarHost::HandleRequest(const BMessage& request, BMessage* reply)
{
    TrayRegistry& registry = TrayRegistry::Default();
    const char* name = NULL;
    int32 id = 0;
    const bool byName = request.FindString("name", &name) == B_OK;
    const bool byId = request.FindInt32("id", &id) == B_OK;
    switch (request.what) {
    case kHasItem:
        if (!byName && !byId)
            return Fail(reply, B_BAD_VALUE, "give a name or an id");
        Succeed(reply);
        reply->AddBool("result", byName ? registry.Has(name) : registry.Has(id));
        return;
    case kCountItems:
        Succeed(reply);
        reply->AddInt32("result", registry.Count());
        return;
    case kRemoveItem: {
        if (!byName && !byId)
            return Fail(reply, B_BAD_VALUE, "give a name or an id");
        const status_t status = byName ? registry.Remove(name) : registry.Remove(id);
        if (status != B_OK)
            return Fail(reply, status, "no such item");
        return Succeed(reply);
    }
    case kAddItem: {
        const char* path = NULL;
        entry_ref ref;
        if (request.FindString("path", &path) != B_OK || get_ref_for_path(path, &ref) != B_OK)
            return Fail(reply, B_BAD_VALUE, "give the boot path of an add-on");
        int32 newId = 0;
        const status_t status = registry.Add(ref, &newId);
        if (status != B_OK)
            return Fail(reply, status, "the add-on could not be loaded");
        Succeed(reply);
        reply->AddInt32("result", newId);
        return;
    }
    default:
        HandleAutomation(request, reply);
    }
}

void DeskbarHost::HandleAutomation(const BMessage& request, BMessage* reply)
{
    Display& display = Display::Default();
    switch (request.what) {
    case kSnapshot: {
        int32 scale = 1;
        if (request.FindInt32("scale", &scale) == B_OK && (scale < 1 || scale > kMaxSnapshotScale))
            return Fail(reply, B_BAD_VALUE, "give a scale from 1 to 4");
        display.Settle();
        BRect area = Screen::Default().Frame();
        const bool found = FindArea(request, &area);
        if (!found)
            return Fail(reply, B_NAME_NOT_FOUND, "no such window or view");
        std::vector<uint8> png;
        const status_t status = EncodeScreenArea(area, scale, &png);
        if (status != B_OK)
            return Fail(reply, status, "the picture could not be made");
        Succeed(reply);
        reply->AddRect("frame", area & Screen::Default().Frame());
        reply->AddData("png", B_RAW_TYPE, png.data(), static_cast<ssize_t>(png.size()));
        return;
    }
    case kClick: {
        BPoint where;
        const char* label = NULL;
        const char* role = NULL;
        int32 buttons = 1;
        request.FindInt32("buttons", &buttons);
        BRect area;
        if (request.HasString("window") || request.HasString("view")) {
            display.Settle();
            if (!FindArea(request, &area))
                return Fail(reply, B_NAME_NOT_FOUND, "no such window or view");
            where = BPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        } else if (request.FindString("label", &label) == B_OK) {
            request.FindString("role", &role);
            display.Settle();
            AccessibleEntry entry;
            if (!FindAccessible(label, &entry, role))
                return Fail(reply, B_NAME_NOT_FOUND, std::string("nothing labelled ") + label);
            where = BPoint((entry.frame.left + entry.frame.right) / 2,
                           (entry.frame.top + entry.frame.bottom) / 2);
        } else if (request.FindPoint("where", &where) != B_OK) {
            return Fail(reply, B_BAD_VALUE, "give a point or a label");
        }
        if (buttons <= 0)
            return Fail(reply, B_BAD_VALUE, "give the buttons to click with");
        display.Click(where, static_cast<uint32>(buttons));
        Succeed(reply);
        reply->AddPoint("where", where);
        return;
    }
    case kType: {
        const char* text = NULL;
        if (request.FindString("text", &text) != B_OK)
            return Fail(reply, B_BAD_VALUE, "give the text to type");
        if (strlen(text) > kMaxTypedText)
            return Fail(reply, B_BAD_VALUE, "give at most 4096 bytes of text at a time");
        display.TypeText(text);
        return Succeed(reply);
    }
    case kKey: {
        const char* bytes = NULL;
        int32 key = 0;
        int32 modifiers = 0;
        if (request.FindString("bytes", &bytes) != B_OK)
            return Fail(reply, B_BAD_VALUE, "give the key's bytes");
        request.FindInt32("key", &key);
        request.FindInt32("modifiers", &modifiers);
        display.InjectKey(bytes, key, static_cast<uint32>(modifiers));
        return Succeed(reply);
    }
    case kTree:
        display.Settle();
        Succeed(reply);
        reply->AddString("tree", DescribeAccessibilityTree().c_str());
        return;
    case kQuit:
        RequestQuit();
        return Succeed(reply);
    default:
        return Fail(reply, B_BAD_VALUE, "unknown request");
    }
}

} // namespace platform
