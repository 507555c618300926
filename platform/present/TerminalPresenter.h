// The terminal presenter: the tray (or any screen area) drawn 1:1 in half-block characters, and
// every other window and menu drawn as text from the accessibility tree.
//
// Supports:
//   [x] a screen area as "▀" cells, one pixel wide and two high (foreground the upper pixel,
//       background the lower), 24-bit colour; only the cells that changed are written again
//   [x] without true colour (COLORTERM not "truecolor" or "24bit"): the 256-colour cube, said
//       so on the status line
//   [x] windows and menus as text: titles, labels, check boxes [x]/[ ], radio buttons (•)/( ),
//       text fields with a cursor, marked menu items, disabled entries dimmed, the focused or
//       highlighted entry in reverse video, colour pickers as rows of colour cells
//   [x] the mouse (SGR 1006 reporting): a press and a release on a pixel cell are a press and
//       a release at that screen point (any of the three buttons, drags too); on a text line,
//       at the middle of its entry (on a colour cell, at that colour)
//   [x] keys: text, arrows, Tab, Enter, Escape, Backspace, Delete, Home, End
//   [x] the wheel over a list's lines scrolls that list; elsewhere text longer than the
//       terminal scrolls with it, and follows the focus
//   [x] the terminal put back as it was on exit, Ctrl-C, SIGTERM and a crash (TerminalState.h)
//   [x] a terminal too small for the area: a message saying what size it needs until resized
//   [x] the hint line and the colour notice: on one line where they fit, else on two
//   [x] only the changed part of the screen composed, only changed cells and lines written;
//       asleep in poll() while nothing changes
#pragma once

#include <string>
#include <vector>

#include <Bitmap.h>
#include <Point.h>

#include "present/Presenter.h"
#include "present/PresenterLoop.h"
#include "present/ScreenChanges.h"
#include "present/TerminalText.h"

namespace platform {

class TerminalPresenter : public Presenter, private present::PresenterLoop {
public:
    // Input from `in`, output to `out`; both must be the terminal.
    explicit TerminalPresenter(const PresenterOptions& options, int in = 0, int out = 1);
    ~TerminalPresenter() override;

    // B_ERROR when `in` or `out` is not a terminal.
    status_t InitCheck() const override { return fStatus; }
    const char* Error() const override { return fError.c_str(); }
    StopReason Run() override;

private:
    using Target = present::TextTarget;

    BRect Region() const;
    void ShowFrame() override;
    bool FrameWanted() override;
    int InputFd() const override { return fIn; }
    void Input() override;
    void Draw(bool all, const PixelRect& changed);
    void DrawTooSmall(int32 width, int32 height, bool all);
    void DrawCells(const PixelRect& changed, std::string* out);
    // The lines shown of a page: from `first`, `shown` of them, and whether more lie above or
    // below (a marker row each then).
    struct TextWindow {
        size_t first;
        size_t shown;
        bool above;
        bool below;
    };
    TextWindow Scroll(const present::TextPage& page, size_t room);
    void DrawText(int32 firstRow, int32 rows, std::string* out);
    bool CellPoint(int32 column, int32 row, BPoint* point, bool* onText, bool* onList = NULL) const;
    void DrawStatus(bool all, std::string* out);
    std::vector<std::string> StatusLines() const;
    void Parse(const char* bytes, size_t length);
    size_t Sequence(const std::string& in, size_t at);
    void Mouse(int32 code, int32 column, int32 row, bool press);
    void Key(const char* bytes, uint32 modifiers = 0);
    void Write(const std::string& text);

    PresenterOptions fOptions;
    int fIn;
    int fOut;
    status_t fStatus = B_NO_INIT;
    std::string fError;
    bool fTrueColour = true;

    // The screen as composed (menus left out: they are text), and what the terminal shows now.
    ScreenChanges fChanges;
    BBitmap fComposite;
    BRect fShownRegion;
    std::vector<uint64> fCells; // per cell: the upper pixel in the high half, the lower below
    std::vector<std::string> fLines;
    bool fTooSmall = false;
    int32 fColumns = 0;
    int32 fRows = 0;
    std::vector<Target> fTargets;
    // The first text line shown when there are more than fit, moved by the wheel and by the
    // focus; and which line had the focus at the last draw.
    size_t fScroll = 0;
    size_t fFocusedLine = ~size_t(0);
    bool fScrolled = false;   // the wheel moved the text: draw it again
    std::string fWindowOrder; // the windows' labels front to back, at the last draw

    std::string fPending; // input bytes of a sequence not complete yet
    uint32 fButtons = 0;
    BPoint fPressPoint;
    bool fPressOnText = false;
};

} // namespace platform
