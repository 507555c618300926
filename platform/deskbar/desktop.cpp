// The desktop host: a Deskbar tray at the top right of a virtual screen that hosts one replicant
// loaded from an add-on image, headless. It runs on the host's clock or on the virtual clock from
// a given instant, for a number of simulated ticks or real seconds, and can leave PNG snapshots
// of the replicant and of the screen behind.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <AppDefs.h>
#include <Archivable.h>
#include <Bitmap.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <image.h>

#include "app/RunnerDispatcher.h"
#include "deskbar/TrayView.h"
#include "interface/Png.h"
#include "kernel/PlatformClock.h"
#include "server/Screen.h"
#include "storage/BootVolume.h"

namespace {

// The defaults double as "not given": NULL for the texts and -1 for the two durations, so that 0
// ticks or 0 seconds stay requests of their own. The pointers refer into argv, which lives as long
// as the program.
struct Options {
    const char* boot = NULL;
    const char* image = NULL;
    const char* at = NULL;
    const char* zone = NULL;
    long ticks = -1;
    double seconds = -1;
    bool click = false;
    long scale = 1;
    const char* viewSnapshot = NULL;
    const char* screenSnapshot = NULL;
    bool stats = false;
};

// The stream is the caller's choice because asked-for help goes to stdout with status 0, while a
// wrong command line puts the same text on stderr.
void Usage(FILE* out)
{
    fprintf(out,
            "usage: desktop --image FILE [--boot DIR] [--at \"YYYY-MM-DD HH:MM:SS\"] [--tz ZONE]\n"
            "               [--ticks N | --seconds S] [--click] [--stats]\n"
            "               [--snapshot-view FILE] [--snapshot-screen FILE] [--scale N]\n");
}

// False means that the reason has already been printed; the caller only adds the usage text. A
// flag given twice keeps its last value.
bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        // The flags without a value are tested before this is looked at, so --click may stand last
        // on the line. An unknown flag in last place is reported as needing a value, since that
        // test comes before the names are compared.
        const bool hasValue = i + 1 < argc;
        if (flag == "--help" || flag == "-h") {
            Usage(stdout);
            exit(0);
        } else if (flag == "--click") {
            options->click = true;
        } else if (flag == "--stats") {
            options->stats = true;
        } else if (!hasValue) {
            fprintf(stderr, "desktop: %s needs a value\n", flag.c_str());
            return false;
        } else if (flag == "--boot") {
            options->boot = argv[++i];
        } else if (flag == "--image") {
            options->image = argv[++i];
        } else if (flag == "--at") {
            options->at = argv[++i];
        } else if (flag == "--tz") {
            options->zone = argv[++i];
        } else if (flag == "--ticks") {
            char* end = NULL;
            // The end pointer catches trailing text: "12x" stops at the x and is refused instead
            // of running 12 ticks.
            options->ticks = strtol(argv[++i], &end, 10);
            if (*end != '\0' || options->ticks < 0) {
                fprintf(stderr, "desktop: --ticks wants a count of ticks\n");
                return false;
            }
        } else if (flag == "--seconds") {
            char* end = NULL;
            options->seconds = strtod(argv[++i], &end);
            if (*end != '\0' || options->seconds < 0) {
                fprintf(stderr, "desktop: --seconds wants a number of seconds\n");
                return false;
            }
        } else if (flag == "--scale") {
            char* end = NULL;
            options->scale = strtol(argv[++i], &end, 10);
            if (*end != '\0' || options->scale < 1 || options->scale > 16) {
                fprintf(stderr, "desktop: --scale wants a whole number from 1 to 16\n");
                return false;
            }
        } else if (flag == "--snapshot-view") {
            options->viewSnapshot = argv[++i];
        } else if (flag == "--snapshot-screen") {
            options->screenSnapshot = argv[++i];
        } else {
            fprintf(stderr, "desktop: unknown flag %s\n", flag.c_str());
            return false;
        }
    }
    if (options->image == NULL) {
        fprintf(stderr, "desktop: --image is required\n");
        return false;
    }
    // Both start at -1, so two values from 0 up mean that both flags were given. They exclude each
    // other because ticks move a manual clock and seconds are waited for.
    if (options->ticks >= 0 && options->seconds >= 0) {
        fprintf(stderr, "desktop: give --ticks or --seconds, not both\n");
        return false;
    }
    return true;
}

// Seconds since 1970 of a local time in the current zone; -1 if it does not parse.
int64 ParseLocalTime(const char* text)
{
    struct tm fields = {};
    const char* end = strptime(text, "%Y-%m-%d %H:%M:%S", &fields);
    // strptime returns the first character it did not use, so a time followed by anything else is
    // refused too.
    if (end == NULL || *end != '\0')
        return -1;
    // Lets mktime find out whether daylight saving time applies on that date. The 0 left by the
    // initializer would claim standard time and could shift a summer time by an hour.
    fields.tm_isdst = -1;
    return static_cast<int64>(mktime(&fields));
}

// Returns once the window has handled every message posted to it before this call.
void WaitForWindow(BWindow* window)
{
    BMessage ping('ping');
    BMessage reply;
    // Blocks until the reply arrives; its content is ignored. The window takes its messages in
    // order, so the ping is answered after the earlier ones. Do not call this with the window
    // locked: its thread could not dispatch the ping, and both would wait forever.
    BMessenger(window).SendMessage(&ping, &reply);
}

// The replicant the add-on's entry point describes: its bare view is archived, and the object
// restored from that archive is what the tray shows.
BView* LoadReplicant(const char* imagePath)
{
    // The image is never unloaded here, because the restored view keeps running code from it.
    const image_id image = load_add_on(imagePath);
    if (image < 0) {
        fprintf(stderr, "desktop: cannot load %s: %s\n", imagePath, strerror(errno));
        return NULL;
    }
    BView* (*instantiateItem)() = NULL;
    if (get_image_symbol(image, "instantiate_deskbar_item", B_SYMBOL_TYPE_TEXT,
                         reinterpret_cast<void**>(&instantiateItem)) != B_OK) {
        fprintf(stderr, "desktop: %s has no instantiate_deskbar_item\n", imagePath);
        return NULL;
    }
    BView* bare = instantiateItem();
    BMessage archive;
    // The status is kept until the bare view is deleted, so that the view is freed whether
    // archiving worked or not.
    const status_t archived = bare->Archive(&archive);
    delete bare;
    if (archived != B_OK) {
        fprintf(stderr, "desktop: the item could not be archived\n");
        return NULL;
    }
    // The cast gives NULL both when nothing could be instantiated and when the object is not a
    // view, so one test covers the two.
    BView* replicant = dynamic_cast<BView*>(instantiate_object(&archive));
    if (replicant == NULL)
        fprintf(stderr, "desktop: the item's archive could not be restored\n");
    return replicant;
}

// Writes `area` of the screen (screen coordinates) as a PNG, each pixel `scale` times as large.
status_t WriteSnapshot(BRect area, int32 scale, const char* path)
{
    platform::Screen& screen = platform::Screen::Default();
    // Covers the whole screen, so that screen coordinates can index its rows directly; the crop to
    // the area happens while copying.
    BBitmap composite(screen.Frame(), B_RGB32);
    status_t status = screen.Composite(composite);
    if (status != B_OK)
        return status;
    // An area partly off the screen shrinks to its visible part, and one wholly outside becomes
    // invalid and is refused. This keeps the copy below within the composite.
    area = area & screen.Frame();
    if (!area.IsValid())
        return B_BAD_VALUE;

    // BRect edges are inclusive: left 10 and right 19 give an IntegerWidth of 9 but 10 pixels. The
    // output's right edge needs the opposite correction: 10 pixels at scale 3 end at 29.
    const int32 width = area.IntegerWidth() + 1;
    const int32 height = area.IntegerHeight() + 1;
    BBitmap out(BRect(0, 0, width * scale - 1, height * scale - 1), B_RGB32);
    if ((status = out.InitCheck()) != B_OK)
        return status;
    const uint8* from = static_cast<const uint8*>(composite.Bits());
    uint8* to = static_cast<uint8*>(out.Bits());
    for (int32 y = 0; y < height * scale; y++) {
        for (int32 x = 0; x < width * scale; x++) {
            // Integer division repeats each source pixel. With left 10 and scale 3, x 0 to 2 read
            // column 10 and x 3 to 5 read column 11.
            const int32 sx = static_cast<int32>(area.left) + x / scale;
            const int32 sy = static_cast<int32>(area.top) + y / scale;
            // A B_RGB32 pixel takes 4 bytes. Row starts come from BytesPerRow, not from the width,
            // since a row may be padded.
            memcpy(to + y * out.BytesPerRow() + x * 4, from + sy * composite.BytesPerRow() + sx * 4,
                   4);
        }
    }
    return platform::WritePng(out, path);
}

// The Deskbar's window. It counts the messages its tray items handle, for --stats: once an item
// is up, those are the deliveries of its runners.
class DeskbarWindow : public BWindow {
public:
    using BWindow::BWindow;

    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        // Messages for the window itself, such as the ping of WaitForWindow, and for the tray are
        // left out. The count is raised in the window's thread and read from main, hence the
        // atomic; relaxed order is enough for a plain count.
        if (handler != this && handler != tray)
            itemMessages.fetch_add(1, std::memory_order_relaxed);
        BWindow::DispatchMessage(message, handler);
    }

    // Set before Show starts the window's thread, so DispatchMessage can read it without further
    // locking.
    BView* tray = NULL;
    std::atomic<long> itemMessages{0};
};

// The type a signal handler may portably write; the run loops poll it.
volatile sig_atomic_t gStop = 0;

void OnSignal(int)
{
    gStop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage(stderr);
        return 2;
    }

    if (options.boot != NULL && platform::SetBootVolumeRoot(options.boot) != B_OK) {
        fprintf(stderr, "desktop: cannot use %s as the boot volume\n", options.boot);
        return 1;
    }
    // Must come before --at is parsed, because mktime reads the time in the zone current at that
    // moment.
    if (options.zone != NULL)
        platform::PinTimeZone(options.zone);
    // Simulated ticks run on a time line that moves only when told, as fast as the host allows.
    const bool simulated = options.ticks >= 0;
    if (simulated)
        platform::SetManualTime(true);
    if (options.at != NULL) {
        const int64 start = ParseLocalTime(options.at);
        if (start < 0) {
            fprintf(stderr, "desktop: --at wants \"YYYY-MM-DD HH:MM:SS\"\n");
            return 2;
        }
        // The wall clock is pinned in microseconds, while the parsed time is in seconds.
        platform::PinWallClock(start * 1000000LL);
    } else if (simulated) {
        platform::PinWallClock(real_time_clock_usecs());
    }

    platform::Screen& screen = platform::Screen::Default();
    const BRect screenFrame = screen.Frame();
    // No item is there yet, so the window starts just two paddings wide, against the right edge of
    // the screen.
    const float trayWidth = 2 * platform::TrayView::kPadding;
    DeskbarWindow* deskbar = new DeskbarWindow(
        BRect(screenFrame.right - trayWidth, 0, screenFrame.right, platform::TrayView::kHeight),
        "Deskbar", B_NO_BORDER_WINDOW, B_NOT_MOVABLE | B_AVOID_FOCUS);
    platform::TrayView* tray = new platform::TrayView(BPoint(0, 0));
    deskbar->tray = tray;
    deskbar->AddChild(tray);
    deskbar->Show();

    BView* replicant = LoadReplicant(options.image);
    if (replicant == NULL) {
        // Quit needs the window locked and destroys it along with its views, so no Unlock follows.
        deskbar->Lock();
        deskbar->Quit();
        return 1;
    }
    // The window's thread is already running, so its views may only be changed under its lock.
    deskbar->Lock();
    tray->AddItem(replicant);
    deskbar->Unlock();
    WaitForWindow(deskbar);

    if (options.click) {
        BMessage down(B_MOUSE_DOWN);
        // Each frame is in its parent's coordinates, so the sum is a point in the window, 2 pixels
        // inside the item's corner. With the tray at (0, 0), an item at (4, 3) is clicked at (6,
        // 5).
        BPoint where = replicant->Frame().LeftTop() + tray->Frame().LeftTop() + BPoint(2, 2);
        down.AddPoint("where", where);
        down.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
        down.AddInt32("clicks", 1);
        deskbar->PostMessage(&down);
        BMessage up(B_MOUSE_UP);
        up.AddPoint("where", where);
        up.AddInt32("buttons", 0);
        deskbar->PostMessage(&up);
        WaitForWindow(deskbar);
    }

    // From here on an interrupt only ends the run early; statistics and snapshots still follow.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // Taken after set-up and the click, so that the statistics leave out their messages.
    const long messagesBefore = deskbar->itemMessages.load();
    const bigtime_t runStart = system_time();
    if (simulated) {
        for (long tick = 0; tick < options.ticks && !gStop; tick++) {
            // The order matters: time moves one step, the dispatcher is flushed, and the window is
            // waited for, so that messages of one tick are handled before the next begins.
            platform::AdvanceTime(platform::kRunnerGranularity);
            platform::RunnerDispatcher::Flush();
            WaitForWindow(deskbar);
        }
    } else {
        // 2.5 seconds become 2500000 microseconds from now. Without --seconds the end is never
        // reached, and only a signal stops the loop, noticed after a nap of about 20 ms.
        const bigtime_t end = options.seconds >= 0
                                  ? system_time() + static_cast<bigtime_t>(options.seconds * 1e6)
                                  : B_INFINITE_TIMEOUT;
        while (!gStop && system_time() < end)
            snooze(20000);
        WaitForWindow(deskbar);
    }

    if (options.stats) {
        const long messages = deskbar->itemMessages.load() - messagesBefore;
        const double seconds = static_cast<double>(system_time() - runStart) / 1e6;
        printf("desktop: tray items handled %ld messages in %.2f s (%.1f per second)\n", messages,
               seconds, seconds > 0 ? static_cast<double>(messages) / seconds : 0.0);
    }

    int result = 0;
    deskbar->Lock();
    // Read after the run, so the snapshot follows the item's final place and size, in the screen
    // coordinates WriteSnapshot expects.
    const BRect clockArea = replicant->ConvertToScreen(replicant->Bounds());
    deskbar->Unlock();
    const struct {
        const char* path;
        BRect area;
    } snapshots[] = {{options.viewSnapshot, clockArea}, {options.screenSnapshot, screenFrame}};
    for (const auto& snapshot : snapshots) {
        if (snapshot.path == NULL)
            continue;
        if (WriteSnapshot(snapshot.area, options.scale, snapshot.path) != B_OK) {
            fprintf(stderr, "desktop: cannot write %s\n", snapshot.path);
            // A failed snapshot does not keep the other from being written; it only changes the
            // exit status.
            result = 1;
        } else {
            printf("desktop: wrote %s\n", snapshot.path);
        }
    }

    deskbar->Lock();
    deskbar->Quit();
    return result;
}
