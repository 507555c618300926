// The terminal presenter in a real terminal: tmux on a private socket runs the presenter demo;
// capture-pane shows what a person would see (with -e, the colours), send-keys types and sends
// mouse reports (SGR 1006) as a terminal would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OutsideProgram.h"

namespace {

// The demo's strip: 56 x 22 pixels, its colour block at (4, 3)-(19, 18), red at the start, blue
// after one change.
constexpr const char kRed[] = "220;40;40";
constexpr const char kBlue[] = "40;160;240";
constexpr const char kStripGrey[] = "48;48;56";

// One cell of a captured line: its character and colours as the terminal keeps them ("" for the
// default, "r;g;b" for 24-bit, "5;n" for a palette entry).
struct Cell {
    std::string text, fg, bg;
};

// Replays `capture-pane -e` (characters and SGR sequences; colours carry over from one line to
// the next) into rows of cells.
std::vector<std::vector<Cell>> Cells(const std::string& line)
{
    std::vector<std::vector<Cell>> rows(1);
    std::string fg, bg;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\n') {
            rows.emplace_back();
            i++;
            continue;
        }
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            const size_t end = line.find('m', i);
            if (end == std::string::npos)
                break;
            std::vector<std::string> codes;
            std::istringstream params(line.substr(i + 2, end - i - 2));
            for (std::string code; std::getline(params, code, ';');)
                codes.push_back(code);
            for (size_t k = 0; k < codes.size(); k++) {
                const std::string& c = codes[k];
                if (c == "0" || c.empty())
                    fg.clear(), bg.clear();
                else if (c == "39")
                    fg.clear();
                else if (c == "49")
                    bg.clear();
                else if ((c == "38" || c == "48") && k + 1 < codes.size()) {
                    const size_t n = codes[k + 1] == "2" ? 3 : 1;
                    std::string value = codes[k + 1] == "2" ? "" : "5;";
                    for (size_t m = 0; m < n && k + 2 + m < codes.size(); m++)
                        value += (m > 0 ? ";" : "") + codes[k + 2 + m];
                    (c == "38" ? fg : bg) = value;
                    k += 1 + n;
                }
            }
            i = end + 1;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(line[i]);
        const size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        rows.back().push_back(Cell{line.substr(i, n), fg, bg});
        i += n;
    }
    return rows;
}

class TerminalPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::HaveProgram("tmux"))
            GTEST_SKIP() << "tmux is not installed (./dev test installs it)";
        char pattern[] = "/tmp/terminal-presenter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        socket = NewSocket();
        // The pane stays after the demo ends, so that its last modes can be read.
        std::ofstream(dir + "/tmux.conf") << "set -g remain-on-exit on\n";
    }

    void TearDown() override
    {
        Stop();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // Ends the terminal and whatever still runs in it.
    void Stop()
    {
        if (socket.empty())
            return;
        Tmux("kill-server");
        if (pid > 0)
            kill(pid, SIGKILL);
        pid = 0;
        socket = NewSocket();
    }

    // A new server each time, across the tests of this process too: one that is still going
    // away must not take the next session.
    static std::string NewSocket()
    {
        static int servers = 0;
        return "presenter-test-" + std::to_string(getpid()) + "-" + std::to_string(servers++);
    }

    std::string Tmux(const std::string& arguments)
    {
        return e2e::Output("tmux -L " + socket + " -f " + dir + "/tmux.conf " + arguments +
                           " 2>/dev/null");
    }

    // Starts the demo in a terminal of that size; `colourTerm` empty: COLORTERM unset.
    void Start(int columns, int rows, const std::string& colourTerm = "truecolor")
    {
        const std::string environment =
            colourTerm.empty() ? "env -u COLORTERM" : "env COLORTERM=" + colourTerm;
        // The shell outlives the demo, so that the terminal's modes after it can be read.
        std::ofstream(dir + "/run.sh")
            << environment << " " << PRESENTER_DEMO << " --presenter terminal --still --dump "
            << dir << " 2>" << dir << "/stderr\necho \"ended $?\"\nexec sleep 600\n";
        Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " 'sh " + dir + "/run.sh'");
        const std::string shell = Tmux("display -p '#{pane_pid}'");
        ASSERT_TRUE(e2e::PollUntil([&] {
            pid = std::atoi(e2e::ReadFile("/proc/" + std::to_string(std::atoi(shell.c_str())) +
                                          "/task/" + std::to_string(std::atoi(shell.c_str())) +
                                          "/children")
                                .c_str());
            return pid > 0;
        }));
    }

    std::string Screen() { return Tmux("capture-pane -p"); }
    std::string ColourScreen() { return Tmux("capture-pane -p -e"); }
    // Line `row` (1-based) of the screen.
    std::string Line(int row, bool colours = false)
    {
        std::istringstream lines(colours ? ColourScreen() : Screen());
        std::string line;
        for (int i = 0; i < row && std::getline(lines, line); i++) {
        }
        return line;
    }
    // The row (1-based) of the first line holding `text`; 0 when none does.
    int RowOf(const std::string& text)
    {
        std::istringstream lines(Screen());
        std::string line;
        for (int row = 1; std::getline(lines, line); row++) {
            if (line.find(text) != std::string::npos)
                return row;
        }
        return 0;
    }
    bool Shows(const std::string& text, bool colours = false)
    {
        return e2e::PollUntil(
            [&] { return (colours ? ColourScreen() : Screen()).find(text) != std::string::npos; });
    }
    // A press and a release of `button` (0 left, 2 right) at a cell, as the terminal reports it.
    void Click(int column, int row, int button = 0)
    {
        const std::string at =
            std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
        Tmux("send-keys -l '\x1b[<" + at + "M\x1b[<" + at + "m'");
    }
    // The cell at a column and row (1-based), from the coloured capture.
    Cell At(int column, int row)
    {
        const std::vector<std::vector<Cell>> rows = Cells(ColourScreen());
        if (row > static_cast<int>(rows.size()) || column > static_cast<int>(rows[row - 1].size()))
            return Cell{};
        return rows[row - 1][column - 1];
    }
    std::string PaneModes()
    {
        return Tmux("display -p '#{alternate_on} #{mouse_any_flag}#{mouse_button_flag}"
                    "#{mouse_sgr_flag} #{cursor_flag}'");
    }

    std::string dir;
    std::string socket;
    int pid = 0;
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
        const Cell cell = At(c.column, c.row);
        EXPECT_EQ(cell.text, "\xe2\x96\x80") << c.column << "," << c.row;
        EXPECT_EQ(cell.fg, c.fg) << c.column << "," << c.row;
        EXPECT_EQ(cell.bg, c.bg) << c.column << "," << c.row;
    }
    // Every strip cell is a half block: 56 pixels wide, 11 cells high.
    for (int row = 1; row <= 11; row++) {
        std::string strip;
        for (int i = 0; i < 56; i++)
            strip += "\xe2\x96\x80";
        EXPECT_EQ(Line(row), strip) << "row " << row;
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
    EXPECT_NE(ColourScreen().find("\x1b[2m[ ] Never Available"), std::string::npos)
        << "the disabled check box is not dimmed";

    Click(3, RowOf("Show Seconds"));
    EXPECT_TRUE(Shows("[x] Show Seconds")) << Screen();
    Click(3, RowOf("24 Hour"));
    EXPECT_TRUE(Shows("(\xe2\x80\xa2) 24 Hour")) << Screen();

    // Typing goes to the field clicked; Backspace takes a character back.
    Click(3, RowOf("Server:"));
    Tmux("send-keys -l xy");
    Tmux("send-keys BSpace");
    EXPECT_TRUE(Shows("Server: [poolx")) << Screen();

    // A right click on the strip opens its menu, shown as text; Escape closes it, and a click
    // on an item chooses it.
    Click(30, 5, 2);
    ASSERT_TRUE(Shows("Reset Colour")) << Screen();
    EXPECT_NE(Screen().find("Next Colour"), std::string::npos);
    Tmux("send-keys Escape");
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

    // One turn of the wheel (64 up, 65 down), waiting for the text to move.
    const auto wheel = [&](int code) {
        const std::string before = Screen();
        Tmux("send-keys -l '\x1b[<" + std::to_string(code) + ";5;15M'");
        return e2e::PollUntil([&] { return Screen() != before; });
    };
    for (int turn = 0; turn < 10 && RowOf("24 Hour") == 0; turn++)
        ASSERT_TRUE(wheel(65)) << Screen();
    EXPECT_NE(RowOf("\xe2\x86\x91 more"), 0) << Screen();
    EXPECT_EQ(RowOf("Colours"), 0) << Screen();

    // A click lands on the line shown; its window comes to the front, so it comes first,
    // shown from its top, and the other is below it now.
    Click(3, RowOf("24 Hour"));
    ASSERT_TRUE(Shows("(\xe2\x80\xa2) 24 Hour")) << Screen();
    EXPECT_TRUE(e2e::PollUntil([&] { return RowOf("Demo") != 0; })) << Screen();
    EXPECT_EQ(RowOf("\xe2\x86\x91 more"), 0) << Screen();
    for (int turn = 0; turn < 10 && RowOf("Colours") == 0; turn++)
        ASSERT_TRUE(wheel(65)) << Screen();
    ASSERT_TRUE(wheel(64)) << "and back up";
}

TEST_F(TerminalPresenterTest, AColourPickerShowsAsColourCellsThatPickTheirColour)
{
    Start(100, 40);
    ASSERT_TRUE(Shows("Segment Colour #ff0000")) << Screen();
    // Its cells follow its line; one in the middle of the grid, away from the red.
    const int row = RowOf("Segment Colour") + 3;
    const Cell cell = At(15, row);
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
    Tmux("resize-window -x 100 -y 30");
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
        EXPECT_EQ(PaneModes(), "1 111 0\n"); // the presenter's modes while it runs
        kill(pid, c.signal);
        ASSERT_TRUE(Shows(c.ended)) << Screen();
        EXPECT_EQ(PaneModes(), "0 000 1\n");
        if (c.signal != SIGUSR2) {
            EXPECT_NE(e2e::ReadFile(dir + "/state.txt").find("stopped interrupted"),
                      std::string::npos);
        }
        Stop();
    }
}

} // namespace
