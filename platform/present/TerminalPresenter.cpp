#include "present/TerminalPresenter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "interface/Accessibility.h"
#include "interface/MenuWindow.h"
#include "present/PresenterLoop.h"
#include "present/ScreenChanges.h"
#include "server/Display.h"
#include "server/Screen.h"

namespace platform {

namespace {

// The tray's window, whose frame is the default area and which is not listed as text.
constexpr const char* kDeskbarTitle = "Deskbar";
// Where the tray sits when no window carries that title (screen coordinates, from the right).
constexpr int32 kFallbackWidth = 120;
constexpr int32 kFallbackHeight = 22;
// A colour picker's cells fit in this many columns.
constexpr int32 kColourColumns = 48;

constexpr const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[2J";
constexpr const char kLeave[] = "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[?1049l";

// The terminal's state before we took it, for the normal exit and for signal handlers (which may
// only use what is async-signal-safe: write, tcsetattr, sigaction, raise).
struct termios sSaved;
volatile sig_atomic_t sTerminal = -1; // the output fd while we own the terminal, else -1
std::atomic<bool> sResized{false};

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction sOldCrash[sizeof kCrashSignals / sizeof kCrashSignals[0]];
struct sigaction sOldWinch;

void RestoreTerminal()
{
    const int fd = sTerminal;
    if (fd < 0)
        return;
    sTerminal = -1;
    ssize_t written = write(fd, kLeave, sizeof kLeave - 1);
    (void)written;
    tcsetattr(fd, TCSANOW, &sSaved);
}

void OnCrash(int signal)
{
    RestoreTerminal();
    for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; i++) {
        if (kCrashSignals[i] == signal)
            sigaction(signal, &sOldCrash[i], nullptr);
    }
    raise(signal);
}

void OnResize(int)
{
    sResized.store(true);
}

uint32 PixelAt(const BBitmap& bitmap, int32 x, int32 y)
{
    const BRect bounds = bitmap.Bounds();
    if (x < 0 || y < 0 || x > bounds.right || y > bounds.bottom)
        return 0;
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return (uint32(p[2]) << 16) | (uint32(p[1]) << 8) | p[0];
}

// The nearest entry of the 256-colour palette: the 6x6x6 cube or the grey ramp.
int32 Palette256(uint32 rgb)
{
    const int32 r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    auto level = [](int32 v) {
        return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40;
    };
    const int32 cr = level(r), cg = level(g), cb = level(b);
    static constexpr int32 kSteps[] = {0, 95, 135, 175, 215, 255};
    const int32 cube = 16 + 36 * cr + 6 * cg + cb;
    const int32 cubeError = (r - kSteps[cr]) * (r - kSteps[cr]) +
                            (g - kSteps[cg]) * (g - kSteps[cg]) +
                            (b - kSteps[cb]) * (b - kSteps[cb]);
    const int32 mean = (r + g + b) / 3;
    const int32 grey = mean < 8 ? 0 : std::min<int32>(23, (mean - 8) / 10);
    const int32 greyValue = 8 + 10 * grey;
    const int32 greyError = (r - greyValue) * (r - greyValue) + (g - greyValue) * (g - greyValue) +
                            (b - greyValue) * (b - greyValue);
    return greyError < cubeError ? 232 + grey : cube;
}

std::string Move(int32 row, int32 column)
{
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// At most `columns` characters of UTF-8 text (continuation bytes do not count).
std::string Fit(const std::string& text, int32 columns)
{
    std::string out;
    int32 count = 0;
    for (char c : text) {
        const bool continuation = (static_cast<unsigned char>(c) & 0xc0) == 0x80;
        if (!continuation && count++ >= columns)
            break;
        if (static_cast<unsigned char>(c) >= 0x20 || continuation)
            out += c;
    }
    return out;
}

int32 Width(const std::string& text)
{
    int32 count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

BPoint Centre(BRect r)
{
    return BPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2));
}

} // namespace

TerminalPresenter::TerminalPresenter(const PresenterOptions& options, int in, int out)
    : fOptions(options), fIn(in), fOut(out)
{
    if (!isatty(in) || !isatty(out)) {
        fStatus = B_ERROR;
        fError = "the terminal presenter needs a terminal for input and output";
        return;
    }
    const char* colourTerm = getenv("COLORTERM");
    fTrueColour = colourTerm != nullptr &&
                  (strcmp(colourTerm, "truecolor") == 0 || strcmp(colourTerm, "24bit") == 0);
    fStatus = B_OK;
}

TerminalPresenter::~TerminalPresenter() = default;

BRect TerminalPresenter::Region() const
{
    const BRect screen = Screen::Default().Frame();
    BRect region = fOptions.region;
    if (!region.IsValid()) {
        region = BRect(screen.right - kFallbackWidth + 1, 0, screen.right, kFallbackHeight - 1);
        for (const BMessenger& messenger : Screen::Default().Messengers()) {
            WithWindow(messenger, [&](BWindow* window) {
                if (strcmp(window->Title(), kDeskbarTitle) == 0)
                    region = window->Frame();
            });
        }
    }
    region = region & screen;
    return BRect(std::floor(region.left), std::floor(region.top), std::floor(region.right),
                 std::floor(region.bottom));
}

std::string TerminalPresenter::Colour(uint32 pixel, bool background) const
{
    const char* kind = background ? "48" : "38";
    if (!fTrueColour)
        return std::string("\x1b[") + kind + ";5;" + std::to_string(Palette256(pixel)) + "m";
    return std::string("\x1b[") + kind + ";2;" + std::to_string((pixel >> 16) & 0xff) + ";" +
           std::to_string((pixel >> 8) & 0xff) + ";" + std::to_string(pixel & 0xff) + "m";
}

void TerminalPresenter::Write(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fOut, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd fd{fOut, POLLOUT, 0};
            poll(&fd, 1, 100);
        } else {
            return;
        }
    }
}

void TerminalPresenter::Draw(const BBitmap& composite, bool all)
{
    winsize size{};
    if (ioctl(fOut, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        size.ws_col = 80, size.ws_row = 24;
    const BRect region = Region();
    const int32 width = region.IntegerWidth() + 1;
    const int32 height = region.IntegerHeight() + 1;
    const int32 pixelRows = (height + 1) / 2;
    const int32 columns = size.ws_col, rows = size.ws_row;
    if (columns != fColumns || rows != fRows || region != fShownRegion)
        all = true;
    fColumns = columns;
    fRows = rows;
    fShownRegion = region;

    std::string out;
    if (all) {
        out += "\x1b[0m\x1b[2J";
        fCells.assign(static_cast<size_t>(width) * pixelRows, ~uint64(0));
        fLines.clear();
    }
    // The pixel rows, a status line, and at least one line of text.
    if (columns < width || rows < pixelRows + 2) {
        if (!fTooSmall || all) {
            char message[160];
            snprintf(message, sizeof message,
                     "The terminal is too small: the tray needs %d x %d characters, this one is "
                     "%d x %d. Make it larger, or press Ctrl-C to quit.",
                     int(width), int(pixelRows + 2), int(columns), int(rows));
            out += "\x1b[0m\x1b[2J\x1b[H";
            // Wrapped by hand: a narrow terminal gets every word.
            std::string line;
            int32 row = 1;
            for (const char* word = strtok(message, " "); word != nullptr;
                 word = strtok(nullptr, " ")) {
                if (!line.empty() && Width(line) + 1 + Width(word) > columns) {
                    out += Move(row++, 1) + Fit(line, columns);
                    line.clear();
                }
                line += (line.empty() ? "" : " ") + std::string(word);
            }
            out += Move(row, 1) + Fit(line, columns);
            Write(out);
        }
        fTooSmall = true;
        fTargets.clear();
        return;
    }
    if (fTooSmall) {
        fTooSmall = false;
        Draw(composite, true);
        return;
    }

    // The pixel cells that changed.
    uint32 lastFg = ~0u, lastBg = ~0u;
    int32 cursorRow = -1, cursorColumn = -1;
    for (int32 cy = 0; cy < pixelRows; cy++) {
        for (int32 cx = 0; cx < width; cx++) {
            const int32 x = static_cast<int32>(region.left) + cx;
            const int32 y = static_cast<int32>(region.top) + cy * 2;
            const uint32 upper = PixelAt(composite, x, y);
            // An odd height's last row has no lower pixel: the terminal's own background.
            const bool hasLower = cy * 2 + 1 < height;
            const uint32 lower = hasLower ? PixelAt(composite, x, y + 1) : 0x1000000u;
            const uint64 cell = (uint64(upper) << 32) | lower;
            uint64& shown = fCells[static_cast<size_t>(cy) * width + cx];
            if (shown == cell)
                continue;
            shown = cell;
            if (cursorRow != cy + 1 || cursorColumn != cx + 1)
                out += Move(cy + 1, cx + 1);
            if (upper != lastFg)
                out += Colour(upper, false);
            if (lower != lastBg)
                out += hasLower ? Colour(lower, true) : std::string("\x1b[49m");
            lastFg = upper;
            lastBg = lower;
            out += "\xe2\x96\x80"; // ▀
            cursorRow = cy + 1;
            cursorColumn = cx + 2;
        }
    }
    out += "\x1b[0m";

    DrawText(composite, pixelRows + 2, columns, rows - pixelRows - 2, &out);

    std::string status = "click: mouse  keys: arrows Tab Enter Esc  Ctrl-C: quit";
    if (!fTrueColour)
        status = "no true colour (COLORTERM is not truecolor): colours approximated  " + status;
    status = "\x1b[2m" + Fit(status, columns - 1) + "\x1b[0m";
    if (fLines.size() < static_cast<size_t>(rows))
        fLines.resize(static_cast<size_t>(rows));
    if (all || fLines[rows - 1] != status) {
        out += Move(rows, 1) + status + "\x1b[K";
        fLines[rows - 1] = status;
    }
    Write(out);
}

void TerminalPresenter::DrawText(const BBitmap& composite, int32 firstRow, int32 columns,
                                 int32 rows, std::string* out)
{
    struct Line {
        std::string text;
        std::vector<Target> targets; // row filled in below
    };
    std::vector<Line> lines;
    size_t focusedLine = ~size_t(0);
    std::string windowOrder;
    const std::vector<AccessibleEntry> tree = AccessibilityTree();
    bool skipping = false;
    for (size_t i = 0; i < tree.size(); i++) {
        const AccessibleEntry& e = tree[i];
        if (e.depth == 0) {
            skipping = e.label == kDeskbarTitle;
            windowOrder += e.role + ":" + e.label + "\n";
        }
        if (skipping || e.role == "close box")
            continue;
        const std::string indent(static_cast<size_t>(std::max<int32>(0, e.depth - 1)) * 2, ' ');
        const int32 room = std::max<int32>(1, columns - Width(indent) - 12);
        const std::string label = Fit(e.label, room);
        std::string style;
        if (!e.enabled)
            style += "\x1b[2m";
        if (e.focused && e.depth > 0)
            style += "\x1b[7m";
        Line line;
        Target target;
        target.point = Centre(e.frame);
        if (e.focused && e.depth > 0)
            focusedLine = lines.size();
        if (e.depth == 0) {
            if (!lines.empty())
                lines.push_back(Line{});
            // A menu has no title to show: its name is only the program's handle on it.
            if (e.role == "menu")
                continue;
            line.text = "\x1b[1m" + label + "\x1b[0m";
            if (e.role == "alert" && !e.value.empty())
                line.text += ": " + Fit(e.value, room);
            // Its close box, when it has one, is a click on "[close]".
            if (i + 1 < tree.size() && tree[i + 1].role == "close box") {
                const int32 at = Width(label) + 3;
                line.text += "  [close]";
                line.targets.push_back(Target{0, at, at + 6, Centre(tree[i + 1].frame)});
            }
            lines.push_back(line);
            continue;
        }
        std::string body;
        if (e.role == "check box")
            body = (e.checked ? "[x] " : "[ ] ") + label;
        else if (e.role == "radio button")
            body = (e.checked ? "(\xe2\x80\xa2) " : "( ) ") + label;
        else if (e.role == "menu item")
            body = (e.checked ? "\xe2\x9c\x93 " : "  ") + label;
        else if (e.role == "separator")
            body = std::string("\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80");
        else if (e.role == "button")
            body = "[ " + label + " ]";
        else if (e.role == "text field") {
            // The cursor is a reverse cell after the text of the focused field.
            body = label + "[" + Fit(e.value, room) +
                   (e.focused ? "\x1b[27m\x1b[7m \x1b[27m" : "") + "]";
            style = e.enabled ? "" : "\x1b[2m";
        } else if (e.role == "group")
            body = "\x1b[4m" + label + "\x1b[24m";
        else
            body = label;
        target.first = 1;
        target.last = columns;
        if (e.role != "separator" && e.role != "text")
            line.targets.push_back(target);
        line.text = indent + style + body + "\x1b[0m";
        if (e.role == "colour picker") {
            line.text += " " + e.value;
            lines.push_back(line);
            // The control's pixels, shrunk to fit, in half-block cells: each one a click there.
            const BRect f = e.frame;
            const int32 w = f.IntegerWidth() + 1;
            const int32 h = f.IntegerHeight() + 1;
            const int32 stride = std::max<int32>(1, (w + kColourColumns - 1) / kColourColumns);
            const int32 cellsWide =
                std::min<int32>((w + stride - 1) / stride, columns - Width(indent) - 2);
            const int32 cellRows = std::max<int32>(1, (h + 2 * stride - 1) / (2 * stride));
            for (int32 r = 0; r < cellRows; r++) {
                Line cells;
                cells.text = indent + "  ";
                for (int32 c = 0; c < cellsWide; c++) {
                    const int32 x = static_cast<int32>(f.left) + c * stride;
                    const int32 yUp = static_cast<int32>(f.top) + r * 2 * stride;
                    const int32 yLow = std::min<int32>(yUp + stride, static_cast<int32>(f.bottom));
                    cells.text += Colour(PixelAt(composite, x, yUp), false) +
                                  Colour(PixelAt(composite, x, yLow), true) + "\xe2\x96\x80";
                    const int32 column = Width(indent) + 3 + c;
                    cells.targets.push_back(Target{0, column, column, BPoint(x, yUp)});
                }
                cells.text += "\x1b[0m";
                lines.push_back(cells);
            }
            continue;
        }
        lines.push_back(line);
    }

    // More lines than rows: a window of them, with a marker line at an end that has more. It
    // follows the focus when that moves and the wheel otherwise.
    const size_t room = static_cast<size_t>(std::max<int32>(0, rows));
    // A window that comes to the front (or opens) comes first: show it from its top.
    if (windowOrder != fWindowOrder)
        fScroll = 0;
    fWindowOrder = windowOrder;
    size_t first = 0;
    size_t shown = std::min(lines.size(), room);
    bool above = false, below = false;
    if (lines.size() > room && room >= 3) {
        const size_t body = room - 2; // both markers' rows kept, so the window does not jump
        fScroll = std::min(fScroll, lines.size() - body);
        if (focusedLine != fFocusedLine && focusedLine < lines.size()) {
            if (focusedLine < fScroll)
                fScroll = focusedLine;
            else if (focusedLine >= fScroll + body)
                fScroll = focusedLine - body + 1;
        }
        first = fScroll;
        shown = body;
        above = first > 0;
        below = first + body < lines.size();
    }
    fFocusedLine = focusedLine;
    const size_t skip = room > shown ? 1 : 0; // the row of the upper marker, when there is one
    std::vector<Target> targets;
    if (fLines.size() < static_cast<size_t>(firstRow + rows))
        fLines.resize(static_cast<size_t>(firstRow + rows));
    for (size_t i = 0; i < room; i++) {
        const int32 row = firstRow + static_cast<int32>(i);
        std::string text;
        if (room > shown && i == 0)
            text = above ? "\x1b[2m  \xe2\x86\x91 more (wheel, arrows)\x1b[0m" : "";
        else if (room > shown && i == room - 1)
            text = below ? "\x1b[2m  \xe2\x86\x93 more (wheel, arrows)\x1b[0m" : "";
        else if (i - skip < shown) {
            const Line& line = lines[first + i - skip];
            text = line.text;
            for (Target t : line.targets) {
                t.row = row;
                targets.push_back(t);
            }
        }
        std::string& was = fLines[static_cast<size_t>(row - 1)];
        if (was == text)
            continue;
        *out += Move(row, 1) + text + "\x1b[0m\x1b[K";
        was = text;
    }
    fTargets = std::move(targets);
}

void TerminalPresenter::Key(const char* bytes, uint32 modifiers)
{
    Display::Default().InjectKey(bytes, 0, modifiers);
}

void TerminalPresenter::Mouse(int32 code, int32 column, int32 row, bool press)
{
    if (code & 64) {
        // The wheel scrolls the text when it does not fit (the next draw clamps it).
        if (press && (code & 1) == 0)
            fScroll = fScroll >= 3 ? fScroll - 3 : 0;
        else if (press)
            fScroll += 3;
        fScrolled = press;
        return;
    }
    const bool motion = (code & 32) != 0;
    uint32 modifiers = 0;
    if (code & 4)
        modifiers |= B_SHIFT_KEY;
    if (code & 8)
        modifiers |= B_COMMAND_KEY;
    if (code & 16)
        modifiers |= B_CONTROL_KEY;
    static constexpr uint32 kButtons[] = {B_PRIMARY_MOUSE_BUTTON, B_TERTIARY_MOUSE_BUTTON,
                                          B_SECONDARY_MOUSE_BUTTON, 0};
    const uint32 button = kButtons[code & 3];

    // Where on the screen the cell is: a pixel cell's upper pixel, or a text line's entry.
    const BRect region = fShownRegion;
    const int32 width = region.IntegerWidth() + 1;
    const int32 pixelRows = (region.IntegerHeight() + 2) / 2;
    bool onText = false;
    bool found = false;
    BPoint point;
    if (!fTooSmall && row >= 1 && row <= pixelRows && column >= 1 && column <= width) {
        point = BPoint(region.left + column - 1, region.top + (row - 1) * 2);
        found = true;
    } else {
        for (const Target& t : fTargets) {
            if (t.row == row && column >= t.first && column <= t.last) {
                point = t.point;
                onText = found = true;
                break;
            }
        }
    }

    Display& display = Display::Default();
    if (motion) {
        if (fButtons != 0 && found && !fPressOnText)
            display.InjectMouse(point, fButtons, 1, modifiers);
        return;
    }
    if (press) {
        if (!found || button == 0)
            return;
        fButtons |= button;
        fPressPoint = point;
        fPressOnText = onText;
        display.InjectMouse(point, fButtons, 1, modifiers);
        return;
    }
    if (fButtons == 0)
        return;
    // A release on text lands where its press did; on pixels, where the pointer is.
    const BPoint at = fPressOnText || !found ? fPressPoint : point;
    fButtons &= button != 0 ? ~button : 0;
    display.InjectMouse(at, fButtons, 1, modifiers);
}

void TerminalPresenter::Input(const char* bytes, size_t length)
{
    fPending.append(bytes, length);
    const std::string& in = fPending;
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0x1b) {
            if (i + 1 >= in.size()) {
                // A lone Escape: nothing more came with it.
                Key("\x1b");
                i++;
                continue;
            }
            const char kind = in[i + 1];
            if (kind != '[' && kind != 'O') {
                Key("\x1b");
                i++;
                continue;
            }
            // A CSI or SS3 sequence: parameters, then one final byte from '@' to '~'.
            size_t end = i + 2;
            while (end < in.size() &&
                   !(in[end] >= '@' && in[end] <= '~' && !(end == i + 2 && in[end] == '<')))
                end++;
            if (end >= in.size())
                break; // incomplete: wait for the rest
            const std::string params = in.substr(i + 2, end - i - 2);
            const char final = in[end];
            i = end + 1;
            if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
                int code = 0, column = 0, row = 0;
                if (sscanf(params.c_str() + 1, "%d;%d;%d", &code, &column, &row) == 3)
                    Mouse(code, column, row, final == 'M');
                continue;
            }
            const char key[2] = {final == 'A'                      ? char(B_UP_ARROW)
                                 : final == 'B'                    ? char(B_DOWN_ARROW)
                                 : final == 'C'                    ? char(B_RIGHT_ARROW)
                                 : final == 'D'                    ? char(B_LEFT_ARROW)
                                 : final == 'H'                    ? char(B_HOME)
                                 : final == 'F'                    ? char(B_END)
                                 : final == 'Z'                    ? char(B_TAB)
                                 : (final == '~' && params == "3") ? char(B_DELETE)
                                                                   : '\0',
                                 '\0'};
            if (key[0] != '\0')
                Key(key, final == 'Z' ? uint32(B_SHIFT_KEY) : 0u);
            continue;
        }
        if (c == '\r' || c == '\n') {
            Key("\n");
            i++;
        } else if (c == '\t') {
            Key("\t");
            i++;
        } else if (c == 0x7f || c == 0x08) {
            Key("\x08");
            i++;
        } else if (c < 0x20) {
            i++; // other control keys mean nothing here
        } else {
            // One UTF-8 character: its lead byte says how long.
            const size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
            if (i + n > in.size())
                break;
            Key(in.substr(i, n).c_str());
            i += n;
        }
    }
    fPending.erase(0, i);
    // A sequence that never ends is not kept for ever.
    if (fPending.size() > 64)
        fPending.clear();
}

StopReason TerminalPresenter::Run()
{
    if (fStatus != B_OK)
        return StopReason::kClosed;
    present::InterruptGuard guard;

    // Take the terminal: no echo, no line editing; Ctrl-C still raises SIGINT.
    if (tcgetattr(fOut, &sSaved) != 0)
        return StopReason::kClosed;
    struct termios raw = sSaved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INPCK | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fOut, TCSANOW, &raw);
    sTerminal = fOut;
    struct sigaction crash = {};
    crash.sa_handler = OnCrash;
    sigemptyset(&crash.sa_mask);
    for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; i++)
        sigaction(kCrashSignals[i], &crash, &sOldCrash[i]);
    struct sigaction winch = {};
    winch.sa_handler = OnResize;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &sOldWinch);
    Write(kEnter);

    const bigtime_t end = fOptions.duration >= 0 ? present::RealTime() + fOptions.duration : -1;
    Screen& screen = Screen::Default();
    ScreenChanges changes(screen);
    BBitmap composite(screen.Frame(), B_RGB32);
    present::LookPace pace;
    StopReason reason = StopReason::kRequested;
    while (!present::StopPending(&reason)) {
        const bigtime_t now = present::RealTime();
        if (end >= 0 && now >= end) {
            reason = StopReason::kTimeUp;
            break;
        }
        if (sResized.load() || fScrolled)
            pace.Note();
        if (pace.Due(now)) {
            const bool resized = sResized.exchange(false);
            const bool scrolled = std::exchange(fScrolled, false);
            const PixelRect changed = changes.Take();
            if (!changed.IsEmpty() || resized || scrolled) {
                // Menus are shown as text, so their pixels stay out of the tray's cells.
                screen.Composite(composite, [](BWindow* window) {
                    return dynamic_cast<MenuWindow*>(window) == nullptr;
                });
                Draw(composite, resized);
            }
        }
        bigtime_t next = pace.NextLook();
        if (end >= 0)
            next = std::min(next, end);
        int timeout = -1; // milliseconds
        if (next != B_INFINITE_TIMEOUT) {
            const bigtime_t wait = std::max<bigtime_t>(0, next - present::RealTime());
            timeout = static_cast<int>(std::min<bigtime_t>((wait + 999) / 1000, 1000000));
        }
        // Input, a stop, a change on the screen (or, by EINTR, a resize) ends the wait.
        pollfd fds[3] = {
            {fIn, POLLIN, 0}, {present::StopFd(), POLLIN, 0}, {pace.WaitFd(), POLLIN, 0}};
        const int ready = poll(fds, 3, timeout);
        if (ready > 0 && (fds[2].revents & POLLIN))
            pace.Note();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[256];
            const ssize_t n = read(fIn, buffer, sizeof buffer);
            if (n <= 0) {
                // The terminal went away: nothing to show on any more.
                present::RequestStop(StopReason::kClosed);
                continue;
            }
            // What the input changes on the screen is noted when the windows draw it.
            Input(buffer, static_cast<size_t>(n));
        }
    }
    present::ClearStop();

    sigaction(SIGWINCH, &sOldWinch, nullptr);
    RestoreTerminal();
    for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; i++)
        sigaction(kCrashSignals[i], &sOldCrash[i], nullptr);
    return reason;
}

} // namespace platform
