// The presenters' factory: which kind runs, and what the desktop does when it cannot.
#include "present/Presenter.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "present/HeadlessPresenter.h"
#include "present/PresenterModule.h"
#include "present/TerminalPresenter.h"

namespace platform {

namespace {

constexpr present::PresenterModule kWindowModule = {WINDOW_MODULE, "window presenter", "no window"};
constexpr present::PresenterModule kNativeModule = {NATIVE_MODULE, "native presenter",
                                                    "no native windows"};
constexpr present::PresenterModule kWaylandModule = {WAYLAND_MODULE, "Wayland presenter",
                                                     "no Wayland surfaces"};

// A variable set to the empty string counts as unset, so an empty DISPLAY does not select the X
// display.
bool IsSet(const char* variable)
{
    const char* value = getenv(variable);
    return value != NULL && value[0] != '\0';
}

// Both ends must be a terminal: with input or output redirected, the terminal is not chosen
// automatically. A caller that names kTerminal is not held to this.
bool IsTerminal()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<Presenter> Headless(const PresenterOptions& options)
{
    // A copy, because the caller's options may still name the kind that failed; the other
    // settings, such as the duration, carry over. The result needs no check, since the headless
    // InitCheck() is always B_OK.
    PresenterOptions headless = options;
    headless.kind = PresenterKind::kHeadless;
    return std::make_unique<HeadlessPresenter>(headless);
}

// kAuto: the Wayland compositor where one is named and offers the layer shell, else the X
// display (Xwayland too), else the terminal; a line for each named one that could not be used,
// and one when nothing can show the screen.
std::unique_ptr<Presenter> OpenAuto(const PresenterOptions& options)
{
    PresenterOptions chosen = options;
    std::vector<PresenterKind> kinds;
    if (IsSet("WAYLAND_DISPLAY"))
        kinds.push_back(PresenterKind::kWayland);
    if (IsSet("DISPLAY"))
        kinds.push_back(PresenterKind::kNative);
    if (IsTerminal())
        kinds.push_back(PresenterKind::kTerminal);
    for (size_t i = 0; i < kinds.size(); i++) {
        chosen.kind = kinds[i];
        // A presenter that cannot run still comes back as an object: InitCheck() tells, and
        // Error() gives the text to print. A failed one is destroyed at the end of its turn,
        // before the next candidate is created.
        std::unique_ptr<Presenter> presenter = Presenter::Create(chosen);
        if (presenter->InitCheck() == B_OK)
            return presenter;
        if (chosen.kind != PresenterKind::kTerminal) {
            // Names the candidate that follows. With all three listed, a failed Wayland presenter
            // ends in "; trying the X display" and a failed X one in "; trying the terminal"; the
            // last in the list gets no ending. Wayland can only be first, so it needs no text
            // here.
            const char* next = i + 1 == kinds.size()                    ? ""
                               : kinds[i + 1] == PresenterKind::kNative ? "; trying the X display"
                                                                        : "; trying the terminal";
            fprintf(stderr, "lumitick-desktop: %s%s\n", presenter->Error(), next);
        }
    }
    fprintf(stderr,
            "lumitick-desktop: no X display answers and standard output is not a terminal: the "
            "screen is shown nowhere (lumictl still drives it)\n");
    return Headless(options);
}

} // namespace

std::unique_ptr<Presenter> Presenter::Create(const PresenterOptions& options)
{
    switch (options.kind) {
    case PresenterKind::kNative:
        return present::LoadPresenter(kNativeModule, options);
    case PresenterKind::kWayland:
        return present::LoadPresenter(kWaylandModule, options);
    case PresenterKind::kWindow:
        return present::LoadPresenter(kWindowModule, options);
    case PresenterKind::kTerminal:
        return std::make_unique<TerminalPresenter>(options);
    // Settles on one kind from the environment and does not try another if that fails, unlike
    // OpenAuto(). The recursion is one level deep, because DefaultPresenterKind() never returns
    // kAuto.
    case PresenterKind::kAuto: {
        PresenterOptions chosen = options;
        chosen.kind = DefaultPresenterKind();
        return Create(chosen);
    }
    case PresenterKind::kHeadless:
        break;
    }
    return Headless(options);
}

// Keeps the same order of preference as the list in OpenAuto(), so a change to one belongs in the
// other. It opens nothing: a display that is named but does not answer is still returned.
PresenterKind DefaultPresenterKind()
{
    if (IsSet("WAYLAND_DISPLAY"))
        return PresenterKind::kWayland;
    if (IsSet("DISPLAY"))
        return PresenterKind::kNative;
    return IsTerminal() ? PresenterKind::kTerminal : PresenterKind::kHeadless;
}

bool ParsePresenterKind(const char* name, PresenterKind* kind)
{
    if (name == NULL || kind == NULL)
        return false;
    const struct {
        const char* name;
        PresenterKind kind;
    } kinds[] = {{"native", PresenterKind::kNative},     {"wayland", PresenterKind::kWayland},
                 {"window", PresenterKind::kWindow},     {"terminal", PresenterKind::kTerminal},
                 {"headless", PresenterKind::kHeadless}, {"auto", PresenterKind::kAuto}};
    // The match is exact and case-sensitive; for an unknown name *kind keeps its value.
    for (const auto& k : kinds) {
        if (strcmp(name, k.name) == 0) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

bool ParseTrayPlace(const char* text, TrayPlace* place)
{
    if (text == NULL || place == NULL)
        return false;
    const struct {
        const char* name;
        TrayPlace::Kind kind;
    } corners[] = {{"top-left", TrayPlace::kTopLeft},
                   {"top-right", TrayPlace::kTopRight},
                   {"bottom-left", TrayPlace::kBottomLeft},
                   {"bottom-right", TrayPlace::kBottomRight},
                   {"panel", TrayPlace::kPanel}};
    for (const auto& c : corners) {
        if (strcmp(text, c.name) == 0) {
            *place = TrayPlace{c.kind, 0, 0};
            return true;
        }
    }
    int x = 0, y = 0, used = 0;
    // %n stores how many characters were read and does not count towards the 2. "10,20" sets used
    // to 5, the end of the text, and passes; "10,20px" stops at the "p" and is refused, as is
    // "-1,5". The count is tested first because used is only set once both numbers were read.
    if (sscanf(text, "%d,%d%n", &x, &y, &used) != 2 || text[used] != '\0' || x < 0 || y < 0)
        return false;
    *place = TrayPlace{TrayPlace::kPoint, x, y};
    return true;
}

std::unique_ptr<Presenter> OpenPresenter(const PresenterOptions& options)
{
    if (options.kind == PresenterKind::kAuto)
        return OpenAuto(options);
    std::unique_ptr<Presenter> presenter = Presenter::Create(options);
    if (presenter->InitCheck() == B_OK)
        return presenter;
    // A kind asked for by name is replaced by the headless one after its error is printed, so the
    // caller gets a presenter that can run either way.
    fprintf(stderr, "lumitick-desktop: %s\n", presenter->Error());
    return Headless(options);
}

int RunPresenter(const PresenterOptions& options, StopReason* reason)
{
    std::unique_ptr<Presenter> presenter =
        options.kind == PresenterKind::kAuto ? OpenAuto(options) : Presenter::Create(options);
    // Only a kind asked for by name can fail here, since OpenAuto() returns a presenter that
    // passed this check or the headless one. Unlike OpenPresenter(), there is no fallback: the
    // result is 1 and *reason stays as it was.
    if (presenter->InitCheck() != B_OK) {
        fprintf(stderr, "lumitick-desktop: %s\n", presenter->Error());
        return 1;
    }
    const StopReason why = presenter->Run();
    if (reason != NULL)
        *reason = why;
    return 0;
}

} // namespace platform
