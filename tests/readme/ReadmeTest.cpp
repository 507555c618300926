// The README's commands run as written, in the README's order, and its tables of flags say what
// the programs' --help says.
//
// Runnable blocks are the fenced `sh` blocks. A command whose comment says "until Ctrl-C" is
// ended as a person would end it, with SIGINT once the desktop says it is ready, and must then
// end well; every other command must end well by itself. They run headless (no display, no
// terminal) in a fresh home, boot volume and temporary folder, with ./dev using this build's
// programs as they are.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "OutsideProgram.h"
#include "ProcessTest.h"

namespace {

using e2e::Output;
using e2e::ReadFile;

std::string Readme()
{
    return ReadFile(std::string(SOURCE_DIR) + "/README.md");
}

// The commands of the README's sh blocks, in order; a line ending in a backslash goes on in the
// next.
std::vector<std::string> Commands(const std::string& readme)
{
    std::vector<std::string> commands;
    std::istringstream lines(readme);
    bool inside = false;
    std::string pending;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) {
            inside = !inside && line == "```sh";
            continue;
        }
        if (!inside || line.empty())
            continue;
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        commands.push_back(pending + line);
        pending.clear();
    }
    return commands;
}

// The script that runs them: as written, but a command said to run until Ctrl-C gets SIGINT
// once its desktop is ready, and must end with status 0 then.
std::string Script(const std::vector<std::string>& commands)
{
    std::string script = "set -euo pipefail -m\n"
                         "cd '" SOURCE_DIR "'\n"
                         "ready() { # the output file, the process\n"
                         "  for i in $(seq 600); do\n"
                         "    grep -q 'lumitick-desktop: ready' \"$1\" && return 0\n"
                         "    kill -0 \"$2\" 2>/dev/null || return 1\n"
                         "    sleep 0.1\n"
                         "  done\n"
                         "  return 1\n"
                         "}\n";
    int interrupted = 0;
    for (const std::string& command : commands) {
        script += "echo '$ '" + std::string("\"$(cat <<'EOF'\n") + command + "\nEOF\n)\"\n";
        if (command.find("until Ctrl-C") == std::string::npos) {
            script += command + "\n";
            continue;
        }
        const std::string out = "\"$TMPDIR/interrupted-" + std::to_string(interrupted++) + "\"";
        script += "{\n" + command + "\n} >" + out + " 2>&1 &\n" + "pid=$!\n" + "ready " + out +
                  " $pid || { cat " + out + "; exit 1; }\n" + "kill -INT -- -$pid\n" +
                  "wait $pid || { echo \"ended with $?\"; cat " + out + "; exit 1; }\n" + "cat " +
                  out + "\n";
    }
    return script + "wait\necho 'all done'\n";
}

class ReadmeCommands : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        for (const char* folder : {"home", "tmp"})
            std::filesystem::create_directory(dir + "/" + folder);
    }

    // Runs the script with bash in a fresh environment; its exit status (-1 for a signal or
    // for running out of time), its output in `said`.
    int Run(const std::string& script, int seconds)
    {
        std::ofstream(dir + "/readme.sh") << script;
        ChildOptions options;
        // Nothing of the test's environment but the sanitizers' settings (with its log folder).
        options.freshEnvironment = true;
        options.environment = {
            "PATH=" + std::string(getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin"),
            "HOME=" + dir + "/home",
            "TMPDIR=" + dir + "/tmp",
            "LUMITICK_BOOT=" + dir + "/boot",
            "LUMITICK_BUILD=" BUILD_DIR,
            "LANG=C.UTF-8"};
        options.outputFile = dir + "/said";
        options.ownProcessGroup = true;
        ChildProcess& bash = Start({"/bin/bash", dir + "/readme.sh"}, options);
        if (!bash.Started()) {
            said = "bash did not start";
            return -1;
        }
        const int status = bash.Wait(seconds);
        // Whatever the script left running goes with it.
        kill(-bash.Pid(), SIGKILL);
        said = ReadFile(dir + "/said");
        if (status == -1) {
            bash.Stop(SIGKILL);
            said += "\n(out of time)";
            return -1;
        }
        return ExitCode(status);
    }

    // Every file below the temporary folder named so.
    std::vector<std::string> Made(const std::string& name)
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/tmp")) {
            if (entry.path().filename() == name)
                found.push_back(entry.path().string());
        }
        return found;
    }

    std::string said;
};

TEST_F(ReadmeCommands, RunAsWrittenInTheirOrder)
{
    const std::vector<std::string> commands = Commands(Readme());
    ASSERT_GE(commands.size(), 5u) << "no sh blocks found";
    const std::string tracked =
        "git --no-optional-locks -C '" SOURCE_DIR "' status --porcelain --untracked-files=no";
    const std::string before = Output(tracked + " 2>/dev/null");
    ASSERT_EQ(Run(Script(commands), 100), 0) << said;
    EXPECT_NE(said.find("all done"), std::string::npos) << said;
    // What they make lands in the temporary folder and the home, never over tracked files.
    for (const char* picture : {"clock.png", "date.png", "time.png"})
        EXPECT_EQ(Made(picture).size(), 1u) << picture << "\n" << said;
    EXPECT_TRUE(std::filesystem::exists(dir + "/home/.local/bin/lumitick-desktop")) << said;
    EXPECT_EQ(Output(tracked + " 2>/dev/null"), before);
}

TEST(ReadmeScript, ACommandUntilCtrlCIsInterruptedAndOthersRunToTheirEnd)
{
    const std::string script = Script({"echo one", "sleep 1000   # until Ctrl-C"});
    EXPECT_NE(script.find("\necho one\n"), std::string::npos);
    EXPECT_NE(script.find("kill -INT -- -$pid"), std::string::npos);
    EXPECT_EQ(Commands("text\n```sh\na \\\n  b\n\nc\n```\n```text\nd\n```\n```sh\ne\n```\n"),
              (std::vector<std::string>{"a   b", "c", "e"}));
}

// A table of the README under the header row `header`: its rows' two cells, code marks taken
// out and escaped bars put back.
std::vector<std::pair<std::string, std::string>> Table(const std::string& readme,
                                                       const std::string& header)
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(readme);
    bool inside = false;
    const std::regex row(R"(^\| (.*?) \| (.*) \|$)");
    for (std::string line; std::getline(lines, line);) {
        if (line == header) {
            inside = true;
            continue;
        }
        if (!inside || line.rfind("|---", 0) == 0)
            continue;
        std::smatch cells;
        std::string unescaped = std::regex_replace(line, std::regex(R"(\\\|)"), "\x01");
        if (!std::regex_match(unescaped, cells, row))
            break;
        const auto plain = [](std::string text) {
            text = std::regex_replace(text, std::regex("`"), "");
            return std::regex_replace(text, std::regex("\x01"), "|");
        };
        rows.emplace_back(plain(cells[1]), plain(cells[2]));
    }
    return rows;
}

// `desktop --help`: an entry is a line "  FLAG [VALUE]  what it does", its text going on in
// lines indented further.
std::vector<std::pair<std::string, std::string>> DesktopHelp(const std::string& help)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(help);
    const std::regex entry(R"(^  (--\S.*?)(?:  +(\S.*))?$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        if (std::regex_match(line, parts, entry)) {
            entries.emplace_back(parts[1], parts[2]);
        } else if (!entries.empty() && line.rfind("    ", 0) == 0) {
            std::string& text = entries.back().second;
            text += (text.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
        }
    }
    return entries;
}

// `lumictl --help`: "  USAGE" and under it "      what it does".
std::vector<std::pair<std::string, std::string>> LumictlHelp(const std::string& help)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("      ", 0) == 0 && !entries.empty())
            entries.back().second = line.substr(6);
        else if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            entries.emplace_back(line.substr(2), "");
    }
    return entries;
}

using ReadmeTables = ProcessTest;

TEST_F(ReadmeTables, SayWhatTheProgramsHelpSays)
{
    const std::string readme = Readme();
    const auto desktop = DesktopHelp(Run({DESKTOP_PROGRAM, "--help"}).out);
    ASSERT_GE(desktop.size(), 15u);
    EXPECT_EQ(Table(readme, "| flag | meaning |"), desktop);
    const auto lumictl = LumictlHelp(Run({LUMICTL_PROGRAM, "--help"}).out);
    ASSERT_GE(lumictl.size(), 12u);
    EXPECT_EQ(Table(readme, "| option or command | does |"), lumictl);
}

} // namespace
