#include "present/TerminalPresenter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include "interface/Accessibility.h"
#include "interface/BitmapAccess.h"
#include "interface/WindowState.h"
#include "present/ScreenChanges.h"
#include "present/StopRequest.h"
#include "present/TerminalCodes.h"
#include "present/TerminalState.h"
#include "server/Display.h"
#include "server/Screen.h"
#include "support/HotPath.h"

namespace platform {

using present::Centre;
using present::Fit;
using present::Move;
using present::PixelAt;
using present::Width;

namespace {

// The tray's window, whose frame is the default area and which is not listed as text.
// Where the tray sits when no window carries that title (screen coordinates, from the right).
constexpr int32 kFallbackWidth = 120;
constexpr int32 kFallbackHeight = 22;

constexpr const char kHints[] = "click: mouse  keys: arrows Tab Enter Esc  Ctrl-C: quit";
constexpr const char kNoTrueColour[] =
    "no true colour (COLORTERM is not truecolor): colours approximated";

std::atomic<bool> sResized{false};

void OnResize(int)
{
    sResized.store(true);
}

} // namespace

TerminalPresenter::TerminalPresenter(const PresenterOptions& options, int in, int out)
    : fOptions(options), fIn(in), fOut(out), fChanges(Screen::Default()),
      fComposite(Screen::Default().Frame(), B_RGB32)
{
    if (!isatty(in) || !isatty(out)) {
        fStatus = B_ERROR;
        fError = "the terminal presenter needs a terminal for input and output";
        return;
    }
    const char* colourTerm = getenv("COLORTERM");
    fTrueColour = colourTerm != NULL &&
                  (strcmp(colourTerm, "truecolor") == 0 || strcmp(colourTerm, "24bit") == 0);
    fStatus = B_OK;
}

TerminalPresenter::~TerminalPresenter() = default;

PLATFORM_HOT BRect TerminalPresenter::Region() const
{
    const BRect screen = Screen::Default().Frame();
    BRect region = fOptions.region;
    if (!region.IsValid()) {
        region = BRect(screen.right - kFallbackWidth + 1, 0, screen.right, kFallbackHeight - 1);
        for (const BMessenger& messenger : Screen::Default().Messengers()) {
            WithWindow(messenger, [&](BWindow* window) {
                if (WindowAccess::State(window).role == WindowRole::kTray)
                    region = window->Frame();
            });
        }
    }
    region = region & screen;
    return BRect(std::floor(region.left), std::floor(region.top), std::floor(region.right),
                 std::floor(region.bottom));
}

PLATFORM_HOT void TerminalPresenter::Write(const std::string& text)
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

PLATFORM_HOT std::vector<std::string> TerminalPresenter::StatusLines() const
{
    // The notice goes on a line of its own when both do not fit on one.
    if (fTrueColour)
        return {kHints};
    const std::string both = std::string(kNoTrueColour) + "  " + kHints;
    if (Width(both) <= fColumns - 1)
        return {both};
    return {kNoTrueColour, kHints};
}

PLATFORM_HOT void TerminalPresenter::Draw(bool all, const PixelRect& changed)
{
    // The size is asked for again only when the terminal said it changed (SIGWINCH), and at the
    // first look: not with every frame.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(fColumns);
    size.ws_row = static_cast<unsigned short>(fRows);
    if (all || fColumns <= 0) {
        if (ioctl(fOut, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
            size.ws_col = 80, size.ws_row = 24;
    }
    const BRect region = Region();
    const int32 width = region.IntegerWidth() + 1;
    const int32 height = region.IntegerHeight() + 1;
    const int32 pixelRows = (height + 1) / 2;
    if (size.ws_col != fColumns || size.ws_row != fRows || region != fShownRegion)
        all = true;
    fColumns = size.ws_col;
    fRows = size.ws_row;
    fShownRegion = region;
    const int32 statusRows = static_cast<int32>(StatusLines().size());

    // The pixel rows, a blank line, at least one line of text, and the status.
    if (fColumns < width || fRows < pixelRows + 1 + statusRows) {
        DrawTooSmall(width, pixelRows + 1 + statusRows, all);
        return;
    }
    if (fTooSmall) {
        fTooSmall = false;
        all = true;
    }
    std::string out;
    if (all) {
        out += "\x1b[0m\x1b[2J";
        fCells.assign(static_cast<size_t>(width) * pixelRows, ~uint64(0));
        fLines.clear();
    }
    // Only cells in the changed area can show anything new.
    DrawCells(all ? PixelRect{0, 0, INT32_MAX, INT32_MAX} : changed, &out);
    const int32 firstText = pixelRows + 2;
    DrawText(firstText, fRows - statusRows - firstText + 1, &out);
    DrawStatus(all, &out);
    Write(out);
}

void TerminalPresenter::DrawTooSmall(int32 width, int32 height, bool all)
{
    fTargets.clear();
    if (fTooSmall && !all)
        return;
    fTooSmall = true;
    char message[160];
    snprintf(message, sizeof message,
             "The terminal is too small: the tray needs %d x %d characters, this one is %d x %d. "
             "Make it larger, or press Ctrl-C to quit.",
             int(width), int(height), int(fColumns), int(fRows));
    std::string out = "\x1b[0m\x1b[2J\x1b[H";
    // Wrapped by hand: a narrow terminal gets every word.
    std::string line;
    int32 row = 1;
    for (const char* word = strtok(message, " "); word != NULL; word = strtok(NULL, " ")) {
        if (!line.empty() && Width(line) + 1 + Width(word) > fColumns) {
            out += Move(row++, 1) + Fit(line, fColumns);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    out += Move(row, 1) + Fit(line, fColumns);
    Write(out);
}

PLATFORM_HOT void TerminalPresenter::DrawCells(const PixelRect& changed, std::string* out)
{
    const BRect region = fShownRegion;
    const int32 left = static_cast<int32>(region.left), top = static_cast<int32>(region.top);
    const int32 width = region.IntegerWidth() + 1;
    const int32 height = region.IntegerHeight() + 1;
    const int32 pixelRows = (height + 1) / 2;
    // The cells the changed area touches, in cell coordinates.
    const PixelRect area = PixelRect{changed.left - left, (changed.top - top) / 2,
                                     changed.right - left, (changed.bottom - top) / 2}
                               .Intersect(PixelRect{0, 0, width - 1, pixelRows - 1});
    uint32 lastFg = ~0u, lastBg = ~0u;
    int32 cursorRow = -1, cursorColumn = -1;
    for (int32 cy = area.top; cy <= area.bottom; cy++) {
        for (int32 cx = area.left; cx <= area.right; cx++) {
            const uint32 upper = PixelAt(fComposite, left + cx, top + cy * 2);
            // An odd height's last row has no lower pixel: the terminal's own background.
            const bool hasLower = cy * 2 + 1 < height;
            const uint32 lower =
                hasLower ? PixelAt(fComposite, left + cx, top + cy * 2 + 1) : 0x1000000u;
            const uint64 cell = (uint64(upper) << 32) | lower;
            uint64& shown = fCells[static_cast<size_t>(cy) * width + cx];
            if (shown == cell)
                continue;
            shown = cell;
            if (cursorRow != cy + 1 || cursorColumn != cx + 1)
                *out += Move(cy + 1, cx + 1);
            if (upper != lastFg)
                *out += present::Colour(upper, false, fTrueColour);
            if (lower != lastBg)
                *out += hasLower ? present::Colour(lower, true, fTrueColour) : "\x1b[49m";
            lastFg = upper;
            lastBg = lower;
            *out += "\xe2\x96\x80"; // ▀
            cursorRow = cy + 1;
            cursorColumn = cx + 2;
        }
    }
    *out += "\x1b[0m";
}

PLATFORM_HOT void TerminalPresenter::DrawStatus(bool all, std::string* out)
{
    const std::vector<std::string> status = StatusLines();
    if (fLines.size() < static_cast<size_t>(fRows))
        fLines.resize(static_cast<size_t>(fRows));
    for (size_t i = 0; i < status.size(); i++) {
        const int32 row = fRows - static_cast<int32>(status.size() - 1 - i);
        const std::string line = "\x1b[2m" + Fit(status[i], fColumns - 1) + "\x1b[0m";
        std::string& shown = fLines[static_cast<size_t>(row - 1)];
        if (all || shown != line) {
            *out += Move(row, 1) + line + "\x1b[K";
            shown = line;
        }
    }
}

PLATFORM_HOT TerminalPresenter::TextWindow TerminalPresenter::Scroll(const present::TextPage& page,
                                                                     size_t room)
{
    // More lines than rows: a window of them, with a marker line at an end that has more. It
    // follows the focus when that moves and the wheel otherwise.
    const size_t count = page.lines.size();
    // A window that comes to the front (or opens) comes first: show it from its top.
    if (page.windowOrder != fWindowOrder)
        fScroll = 0;
    fWindowOrder = page.windowOrder;
    TextWindow window{0, std::min(count, room), false, false};
    if (count > room && room >= 3) {
        const size_t body = room - 2; // both markers' rows kept, so the window does not jump
        fScroll = std::min(fScroll, count - body);
        if (page.focused != fFocusedLine && page.focused < count) {
            if (page.focused < fScroll)
                fScroll = page.focused;
            else if (page.focused >= fScroll + body)
                fScroll = page.focused - body + 1;
        }
        window = TextWindow{fScroll, body, fScroll > 0, fScroll + body < count};
    }
    fFocusedLine = page.focused;
    return window;
}

PLATFORM_HOT void TerminalPresenter::DrawText(int32 firstRow, int32 rows, std::string* out)
{
    const present::TextStyle style{fColumns, fTrueColour, true};
    const present::TextPage page = present::DescribeWindows(AccessibilityTree(), fComposite, style);
    const std::vector<present::TextLine>& lines = page.lines;

    const size_t room = static_cast<size_t>(std::max<int32>(0, rows));
    const TextWindow window = Scroll(page, room);
    const size_t first = window.first, shown = window.shown;
    const bool above = window.above, below = window.below;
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
            const present::TextLine& line = lines[first + i - skip];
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

bool TerminalPresenter::CellPoint(int32 column, int32 row, BPoint* point, bool* onText,
                                  bool* onList) const
{
    // A pixel cell's upper pixel, or the entry of a text line.
    const BRect region = fShownRegion;
    const int32 width = region.IntegerWidth() + 1;
    const int32 pixelRows = (region.IntegerHeight() + 2) / 2;
    if (!fTooSmall && row >= 1 && row <= pixelRows && column >= 1 && column <= width) {
        *point = BPoint(region.left + column - 1, region.top + (row - 1) * 2);
        return true;
    }
    for (const Target& t : fTargets) {
        if (t.row == row && column >= t.first && column <= t.last) {
            *point = t.point;
            *onText = true;
            if (onList != NULL)
                *onList = t.list;
            return true;
        }
    }
    return false;
}

void TerminalPresenter::Mouse(int32 code, int32 column, int32 row, bool press)
{
    if (code & 64) {
        // The wheel over a list's line scrolls that list; elsewhere it scrolls the text when
        // that does not fit (the next draw clamps it).
        BPoint point;
        bool onText = false, onList = false;
        if (CellPoint(column, row, &point, &onText, &onList) && onList) {
            if (press)
                Display::Default().InjectWheel(point, 0, (code & 1) == 0 ? -1 : 1);
            return;
        }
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

    bool onText = false;
    BPoint point;
    const bool found = CellPoint(column, row, &point, &onText);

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

size_t TerminalPresenter::Sequence(const std::string& in, size_t i)
{
    if (i + 1 >= in.size() || (in[i + 1] != '[' && in[i + 1] != 'O')) {
        // A lone Escape: nothing more came with it, or no sequence follows.
        Key("\x1b");
        return i + 1;
    }
    // A CSI or SS3 sequence: parameters, then one final byte from '@' to '~'.
    size_t end = i + 2;
    while (end < in.size() &&
           !(in[end] >= '@' && in[end] <= '~' && !(end == i + 2 && in[end] == '<')))
        end++;
    if (end >= in.size())
        return i; // incomplete: wait for the rest
    const std::string params = in.substr(i + 2, end - i - 2);
    const char final = in[end];
    if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
        int code = 0, column = 0, row = 0;
        if (sscanf(params.c_str() + 1, "%d;%d;%d", &code, &column, &row) == 3)
            Mouse(code, column, row, final == 'M');
        return end + 1;
    }
    // "ESC [ n ~" names the key by number (1 and 7 Home, 4 and 8 End, as xterm, tmux, screen
    // and the Linux console send them; 3 Delete); "ESC [ 1 ; m X" carries modifiers as m - 1
    // (1 Shift, 2 Alt, 4 Control).
    int number = 0, modifierCode = 1;
    sscanf(params.c_str(), "%d;%d", &number, &modifierCode);
    char tilde = '\0';
    if (final == '~') {
        tilde = number == 1 || number == 7   ? char(B_HOME)
                : number == 4 || number == 8 ? char(B_END)
                : number == 3                ? char(B_DELETE)
                                             : '\0';
    }
    const char key[2] = {final == 'A'   ? char(B_UP_ARROW)
                         : final == 'B' ? char(B_DOWN_ARROW)
                         : final == 'C' ? char(B_RIGHT_ARROW)
                         : final == 'D' ? char(B_LEFT_ARROW)
                         : final == 'H' ? char(B_HOME)
                         : final == 'F' ? char(B_END)
                         : final == 'Z' ? char(B_TAB)
                                        : tilde,
                         '\0'};
    uint32 modifiers = final == 'Z' ? uint32(B_SHIFT_KEY) : 0u;
    const int held = std::max(modifierCode - 1, 0);
    if (held & 1)
        modifiers |= B_SHIFT_KEY;
    if (held & 2)
        modifiers |= B_COMMAND_KEY;
    if (held & 4)
        modifiers |= B_CONTROL_KEY;
    if (key[0] != '\0')
        Key(key, modifiers);
    return end + 1;
}

void TerminalPresenter::Parse(const char* bytes, size_t length)
{
    fPending.append(bytes, length);
    const std::string& in = fPending;
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0x1b) {
            const size_t next = Sequence(in, i);
            if (next == i)
                break;
            i = next;
        } else if (c == '\r' || c == '\n') {
            Key("\n");
            i++;
        } else if (c == '\t') {
            Key("\t");
            i++;
        } else if (c == 0x7f || c == 0x08) {
            Key("\x08");
            i++;
        } else if (c == 0x01 || c == 0x03 || c == 0x16 || c == 0x18) {
            // Control with A, C, V or X: the letter as a shortcut, as the other presenters send.
            const char letter[2] = {static_cast<char>('a' + c - 1), '\0'};
            Key(letter, B_CONTROL_KEY);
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

PLATFORM_HOT void TerminalPresenter::ShowFrame()
{
    const bool resized = sResized.exchange(false);
    const bool scrolled = std::exchange(fScrolled, false);
    const PixelRect changed = fChanges.Take().area;
    if (changed.IsEmpty() && !resized && !scrolled)
        return;
    // Menus are shown as text, so their pixels stay out of the tray's cells.
    Screen::Default().Composite(
        BitmapAccess::SurfaceOf(fComposite), changed,
        [](const WindowRecord& window) { return window.role != WindowRole::kMenu; });
    Draw(resized, changed);
}

bool TerminalPresenter::FrameWanted()
{
    return sResized.load() || fScrolled;
}

void TerminalPresenter::Input()
{
    char buffer[256];
    const ssize_t n = read(fIn, buffer, sizeof buffer);
    if (n <= 0) {
        // The terminal went away: nothing to show on any more.
        present::RequestStop(StopReason::kClosed);
        return;
    }
    // What the input changes on the screen is noted when the windows draw it.
    Parse(buffer, static_cast<size_t>(n));
}

StopReason TerminalPresenter::Run()
{
    if (fStatus != B_OK || !present::TakeTerminal(fOut, OnResize))
        return StopReason::kClosed;
    fChanges.Invalidate();
    const StopReason reason = RunLoop(fOptions.duration);
    present::GiveTerminalBack();
    return reason;
}

} // namespace platform
