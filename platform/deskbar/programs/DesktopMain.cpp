#include "deskbar/programs/DesktopMain.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "app/InstalledApps.h"
#include "app/RunnerTable.h"
#include "deskbar/AppResources.h"
#include "deskbar/DeskbarHost.h"
#include "deskbar/ImageInstall.h"
#include "deskbar/SessionShutdown.h"
#include "deskbar/TrayArchives.h"
#include "deskbar/TrayRegistry.h"
#include "deskbar/programs/DesktopOptions.h"
#include "kernel/PlatformClock.h"
#include "locale/ZoneDatabase.h"
#include "present/Presenter.h"
#include "present/StopRequest.h"
#include "server/Screen.h"
#include "server/ScreenSnapshot.h"
#include "storage/BootVolume.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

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
std::vector<std::string> ImagesBeside()
{
    std::vector<std::string> images;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return images;
    const std::filesystem::path folder = program.parent_path().parent_path() / "lib" / "lumitick";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".so")
            images.push_back(entry.path().string());
    }
    std::sort(images.begin(), images.end());
    return images;
}

std::vector<std::string> PackagedImages()
{
    std::vector<std::string> images;
    for (const std::string& image : ImagesBeside()) {
        AppResources resources;
        if (ReadAppResources(image.c_str(), &resources) == B_OK &&
            !FindInstalledApp(resources.signature.c_str(), NULL))
            images.push_back(image);
    }
    return images;
}

// The presenter to show the desktop with (headless when none is asked for, or when the one
// asked for cannot start). Opened before the Deskbar: the native one sizes the screen after the
// host's, and the tray goes to the screen's top right.
std::unique_ptr<Presenter> OpenPresenter(const DesktopOptions& options, bigtime_t duration)
{
    PresenterOptions presenter;
    presenter.kind = ChoosePresenter(options);
    // Without --scale the native presenter asks the host.
    presenter.scale = options.scaleGiven ? static_cast<int32>(std::min(options.scale, 4L)) : 0;
    presenter.trayAt = options.trayAt;
    presenter.reserveEdge = !options.noReserve;
    presenter.icon = options.icon;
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
    host.OnQuit(NULL);
}

std::atomic<bool> gStop{false};

// SIGINT, SIGTERM and SIGHUP (the terminal gone) are blocked in every thread of the desktop and
// taken by one thread that waits for them, so that an interrupt is never left to a handler in
// whichever thread it finds (a sanitizer's runtime may hold a handler back until that thread
// next calls into the C library, which an idle looper or a presenter asleep in poll() may never
// do). An interrupt is a stop: a pending one ends the presenter as soon as it starts.
void TakeInterrupts()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, NULL);
    std::thread([interrupts] {
        for (;;) {
            int signal = 0;
            if (sigwait(&interrupts, &signal) == 0) {
                gStop = true;
                StopPresenter();
            }
        }
    }).detach();
}

// The boot volume of the session: --boot, else the default one.
bool SetUpBootVolume(const DesktopOptions& options)
{
    if (options.boot.empty())
        return true;
    // Made here first, so that a refusal comes with the host's reason.
    std::error_code error;
    std::filesystem::create_directories(options.boot, error);
    std::string why = error.message(), problem;
    if (!error && SetBootVolumeRoot(options.boot.c_str(), &problem) == B_OK)
        return true;
    if (!error)
        why = problem.empty() ? "its folders (home, system) cannot be made there" : problem;
    fprintf(stderr, "lumitick-desktop: cannot use %s as the boot volume: %s\n",
            options.boot.c_str(), why.c_str());
    return false;
}

// The session's zone and clock: --tz, else the zone kept from the last session, else the
// host's; the virtual clock for --at (a local time of that zone) and for simulated ticks.
bool SetUpClock(const DesktopOptions& options)
{
    std::string saved, problem;
    if (options.zone != NULL)
        PinTimeZone(options.zone);
    else if (ReadSavedTimeZone(&saved, &problem))
        PinTimeZone(saved.c_str());
    else if (!problem.empty())
        fprintf(stderr, "lumitick-desktop: %s (%s): the host's zone is used\n", problem.c_str(),
                kTimeZoneSettingsPath);

    // Simulated ticks run on a time line that moves only when told, as fast as the host allows.
    if (options.ticks >= 0)
        SetManualTime(true);
    if (options.at != NULL) {
        tm fields;
        ParseLocalTimeText(options.at, &fields);
        const time_t start = mktime(&fields);
        // The clock counts seconds since 1970 in 32 bits.
        if (start < 0 || start > static_cast<time_t>(UINT32_MAX)) {
            fprintf(stderr, "lumitick-desktop: --at wants a time from 1970 to 2106\n");
            return false;
        }
        PinWallClock(static_cast<bigtime_t>(start) * 1000000LL);
    } else if (options.ticks >= 0) {
        // From the runners' grid point before now, so that every simulated step brings a tick.
        PinWallClock(real_time_clock_usecs() / kRunnerGranularity * kRunnerGranularity);
    }
    return true;
}

// The icon of an image's resources as _NET_WM_ICON holds it (both sizes); empty when it has none.
std::vector<uint32> IconOf(const std::string& image)
{
    std::vector<uint32> icon;
    AppResources resources;
    if (ReadAppResources(image.c_str(), &resources) != B_OK || resources.largeIcon.empty())
        return icon;
    const struct {
        const std::vector<uint8>& indices;
        uint32 side;
    } sizes[] = {{resources.largeIcon, 32}, {resources.miniIcon, 16}};
    for (const auto& size : sizes) {
        if (size.indices.size() != size_t(size.side) * size.side)
            continue;
        icon.push_back(size.side);
        icon.push_back(size.side);
        for (const uint8 index : size.indices) {
            const uint8* rgb = resources.palette[index];
            icon.push_back(index == B_TRANSPARENT_ICON_INDEX
                               ? 0
                               : 0xff000000u | uint32(rgb[0]) << 16 | uint32(rgb[1]) << 8 | rgb[2]);
        }
    }
    return icon;
}

// Puts the images into the boot volume before the Deskbar starts, so that the tray's archives
// find them: those installed beside the program, then --install's, then --image's (whose boot
// path goes to `imageBootPath`).
bool InstallImages(DesktopOptions& options, std::string* imageBootPath)
{
    // The windows' icon: that of the image asked for, else of the first one installed or
    // beside the program that has one.
    std::vector<std::string> icons = ImagesBeside();
    icons.insert(icons.begin(), options.installs.begin(), options.installs.end());
    if (options.image != NULL)
        icons.insert(icons.begin(), options.image);
    for (size_t i = 0; i < icons.size() && options.icon.empty(); i++)
        options.icon = IconOf(icons[i]);

    std::vector<std::string> installs = PackagedImages();
    installs.insert(installs.end(), options.installs.begin(), options.installs.end());
    if (options.image != NULL)
        installs.push_back(options.image);
    for (const std::string& image : installs) {
        std::string bootPath;
        const status_t status = InstallImage(image.c_str(), std::string(), &bootPath);
        if (status != B_OK) {
            fprintf(stderr, "lumitick-desktop: cannot install %s: %s\n", image.c_str(),
                    DescribeStatus(status).c_str());
            return false;
        }
        if (options.image != NULL && image == options.image)
            *imageBootPath = bootPath;
    }
    return true;
}

// Presses and releases the primary button on the tray's first item.
void ClickItem(DeskbarHost& host, BWindow* deskbar)
{
    BRect itemArea;
    if (!host.ItemFrame(NULL, &itemArea))
        return;
    const BPoint where = itemArea.LeftTop() - deskbar->Frame().LeftTop() + BPoint(2, 2);
    BMessage down(B_MOUSE_DOWN);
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

// The session's start-up programs, run one after the other to their ends as its user would
// run them (the boot volume named in their environment), while the socket answers them.
void RunStartPrograms(const DesktopOptions& options)
{
    for (const char* program : options.starts) {
        std::error_code error;
        const std::string path = std::filesystem::absolute(program, error).string();
        int exitStatus = -1;
        if (error || RunCommand(path, &exitStatus) != B_OK)
            fprintf(stderr, "lumitick-desktop: cannot start %s\n", program);
        else if (exitStatus != 0)
            fprintf(stderr, "lumitick-desktop: %s ended with status %d\n", program, exitStatus);
    }
}

// `lumitick` beside this program (the command that puts the clock in the tray).
std::string ClockCommand()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (program.parent_path() / "lumitick").string();
}

// Ends the session once the tray is empty and no window is open, as the person's Quit of the
// last item means: nothing is left to show or to come back to. Checked when the last item goes
// and when a window leaves the screen; in a --session run also at the start (the tray came back
// empty), otherwise only once the tray has held an item.
class EmptySessionEnd {
public:
    EmptySessionEnd(DeskbarHost& host, bool session) : fHost(host), fSession(session)
    {
        fHost.OnEmptied([this] { Check(); });
        Screen::Default().OnWindowGone([this] { Check(); });
    }
    ~EmptySessionEnd()
    {
        Screen::Default().OnWindowGone(NULL);
        fHost.OnEmptied(NULL);
    }
    EmptySessionEnd(const EmptySessionEnd&) = delete;
    EmptySessionEnd& operator=(const EmptySessionEnd&) = delete;

    void Check()
    {
        if (fHost.ItemsNow() != 0 || !(fSession || fHost.HadItems()))
            return;
        const BMessenger deskbar(fHost.Window());
        for (const BMessenger& window : Screen::Default().Messengers()) {
            if (window != deskbar)
                return;
        }
        if (fEnded.exchange(true))
            return;
        fprintf(stderr,
                "lumitick-desktop: the tray is empty and no window is open, so the desktop ends; "
                "Lumitick in the applications menu (or lumitick-desktop --start lumitick) "
                "brings the clock back\n");
        fHost.RequestQuit();
    }

private:
    DeskbarHost& fHost;
    const bool fSession;
    std::atomic<bool> fEnded{false};
};

// The screen areas --snapshot-view and --snapshot-screen ask for, as PNG files.
bool WriteSnapshots(const DesktopOptions& options, DeskbarHost& host)
{
    BRect itemArea;
    if (!host.ItemFrame(NULL, &itemArea))
        itemArea = BRect();
    const struct {
        const char* path;
        BRect area;
    } snapshots[] = {{options.viewSnapshot, itemArea},
                     {options.screenSnapshot, Screen::Default().Frame()}};
    bool written = true;
    for (const auto& snapshot : snapshots) {
        if (snapshot.path == NULL)
            continue;
        const status_t status =
            WriteScreenArea(snapshot.area, static_cast<int32>(options.scale), snapshot.path);
        if (status != B_OK) {
            fprintf(stderr, "lumitick-desktop: cannot write %s: %s\n", snapshot.path,
                    DescribeStatus(status).c_str());
            written = false;
        } else {
            printf("lumitick-desktop: wrote %s\n", snapshot.path);
        }
    }
    return written;
}

// Every way the session ends is a shutdown: the windows are asked to quit as their close boxes
// ask (each saves what it keeps), before the host saves the tray. What one that stays open
// holds is lost, and that is said.
void CloseWindows(BWindow* deskbar)
{
    const ShutdownOutcome outcome = CloseSessionWindows(BMessenger(deskbar));
    for (const std::string& title : outcome.stillOpen)
        fprintf(
            stderr,
            "lumitick-desktop: the window \"%s\" refused to quit or did not within %lld s: what it "
            "holds is not saved\n",
            title.c_str(), static_cast<long long>(kShutdownBound / 1000000));
}

// The session itself: the Deskbar with its tray, the --image's item when the tray came back
// empty, the start-up programs, then the run (simulated ticks, or the presenter) and what is
// written when it ends. The exit status.
int RunSession(const DesktopOptions& options, const std::string& imageBootPath)
{
    signal(SIGPIPE, SIG_IGN);

    const bool simulated = options.ticks >= 0;
    const bigtime_t duration =
        options.seconds >= 0 && !simulated ? static_cast<bigtime_t>(options.seconds * 1e6) : -1;
    std::unique_ptr<Presenter> presenter;
    if (!simulated)
        presenter = OpenPresenter(options, duration);

    // A first start with the session: nothing kept yet, so the clock is put in.
    std::vector<const char*> starts = options.starts;
    std::string clock;
    std::string kept;
    if (options.session && HostPathFor(kTrayArchivesPath, &kept) == B_OK &&
        !std::filesystem::exists(kept) && !(clock = ClockCommand()).empty())
        starts.push_back(clock.c_str());

    DeskbarHost host;
    status_t status = host.Start();
    if (status == B_NAME_IN_USE && !options.starts.empty()) {
        // Run again while the desktop runs (the application entry): its programs only, which
        // talk to the running one.
        DesktopOptions programs = options;
        programs.starts = starts;
        RunStartPrograms(programs);
        return 0;
    }
    if (status != B_OK) {
        fprintf(stderr, "lumitick-desktop: cannot start the Deskbar: %s\n",
                status == B_NAME_IN_USE ? "another desktop runs on this boot volume"
                                        : DescribeStatus(status).c_str());
        return 1;
    }
    BWindow* deskbar = host.Window();
    if (!imageBootPath.empty() && host.CountItems() == 0) {
        entry_ref ref;
        status = get_ref_for_path(imageBootPath.c_str(), &ref);
        if (status == B_OK)
            status = TrayRegistry::Default().Add(ref, NULL);
        if (status != B_OK) {
            fprintf(stderr, "lumitick-desktop: cannot show the item of %s: %s\n", options.image,
                    DescribeStatus(status).c_str());
            return 1;
        }
    }
    WaitForWindow(deskbar);
    EmptySessionEnd emptyEnd(host, options.session);
    {
        DesktopOptions programs = options;
        programs.starts = starts;
        RunStartPrograms(programs);
    }
    WaitForWindow(deskbar);
    if (options.session)
        emptyEnd.Check();
    if (!options.session && host.ItemsNow() == 0)
        printf("lumitick-desktop: the tray is empty: `lumitick` puts the clock in it\n");
    if (options.click)
        ClickItem(host, deskbar);

    // Whoever started us may wait for this line: the control socket answers and the start-up
    // programs are done.
    printf("lumitick-desktop: ready\n");
    fflush(stdout);

    const long messagesBefore = host.ItemMessages();
    const long changesBefore = Screen::Default().ChangesNoted();
    const bigtime_t runStart = system_time();
    if (simulated) {
        for (long tick = 0; tick < options.ticks && !gStop && !host.QuitRequested(); tick++) {
            AdvanceTime(kRunnerGranularity);
            RunnerTable::Flush();
            WaitForWindow(deskbar);
        }
    } else {
        Present(*presenter, host);
        WaitForWindow(deskbar);
    }

    if (options.stats) {
        const long messages = host.ItemMessages() - messagesBefore;
        const double seconds = static_cast<double>(system_time() - runStart) / 1e6;
        printf("lumitick-desktop: tray items handled %ld messages in %.2f s (%.1f per second)\n",
               messages, seconds, seconds > 0 ? static_cast<double>(messages) / seconds : 0.0);
        const long changes = Screen::Default().ChangesNoted() - changesBefore;
        printf("lumitick-desktop: screen changes noted %ld in %.2f s (%.1f per second)\n", changes,
               seconds, seconds > 0 ? static_cast<double>(changes) / seconds : 0.0);
    }
    const bool written = WriteSnapshots(options, host);
    CloseWindows(deskbar);
    return written ? 0 : 1;
}

} // namespace

int DesktopMain(int argc, char** argv)
{
    DesktopOptions options;
    switch (ParseDesktopOptions(argc, argv, &options)) {
    case ParseOutcome::kHelp:
        fputs(DesktopHelp().c_str(), stdout);
        return 0;
    case ParseOutcome::kWrong:
        return 2;
    case ParseOutcome::kRun:
        break;
    }
    // Before any thread starts, so that every one inherits the blocked interrupts.
    TakeInterrupts();
    if (!SetUpBootVolume(options))
        return 1;
    if (!SetUpClock(options))
        return 2;
    std::string imageBootPath;
    if (!InstallImages(options, &imageBootPath))
        return 1;
    if (options.installOnly)
        return 0;
    return RunSession(options, imageBootPath);
}

} // namespace platform
