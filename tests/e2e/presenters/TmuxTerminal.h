// A real terminal for end-to-end tests: tmux on a private socket. capture-pane shows what a
// person would see (with -e, the colours); send-keys types and sends mouse reports (SGR 1006) as
// a terminal would.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OutsideProgram.h"

namespace e2e {

// One cell of a captured line: its character and colours as the terminal keeps them ("" for the
// default, "r;g;b" for 24-bit, "5;n" for a palette entry).
struct Cell {
    std::string text, fg, bg;
};

// Replays `capture-pane -e` (characters and SGR sequences; colours carry over from one line to
// the next) into rows of cells.
inline std::vector<std::vector<Cell>> Cells(const std::string& line)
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

class TmuxTerminal {
public:
    // `dir` holds the server's configuration; `name` makes its socket unique with the pid.
    TmuxTerminal(const std::string& dir, const std::string& name) : fDir(dir), fName(name)
    {
        fSocket = NewSocket();
        // The pane stays after its program ends, so that its last modes can be read.
        std::ofstream(fDir + "/tmux.conf") << "set -g remain-on-exit on\n";
    }
    ~TmuxTerminal() { Stop(); }
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    static bool Available() { return HaveProgram("tmux"); }

    // Ends the program (SIGTERM, so that it writes what it writes at its end, sanitizer
    // reports too; SIGKILL when it still runs 10 s later), then the terminal and whatever else
    // runs in it.
    void Stop()
    {
        // Through its pidfd: the program is not our child, so by now its number may belong to
        // some other process.
        if (fPidFd >= 0) {
            syscall(SYS_pidfd_send_signal, fPidFd, SIGTERM, nullptr, 0);
            pollfd ended = {fPidFd, POLLIN, 0};
            if (poll(&ended, 1, 10000) != 1)
                syscall(SYS_pidfd_send_signal, fPidFd, SIGKILL, nullptr, 0);
            close(fPidFd);
        }
        Tmux("kill-server");
        fPidFd = -1;
        fPid = 0;
        fSocket = NewSocket();
    }

    // The command line that attaches another terminal to this one's session.
    std::string AttachCommand() const
    {
        return "tmux -L " + fSocket + " -f " + fDir + "/tmux.conf attach";
    }

    // A new server each time, across the tests of this process too: one that is still going
    // away must not take the next session.
    std::string NewSocket() const
    {
        static int servers = 0;
        return fName + "-" + std::to_string(getpid()) + "-" + std::to_string(servers++);
    }

    std::string Tmux(const std::string& arguments)
    {
        return Output("tmux -L " + fSocket + " -f " + fDir + "/tmux.conf " + arguments +
                      " 2>/dev/null");
    }

    // Runs the shell script `script` in a new terminal of that size; Pid() is then its first
    // child (the program the script starts). False when none appeared.
    bool Start(const std::string& script, int columns, int rows)
    {
        std::ofstream(fDir + "/run.sh") << script;
        Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " 'sh " + fDir + "/run.sh'");
        const int shell = std::atoi(Tmux("display -p '#{pane_pid}'").c_str());
        const bool found = PollUntil([&] {
            fPid = std::atoi(ReadFile("/proc/" + std::to_string(shell) + "/task/" +
                                      std::to_string(shell) + "/children")
                                 .c_str());
            return fPid > 0;
        });
        // Taken at once: a program that has ended already needs no signal at the end.
        if (found)
            fPidFd = static_cast<int>(syscall(SYS_pidfd_open, fPid, 0));
        return found;
    }
    int Pid() const { return fPid; }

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
    // The cell (1-based) where `text` first starts on the screen; false when it is not there.
    bool Find(const std::string& text, int* column, int* row)
    {
        std::istringstream lines(Screen());
        std::string line;
        for (*row = 1; std::getline(lines, line); ++*row) {
            const size_t at = line.find(text);
            if (at == std::string::npos)
                continue;
            // Columns count characters, not the bytes of their UTF-8.
            *column = 1;
            for (size_t i = 0; i < at; i++)
                *column += (static_cast<unsigned char>(line[i]) & 0xc0) != 0x80;
            return true;
        }
        return false;
    }
    // Whether the screen shows `text` within the bound.
    bool Shows(const std::string& text, bool colours = false)
    {
        return PollUntil(
            [&] { return (colours ? ColourScreen() : Screen()).find(text) != std::string::npos; });
    }
    // A press and a release of `button` (0 left, 2 right) at a cell, as the terminal reports it.
    void Click(int column, int row, int button = 0)
    {
        const std::string at =
            std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
        Tmux("send-keys -l '\x1b[<" + at + "M\x1b[<" + at + "m'");
    }
    // One notch of the wheel at a column and row (1-based): a press of 64 (up) or 65 (down).
    void Wheel(int column, int row, bool up)
    {
        Tmux("send-keys -l '\x1b[<" + std::to_string(up ? 64 : 65) + ";" + std::to_string(column) +
             ";" + std::to_string(row) + "M'");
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

private:
    std::string fDir;
    std::string fName;
    std::string fSocket;
    int fPid = 0;
    int fPidFd = -1; // the program's, taken while it surely runs
};

} // namespace e2e
