// The terminal presenter in a real terminal: tmux on a private socket runs the presenter demo;
// capture-pane shows what a person would see (with -e, the colours), send-keys types and sends
// mouse reports (SGR 1006) as a terminal would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Prerequisite.h"
#include "ProcessTest.h"
#include "TmuxTerminal.h"

namespace {

// The demo's strip: 56 x 22 pixels, its colour block at (4, 3)-(19, 18), red at the start, blue
// after one change.
constexpr const char kRed[] = "220;40;40";
constexpr const char kBlue[] = "40;160;240";
constexpr const char kStripGrey[] = "48;48;56";

class TerminalPresenterTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        REQUIRE_PREREQUISITE(e2e::TmuxTerminal::Available(),
                             "tmux is not installed (./dev test installs it)");
        terminal = std::make_unique<e2e::TmuxTerminal>(dir, "presenter-test");
    }

    void TearDown() override
    {
        terminal.reset();
        ProcessTest::TearDown();
    }

    // Starts the demo in a terminal of that size; `colourTerm` empty: COLORTERM unset.
    void Start(int columns, int rows, const std::string& colourTerm = "truecolor")
    {
        const std::string environment =
            colourTerm.empty() ? "env -u COLORTERM" : "env COLORTERM=" + colourTerm;
        // The shell outlives the demo, so that the terminal's modes after it can be read.
        std::ostringstream script;
        script << environment << " " << SanitizerAssignments() << PRESENTER_DEMO
               << " --presenter terminal --still --dump " << dir << " 2>" << ErrorFile("stderr")
               << "\necho \"ended $?\"\nexec sleep 600\n";
        ASSERT_TRUE(terminal->Start(script.str(), columns, rows));
    }

    std::string Screen() { return terminal->Screen(); }
    std::string ColourScreen() { return terminal->ColourScreen(); }
    e2e::Cell At(int column, int row) { return terminal->At(column, row); }
    int RowOf(const std::string& text) { return terminal->RowOf(text); }
    bool Shows(const std::string& text) { return terminal->Shows(text); }
    void Click(int column, int row, int button = 0) { terminal->Click(column, row, button); }

    std::unique_ptr<e2e::TmuxTerminal> terminal;
};

TEST_F(TerminalPresenterTest, TheStripShowsInHalfBlocksOfItsColoursAndTakesClicks)
{
    Start(100, 30);
    // Cell row 2 holds pixel rows 2 (the strip) above 3 (the block's top); row 3 holds 4 and 5.
    ASSERT_TRUE(e2e::PollUntil([&] { return At(5, 2).bg == kRed; })) << ColourScreen();
    const struct {
        int column, row;
        const char *fg, *bg;
    } cells[] = {{5, 2, kStripGrey, kRed},
                 {5, 3, kRed, kRed},
                 {20, 9, kRed, kRed},
                 {21, 9, kStripGrey, kStripGrey},
                 {4, 5, kStripGrey, kStripGrey},
                 {5, 10, kRed, kStripGrey},
                 {30, 5, "200;200;210", "200;200;210"}};
    for (const auto& c : cells) {
        const e2e::Cell cell = At(c.column, c.row);
        EXPECT_EQ(cell.text, "\xe2\x96\x80") << c.column << "," << c.row;
        EXPECT_EQ(cell.fg, c.fg) << c.column << "," << c.row;
        EXPECT_EQ(cell.bg, c.bg) << c.column << "," << c.row;
    }
    // Every strip cell is a half block: 56 pixels wide, 11 cells high.
    for (int row = 1; row <= 11; row++) {
        std::string strip;
        for (int i = 0; i < 56; i++)
            strip += "\xe2\x96\x80";
        EXPECT_EQ(terminal->Line(row), strip) << "row " << row;
    }

    Click(10, 5); // on the block
    EXPECT_TRUE(e2e::PollUntil([&] { return At(5, 3).fg == kBlue; })) << ColourScreen();
    EXPECT_EQ(At(5, 3).bg, kBlue);
}

TEST_F(TerminalPresenterTest, WindowsAndMenusShowAsTextAndAnswerMouseAndKeys)
{
    Start(100, 30);
    ASSERT_TRUE(Shows("[ ] Show Seconds")) << Screen();
    for (const char* text :
         {"Demo", "( ) 12 Hour", "( ) 24 Hour", "Server: [pool]", "[ ] Never Available"})
        EXPECT_NE(Screen().find(text), std::string::npos) << text << " not in\n" << Screen();
    // Dim and grey: the attributes set since the line's last reset, as tmux writes them back.
    const std::string coloured = ColourScreen();
    const size_t greyed = coloured.find("[ ] Never Available");
    ASSERT_NE(greyed, std::string::npos) << coloured;
    const size_t reset = coloured.rfind("\x1b[0m", greyed);
    const std::string attributes =
        coloured.substr(reset == std::string::npos ? 0 : reset, greyed - reset);
    EXPECT_NE(attributes.find("\x1b[2m"), std::string::npos)
        << "the disabled check box is not dimmed: " << attributes;
    EXPECT_NE(attributes.find("\x1b[38;2;128;128;128m"), std::string::npos)
        << "the disabled check box is not grey: " << attributes;

    Click(3, RowOf("Show Seconds"));
    EXPECT_TRUE(Shows("[x] Show Seconds")) << Screen();
    Click(3, RowOf("24 Hour"));
    EXPECT_TRUE(Shows("(\xe2\x80\xa2) 24 Hour")) << Screen();

    // Typing goes to the field clicked; Backspace takes a character back.
    Click(3, RowOf("Server:"));
    terminal->Tmux("send-keys -l xy");
    terminal->Tmux("send-keys BSpace");
    EXPECT_TRUE(Shows("Server: [poolx")) << Screen();

    // A right click on the strip opens its menu, shown as text; Escape closes it, and a click
    // on an item chooses it.
    Click(30, 5, 2);
    ASSERT_TRUE(Shows("Reset Colour")) << Screen();
    EXPECT_NE(Screen().find("Next Colour"), std::string::npos);
    terminal->Tmux("send-keys Escape");
    EXPECT_TRUE(e2e::PollUntil([&] { return RowOf("Reset Colour") == 0; })) << Screen();
    Click(30, 5, 2);
    ASSERT_TRUE(Shows("Next Colour")) << Screen();
    Click(4, RowOf("Next Colour"));
    EXPECT_TRUE(e2e::PollUntil([&] { return At(5, 3).fg == kBlue; })) << ColourScreen();
    EXPECT_EQ(RowOf("Next Colour"), 0) << Screen();
}

TEST_F(TerminalPresenterTest, TextThatDoesNotFitScrollsWithTheWheelAndTheFront)
{
    Start(100, 19); // six rows for the text under the strip
    ASSERT_TRUE(Shows("\xe2\x86\x93 more")) << Screen();
    ASSERT_NE(RowOf("Colours"), 0) << "the front window comes first\n" << Screen();
    EXPECT_EQ(RowOf("Show Seconds"), 0) << Screen();

    // One turn of the wheel, waiting for the text to move.
    const auto wheel = [&](bool up) {
        const std::string before = Screen();
        terminal->Wheel(5, 15, up);
        return e2e::PollUntil([&] { return Screen() != before; });
    };
    for (int turn = 0; turn < 10 && RowOf("24 Hour") == 0; turn++)
        ASSERT_TRUE(wheel(false)) << Screen();
    EXPECT_NE(RowOf("\xe2\x86\x91 more"), 0) << Screen();
    EXPECT_EQ(RowOf("Colours"), 0) << Screen();

    // A click lands on the line shown; its window comes to the front, so it comes first,
    // shown from its top, and the other is below it now.
    Click(3, RowOf("24 Hour"));
    ASSERT_TRUE(Shows("(\xe2\x80\xa2) 24 Hour")) << Screen();
    EXPECT_TRUE(e2e::PollUntil([&] { return RowOf("Demo") != 0; })) << Screen();
    EXPECT_EQ(RowOf("\xe2\x86\x91 more"), 0) << Screen();
    for (int turn = 0; turn < 10 && RowOf("Colours") == 0; turn++)
        ASSERT_TRUE(wheel(false)) << Screen();
    ASSERT_TRUE(wheel(true)) << "and back up";
}

TEST_F(TerminalPresenterTest, AColourPickerShowsAsColourCellsThatPickTheirColour)
{
    Start(100, 40);
    ASSERT_TRUE(Shows("Segment Colour #ff0000")) << Screen();
    // Its cells follow its line; one in the middle of the grid, away from the red.
    const int row = RowOf("Segment Colour") + 3;
    const e2e::Cell cell = At(15, row);
    ASSERT_EQ(cell.text, "\xe2\x96\x80") << Screen();
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(sscanf(cell.fg.c_str(), "%d;%d;%d", &r, &g, &b), 3) << cell.fg;
    char hex[8];
    snprintf(hex, sizeof hex, "#%02x%02x%02x", r, g, b);
    ASSERT_STRNE(hex, "#ff0000");

    Click(15, row); // picks the colour of the cell's upper pixel
    EXPECT_TRUE(Shows(std::string("Segment Colour ") + hex)) << Screen();
}

TEST_F(TerminalPresenterTest, AnUnfitTerminalGetsAMessageAndAFallback)
{
    // Too small for the 56 x 11 cell strip: a message instead of a cut picture.
    Start(40, 10);
    EXPECT_TRUE(Shows("too small")) << Screen();
    EXPECT_EQ(Screen().find("\xe2\x96\x80"), std::string::npos) << Screen();
    terminal->Tmux("resize-window -x 100 -y 30");
    EXPECT_TRUE(Shows("[ ] Show Seconds")) << Screen();
    EXPECT_EQ(Screen().find("too small"), std::string::npos) << Screen();
}

TEST_F(TerminalPresenterTest, WithoutTrueColourTheColoursComeFromThe256Palette)
{
    Start(100, 30, "");
    // The block's red is nearest to the cube's (215, 0, 0): 16 + 36 * 4 = 160.
    EXPECT_TRUE(e2e::PollUntil([&] { return At(5, 3).bg == "5;160"; })) << ColourScreen();
    EXPECT_EQ(ColourScreen().find("38;2;"), std::string::npos);
    EXPECT_NE(Screen().find("no true colour"), std::string::npos) << Screen();
}

TEST_F(TerminalPresenterTest, TheColourNoticeAndTheHintsAreShownWholeAtAnyWidth)
{
    const std::string notice = "no true colour (COLORTERM is not truecolor): colours approximated";
    const std::string hints = "click: mouse  keys: arrows Tab Enter Esc  Ctrl-C: quit";
    const struct {
        int columns;
        bool oneLine; // both on the last row, else the notice on the row above the hints
    } cases[] = {{100, false}, {120, false}, {125, true}, {160, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        Start(c.columns, 30, "");
        ASSERT_TRUE(Shows(hints) && Shows(notice)) << Screen();
        EXPECT_EQ(RowOf(hints), 30) << Screen();
        EXPECT_EQ(RowOf(notice), c.oneLine ? 30 : 29) << Screen();
        terminal = std::make_unique<e2e::TmuxTerminal>(dir, "presenter-test");
    }
}

TEST_F(TerminalPresenterTest, TheTerminalIsPutBackOnExitAndOnACrash)
{
    const struct {
        int signal;
        const char* ended; // the demo's exit status as the shell says it
    } cases[] = {{SIGTERM, "ended 0"}, {SIGINT, "ended 0"}, {SIGUSR2, "ended 134"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        Start(100, 30);
        ASSERT_TRUE(Shows("Show Seconds")) << Screen();
        EXPECT_EQ(terminal->PaneModes(), "1 111 0\n"); // the presenter's modes while it runs
        kill(terminal->Pid(), c.signal);
        ASSERT_TRUE(Shows(c.ended)) << Screen();
        EXPECT_EQ(terminal->PaneModes(), "0 000 1\n");
        if (c.signal != SIGUSR2) {
            EXPECT_NE(e2e::ReadFile(dir + "/state.txt").find("stopped interrupted"),
                      std::string::npos);
        }
        terminal->Stop();
    }
}

} // namespace
