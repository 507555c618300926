#include "present/Presenter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "present/HeadlessPresenter.h"
#include "present/PresenterLoop.h"
#include "present/TerminalPresenter.h"
#include "present/WindowModule.h"
#include "server/Screen.h"

namespace platform {

namespace present {

namespace {

// 0 when no stop is pending, else 1 + the StopReason. Lock-free, so signal handlers may set it.
std::atomic<int> sStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
int sPipe[2] = {-1, -1};
std::once_flag sPipeOnce;

void MakePipe()
{
    if (pipe2(sPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        sPipe[0] = sPipe[1] = -1;
}

void OnInterrupt(int)
{
    RequestStop(StopReason::kInterrupted);
}

} // namespace

bigtime_t RealTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int StopFd()
{
    std::call_once(sPipeOnce, MakePipe);
    return sPipe[0];
}

bool StopPending(StopReason* reason)
{
    const int stop = sStop.load();
    if (stop == 0)
        return false;
    if (reason != nullptr)
        *reason = static_cast<StopReason>(stop - 1);
    return true;
}

void RequestStop(StopReason reason)
{
    int expected = 0;
    // The first reason wins: a Ctrl-C after a close is still a close.
    sStop.compare_exchange_strong(expected, static_cast<int>(reason) + 1);
    const int fd = sPipe[1];
    if (fd >= 0) {
        const char byte = 1;
        const ssize_t written = write(fd, &byte, 1); // a full pipe is already readable
        (void)written;
    }
}

void ClearStop()
{
    sStop.store(0);
    const int fd = StopFd();
    char buffer[64];
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
}

InterruptGuard::InterruptGuard()
{
    StopFd();
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &fOldInt);
    sigaction(SIGTERM, &action, &fOldTerm);
}

InterruptGuard::~InterruptGuard()
{
    sigaction(SIGINT, &fOldInt, nullptr);
    sigaction(SIGTERM, &fOldTerm, nullptr);
}

LookPace::LookPace() : fFd(Screen::Default().ChangeFd()) {}

int LookPace::WaitFd() const
{
    return fDue ? -1 : fFd;
}

bool LookPace::Due(bigtime_t now)
{
    // Without the screen's descriptor there is nothing to wait on: look at the idle pace.
    if (fFd < 0 && now >= fLast + kIdlePeriod)
        fDue = true;
    if (!fDue || now < fLast + kFramePeriod)
        return false;
    fDue = false;
    fLast = now;
    Screen::Default().TakeChangeNote();
    return true;
}

bigtime_t LookPace::NextLook() const
{
    if (fDue)
        return fLast + kFramePeriod;
    return fFd < 0 ? fLast + kIdlePeriod : B_INFINITE_TIMEOUT;
}

} // namespace present

namespace {

// A presenter that could not be made: it says why and does not run.
class UnavailablePresenter : public Presenter {
public:
    explicit UnavailablePresenter(std::string error) : fError(std::move(error)) {}
    status_t InitCheck() const override { return B_ERROR; }
    const char* Error() const override { return fError.c_str(); }
    StopReason Run() override { return StopReason::kClosed; }

private:
    std::string fError;
};

// Where the window module lies: the folder libplatform.so was loaded from ("" when unknown).
std::string ModuleFolder()
{
    void* platform = dlopen(PLATFORM_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
    if (platform == nullptr)
        return "";
    link_map* map = nullptr;
    std::string folder;
    if (dlinfo(platform, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        folder = map->l_name;
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    }
    dlclose(platform);
    return folder;
}

std::unique_ptr<Presenter> CreateWindowPresenter(const PresenterOptions& options)
{
    // Opened once and never closed: SDL leaves threads and handlers behind after SDL_Quit.
    static CreateWindowPresenterFunction create = nullptr;
    static std::string error;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = ModuleFolder();
        if (folder.empty()) {
            error = "no window: cannot find where " PLATFORM_LIBRARY " was loaded from";
            return;
        }
        const std::string path = folder + "/" WINDOW_MODULE;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            error = std::string("no window: cannot load the window presenter: ") + dlerror();
            return;
        }
        create = reinterpret_cast<CreateWindowPresenterFunction>(dlsym(module, kWindowModuleEntry));
        if (create == nullptr)
            error = "no window: " + path + " has no " + kWindowModuleEntry;
    });
    if (create == nullptr)
        return std::make_unique<UnavailablePresenter>(error);
    return std::unique_ptr<Presenter>(create(&options));
}

} // namespace

void StopPresenter()
{
    present::StopFd();
    present::RequestStop(StopReason::kRequested);
}

std::unique_ptr<Presenter> Presenter::Create(const PresenterOptions& options)
{
    switch (options.kind) {
    case PresenterKind::kWindow:
        return CreateWindowPresenter(options);
    case PresenterKind::kTerminal:
        return std::make_unique<TerminalPresenter>(options);
    case PresenterKind::kHeadless:
        break;
    }
    return std::make_unique<HeadlessPresenter>(options);
}

PresenterKind DefaultPresenterKind()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((x != nullptr && x[0] != '\0') || (wayland != nullptr && wayland[0] != '\0'))
        return PresenterKind::kWindow;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
        return PresenterKind::kTerminal;
    return PresenterKind::kHeadless;
}

bool ParsePresenterKind(const char* name, PresenterKind* kind)
{
    if (name == nullptr || kind == nullptr)
        return false;
    const struct {
        const char* name;
        PresenterKind kind;
    } kinds[] = {{"window", PresenterKind::kWindow},
                 {"terminal", PresenterKind::kTerminal},
                 {"headless", PresenterKind::kHeadless}};
    for (const auto& k : kinds) {
        if (strcmp(name, k.name) == 0) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

int RunPresenter(const PresenterOptions& options, StopReason* reason)
{
    std::unique_ptr<Presenter> presenter = Presenter::Create(options);
    if (presenter->InitCheck() != B_OK) {
        fprintf(stderr, "desktop: %s\n", presenter->Error());
        return 1;
    }
    const StopReason why = presenter->Run();
    if (reason != nullptr)
        *reason = why;
    return 0;
}

} // namespace platform
