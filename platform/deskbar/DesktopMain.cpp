#include "deskbar/DesktopMain.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "app/InstalledApps.h"
#include "app/RunnerDispatcher.h"
#include "deskbar/AppResources.h"
#include "deskbar/DeskbarHost.h"
#include "deskbar/TrayRegistry.h"
#include "kernel/PlatformClock.h"
#include "present/Presenter.h"
#include "present/StopRequest.h"
#include "server/Screen.h"
#include "storage/BootVolume.h"

namespace platform {

namespace {

struct Options {
    const char* boot = NULL;
    const char* image = NULL;
    std::vector<const char*> installs;
    std::vector<const char*> starts; // programs the session starts once it is ready
    const char* at = NULL;
    const char* zone = NULL;
    long ticks = -1;
    double seconds = -1;
    bool click = false;
    long scale = 1;
    bool scaleGiven = false;
    TrayPlace trayAt;
    const char* viewSnapshot = NULL;
    const char* screenSnapshot = NULL;
    bool stats = false;
    bool installOnly = false;
    const char* presenter = NULL; // as ParsePresenterKind takes it; NULL: headless
};

void Usage(FILE* out)
{
    fprintf(out, "usage: desktop [--boot DIR] [--image FILE] [--install FILE]... [--install-only]\n"
                 "               [--start PROGRAM]... [--at \"YYYY-MM-DD HH:MM:SS\"]\n"
                 "               [--tz ZONE] [--ticks N | --seconds S] [--click] [--stats]\n"
                 "               [--snapshot-view FILE] [--snapshot-screen FILE] [--scale N]\n"
                 "               [--presenter native|window|terminal|headless|auto]\n"
                 "               [--tray-at X,Y|top-left|top-right|bottom-left|bottom-right]\n");
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--help" || flag == "-h") {
            Usage(stdout);
            exit(0);
        } else if (flag == "--click") {
            options->click = true;
        } else if (flag == "--stats") {
            options->stats = true;
        } else if (flag == "--install-only") {
            options->installOnly = true;
        } else if (!hasValue) {
            fprintf(stderr, "desktop: %s needs a value\n", flag.c_str());
            return false;
        } else if (flag == "--boot") {
            options->boot = argv[++i];
        } else if (flag == "--image") {
            options->image = argv[++i];
        } else if (flag == "--install") {
            options->installs.push_back(argv[++i]);
        } else if (flag == "--start") {
            options->starts.push_back(argv[++i]);
        } else if (flag == "--at") {
            options->at = argv[++i];
        } else if (flag == "--tz") {
            options->zone = argv[++i];
        } else if (flag == "--ticks") {
            char* end = NULL;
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
        } else if (flag == "--presenter") {
            options->presenter = argv[++i];
            PresenterKind kind;
            if (!ParsePresenterKind(options->presenter, &kind)) {
                fprintf(stderr,
                        "desktop: --presenter wants native, window, terminal, headless or auto\n");
                return false;
            }
        } else if (flag == "--tray-at") {
            if (!ParseTrayPlace(argv[++i], &options->trayAt)) {
                fprintf(stderr, "desktop: --tray-at wants X,Y (host pixels) or a corner: "
                                "top-left, top-right, bottom-left, bottom-right\n");
                return false;
            }
        } else if (flag == "--scale") {
            char* end = NULL;
            options->scale = strtol(argv[++i], &end, 10);
            if (*end != '\0' || options->scale < 1 || options->scale > 16) {
                fprintf(stderr, "desktop: --scale wants a whole number from 1 to 16\n");
                return false;
            }
            options->scaleGiven = true;
        } else if (flag == "--snapshot-view") {
            options->viewSnapshot = argv[++i];
        } else if (flag == "--snapshot-screen") {
            options->screenSnapshot = argv[++i];
        } else {
            fprintf(stderr, "desktop: unknown flag %s\n", flag.c_str());
            return false;
        }
    }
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
    if (end == NULL || *end != '\0')
        return -1;
    fields.tm_isdst = -1;
    return static_cast<int64>(mktime(&fields));
}

// Returns once the window has handled every message posted to it before this call.
void WaitForWindow(BWindow* window)
{
    BMessage ping('ping');
    BMessage reply;
    BMessenger(window).SendMessage(&ping, &reply);
}

// The images installed beside the program (<prefix>/lib/lumitick next to <prefix>/bin) that
// carry application resources and whose signature the boot volume does not know yet: what the
// desktop's first start installs.
std::vector<std::string> PackagedImages()
{
    std::vector<std::string> images;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return images;
    const std::filesystem::path folder = program.parent_path().parent_path() / "lib" / "lumitick";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        AppResources resources;
        if (entry.path().extension() == ".so" &&
            ReadAppResources(entry.path().c_str(), &resources) == B_OK &&
            !FindInstalledApp(resources.signature.c_str(), NULL))
            images.push_back(entry.path().string());
    }
    return images;
}

// The presenter to show the desktop with (headless when none is asked for, or when the one
// asked for cannot start). Opened before the Deskbar: the native one sizes the screen after the
// host's, and the tray goes to the screen's top right.
std::unique_ptr<Presenter> OpenPresenter(const Options& options, bigtime_t duration)
{
    PresenterOptions presenter;
    if (options.presenter != NULL)
        ParsePresenterKind(options.presenter, &presenter.kind);
    // Without --scale the native presenter asks the host.
    presenter.scale = options.scaleGiven ? static_cast<int32>(std::min(options.scale, 4L)) : 0;
    presenter.trayAt = options.trayAt;
    presenter.duration = duration;
    return platform::OpenPresenter(presenter);
}

// Shows the desktop until the presenter stops, the host is asked to quit, a signal comes or the
// duration passes. The presenter sleeps until one of these: nothing here wakes up to look.
void Present(Presenter& presenter, DeskbarHost& host)
{
    // A quit asked through the control socket ends the presenter too.
    host.OnQuit([] { StopPresenter(); });
    presenter.Run();
    host.OnQuit(nullptr);
}

volatile sig_atomic_t gStop = 0;

// Before the presenter runs (it takes the signals over while it does), a signal is kept as a
// pending stop, which ends the presenter as soon as it starts.
void OnSignal(int)
{
    gStop = 1;
    StopPresenter();
}

} // namespace

int DesktopMain(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage(stderr);
        return 2;
    }

    if (options.boot != NULL && SetBootVolumeRoot(options.boot) != B_OK) {
        fprintf(stderr, "desktop: cannot use %s as the boot volume\n", options.boot);
        return 1;
    }
    if (options.zone != NULL)
        PinTimeZone(options.zone);
    // Simulated ticks run on a time line that moves only when told, as fast as the host allows.
    const bool simulated = options.ticks >= 0;
    if (simulated)
        SetManualTime(true);
    if (options.at != NULL) {
        const int64 start = ParseLocalTime(options.at);
        if (start < 0) {
            fprintf(stderr, "desktop: --at wants \"YYYY-MM-DD HH:MM:SS\"\n");
            return 2;
        }
        PinWallClock(start * 1000000LL);
    } else if (simulated) {
        PinWallClock(real_time_clock_usecs());
    }

    // Images go into the boot volume first, so that the tray's archives find them.
    std::string imageBootPath;
    std::vector<std::string> installs = PackagedImages();
    installs.insert(installs.end(), options.installs.begin(), options.installs.end());
    if (options.image != NULL)
        installs.push_back(options.image);
    for (const std::string& image : installs) {
        std::string bootPath;
        const status_t status = DeskbarHost::InstallImage(image.c_str(), std::string(), &bootPath);
        if (status != B_OK) {
            fprintf(stderr, "desktop: cannot install %s: %s\n", image.c_str(), strerror(status));
            return 1;
        }
        if (options.image != NULL && image == options.image)
            imageBootPath = bootPath;
    }
    if (options.installOnly)
        return 0;

    // The stop's pipe exists before a signal handler may write to it.
    present::StopFd();
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    const bigtime_t duration =
        options.seconds >= 0 && !simulated ? static_cast<bigtime_t>(options.seconds * 1e6) : -1;
    std::unique_ptr<Presenter> presenter;
    if (!simulated)
        presenter = OpenPresenter(options, duration);

    DeskbarHost host;
    status_t status = host.Start();
    if (status != B_OK) {
        fprintf(stderr, "desktop: cannot start the Deskbar: %s\n",
                status == B_NAME_IN_USE ? "another desktop runs on this boot volume"
                                        : strerror(status));
        return 1;
    }
    BWindow* deskbar = host.Window();
    // --image adds its item unless the tray came back with items of its own.
    if (!imageBootPath.empty() && host.CountItems() == 0) {
        entry_ref ref;
        if (get_ref_for_path(imageBootPath.c_str(), &ref) != B_OK ||
            TrayRegistry::Default().Add(ref, NULL) != B_OK) {
            fprintf(stderr, "desktop: cannot show the item of %s\n", options.image);
            return 1;
        }
    }
    WaitForWindow(deskbar);

    // The session's start-up programs, run one after the other to their ends as its user
    // would run them (the boot volume named in their environment), while the socket answers
    // them; then the desktop goes on.
    for (const char* program : options.starts) {
        std::error_code error;
        const std::string path = std::filesystem::absolute(program, error).string();
        int exitStatus = -1;
        if (error || RunCommand(path, &exitStatus) != B_OK)
            fprintf(stderr, "desktop: cannot start %s\n", program);
        else if (exitStatus != 0)
            fprintf(stderr, "desktop: %s ended with status %d\n", program, exitStatus);
    }
    WaitForWindow(deskbar);

    BRect itemArea;
    const bool hasItem = host.ItemFrame(NULL, &itemArea);
    if (options.click && hasItem) {
        BMessage down(B_MOUSE_DOWN);
        BPoint where = itemArea.LeftTop() - deskbar->Frame().LeftTop() + BPoint(2, 2);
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

    // Whoever started us may wait for this line: the control socket answers and the start-up
    // programs are done.
    printf("desktop: ready\n");
    fflush(stdout);

    const long messagesBefore = host.ItemMessages();
    const bigtime_t runStart = system_time();
    if (simulated) {
        for (long tick = 0; tick < options.ticks && !gStop && !host.QuitRequested(); tick++) {
            AdvanceTime(kRunnerGranularity);
            RunnerDispatcher::Flush();
            WaitForWindow(deskbar);
        }
    } else {
        Present(*presenter, host);
        WaitForWindow(deskbar);
    }

    if (options.stats) {
        const long messages = host.ItemMessages() - messagesBefore;
        const double seconds = static_cast<double>(system_time() - runStart) / 1e6;
        printf("desktop: tray items handled %ld messages in %.2f s (%.1f per second)\n", messages,
               seconds, seconds > 0 ? static_cast<double>(messages) / seconds : 0.0);
    }

    int result = 0;
    if (!host.ItemFrame(NULL, &itemArea))
        itemArea = BRect();
    const struct {
        const char* path;
        BRect area;
    } snapshots[] = {{options.viewSnapshot, itemArea},
                     {options.screenSnapshot, Screen::Default().Frame()}};
    for (const auto& snapshot : snapshots) {
        if (snapshot.path == NULL)
            continue;
        if (WriteScreenArea(snapshot.area, static_cast<int32>(options.scale), snapshot.path) !=
            B_OK) {
            fprintf(stderr, "desktop: cannot write %s\n", snapshot.path);
            result = 1;
        } else {
            printf("desktop: wrote %s\n", snapshot.path);
        }
    }
    return result;
}

} // namespace platform
