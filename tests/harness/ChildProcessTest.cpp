// Starting programs from tests: what the child gets (environment, descriptors, a bound on how
// long the test waits) and what the test gets back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ProcessTest.h"

namespace {

// A file that cannot be opened reads as "", since the iterators over a failed stream are at their
// end at once. The output cases below lean on this: a file that no case asked for is expected to
// read as empty, whether or not it exists.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ChildProcessTest : public ProcessTest {};

TEST_F(ChildProcessTest, TheEnvironmentIsTheTestsWithEntriesReplacedAndSanitizerOptionsJoined)
{
    const char* inherited = getenv("TSAN_OPTIONS");
    // Copied, because the setenv below may change the text that getenv's pointer leads to. The
    // copy is what restores the variable after the run.
    const std::string before = inherited != nullptr ? inherited : "";
    ASSERT_EQ(setenv("LT_PROBE_KEPT", "kept", 1), 0);
    ASSERT_EQ(setenv("LT_PROBE_REPLACED", "old", 1), 0);
    ASSERT_EQ(setenv("TSAN_OPTIONS", "halt_on_error=0", 1), 0);
    ChildOptions options;
    options.environment = {"LT_PROBE_REPLACED=new", "LT_PROBE_ADDED=added",
                           "TSAN_OPTIONS=history_size=3"};
    const RunResult result =
        Run({"sh", "-c",
             "echo \"$LT_PROBE_KEPT $LT_PROBE_REPLACED $LT_PROBE_ADDED\"; echo \"$TSAN_OPTIONS\""},
            options);
    unsetenv("LT_PROBE_KEPT");
    unsetenv("LT_PROBE_REPLACED");
    if (inherited != nullptr)
        setenv("TSAN_OPTIONS", before.c_str(), 1);
    else
        unsetenv("TSAN_OPTIONS");
    EXPECT_EQ(result.status, 0);
    // The inherited options first, the test's after them (later ones win), the log folder's last.
    EXPECT_EQ(result.out, "kept new added\nhalt_on_error=0:log_path=" + dir +
                              "/sanitizer/tsan:history_size=3\n");
}

TEST_F(ChildProcessTest, AFreshEnvironmentHoldsOnlyWhatIsGivenAndTheSanitizersLogFolder)
{
    ASSERT_EQ(setenv("LT_PROBE_KEPT", "kept", 1), 0);
    ChildOptions options;
    options.freshEnvironment = true;
    options.environment = {"LT_PROBE_GIVEN=given", "ASAN_OPTIONS=detect_leaks=1"};
    // env is started directly: a shell in between could export variables of its own, such as PWD,
    // and the exact set of names below would no longer match.
    const RunResult result = Run({"env"}, options);
    unsetenv("LT_PROBE_KEPT");
    ASSERT_EQ(result.status, 0);
    std::istringstream lines(result.out);
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        names.insert(line.substr(0, line.find('=')));
        if (line.rfind("ASAN_OPTIONS=", 0) == 0) {
            EXPECT_NE(line.find("log_path=" + dir + "/sanitizer/asan:detect_leaks=1"),
                      std::string::npos)
                << line;
        }
    }
    // The whole set is compared, so LT_PROBE_KEPT or anything else inherited would fail it. The
    // test gave only ASAN_OPTIONS, yet the other three sanitizers' variables must be there too.
    EXPECT_EQ(names, (std::set<std::string>{"LT_PROBE_GIVEN", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                            "LSAN_OPTIONS", "TSAN_OPTIONS"}))
        << result.out;
}

TEST_F(ChildProcessTest, ItStartsInTheFolderAskedAndInAProcessGroupOfItsOwnWhenAsked)
{
    std::filesystem::create_directory(dir + "/start here");
    const struct {
        const char* name;
        std::string directory;
        bool ownGroup;
    } cases[] = {{"as the test", "", false}, {"elsewhere, apart", dir + "/start here", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // It waits on a FIFO until the test has looked at its group.
        const std::string go = dir + "/go " + c.name;
        // mkfifo fails on a path that exists, and both cases share `dir`, so the case's name is
        // part of the path.
        ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
        ChildOptions options;
        options.captureOutput = true;
        options.directory = c.directory;
        options.ownProcessGroup = c.ownGroup;
        // The FIFO's path goes in as the script's $0, so its spaces need no escaping. The shell
        // prints its folder first and then blocks opening the FIFO, so it is still alive when its
        // group is looked up.
        ChildProcess& child = Start({"sh", "-c", "pwd; read line < \"$0\"", go}, options);
        std::string said;
        ASSERT_TRUE(child.ReadUntil("\n", &said));
        const std::string folder =
            c.directory.empty() ? std::filesystem::current_path().string() : c.directory;
        EXPECT_EQ(said, folder + "\n");
        EXPECT_EQ(getpgid(child.Pid()), c.ownGroup ? child.Pid() : getpgrp());
        // This must come before Wait: the shell's read ends only with this line. The temporary
        // stream flushes and closes at the end of the statement.
        std::ofstream(go) << "go\n";
        EXPECT_EQ(ExitCode(child.Wait()), 0);
    }
    ChildOptions nowhere;
    nowhere.directory = dir + "/not there";
    EXPECT_EQ(Run({"true"}, nowhere).status, 127) << "a folder it cannot start in";
}

TEST_F(ChildProcessTest, OutputGoesWhereTheTestSaysAndInputIsEmpty)
{
    const struct {
        const char* name;
        bool capture;
        bool outputFile;
        bool errorFile;
        const char *captured, *inOutput, *inErrors;
    } cases[] = {
        {"captured, errors to a file", true, false, true, "out\n", "", "err\n"},
        {"both into one file", false, true, false, "", "out\nerr\n", ""},
        {"apart into two files", false, true, true, "", "out\n", "err\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir + "/out-" + c.name;
        const std::string errors = dir + "/err-" + c.name;
        ChildOptions options;
        options.captureOutput = c.capture;
        // An empty path stands for no file asked. With only an output file given, standard error
        // joins it there, hence "out\nerr\n" in the second case.
        options.outputFile = c.outputFile ? output : "";
        options.errorFile = c.errorFile ? errors : "";
        ChildProcess& child =
            Start({"sh", "-c", "cat; echo out; echo err >&2"}, options); // cat: stdin is empty
        // Captured output is read to its end before Wait, since a child blocked on a full pipe
        // would not exit.
        EXPECT_EQ(c.capture ? child.ReadAll() : "", c.captured);
        EXPECT_EQ(ExitCode(child.Wait()), 0);
        EXPECT_EQ(ReadText(output), c.inOutput);
        EXPECT_EQ(ReadText(errors), c.inErrors);
    }
}

TEST_F(ChildProcessTest, ADescriptorIsPassedUnderTheNumberAsked)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ChildOptions options;
    options.passFd = fds[1];
    options.passFdAs = 5;
    ChildProcess& child = Start({"sh", "-c", "echo through >&5"}, options);
    // The child has its own copy by now. With the test's write end closed, a child that ends
    // without writing makes the read below return 0 instead of blocking for good.
    close(fds[1]);
    char text[16] = {};
    // "through\n" is 8 bytes. The last byte of the buffer is left out of the read, so the text
    // stays terminated for the comparison.
    EXPECT_EQ(read(fds[0], text, sizeof text - 1), 8);
    close(fds[0]);
    EXPECT_STREQ(text, "through\n");
    EXPECT_EQ(ExitCode(child.Wait()), 0);
}

TEST_F(ChildProcessTest, WaitingIsBoundedAndStopEndsWhatDoesNotListen)
{
    // An ignored signal stays ignored across exec, and exec makes sleep the child itself, so
    // killing the child leaves no sleep behind.
    ChildProcess& child =
        Start({"sh", "-c", "trap '' TERM; exec sleep 30"}); // SIGTERM stays ignored
    ASSERT_TRUE(child.Started());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(child.Wait(0.2), -1);
    EXPECT_TRUE(child.Running());
    // It ignores SIGTERM: Stop kills it after the grace.
    EXPECT_EQ(child.Stop(SIGTERM, 0.3), -1);
    EXPECT_FALSE(child.Running());
    // About 0.5 s is expected (0.2 s of waiting, 0.3 s of grace). Staying under 20 s shows that
    // the 30 s sleep was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
}

// As a test that asks a program while the main thread starts another does.
TEST_F(ChildProcessTest, ThreadsOfATestMayStartProgramsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread adds only to its own element and the vector is never resized, so no lock is
    // needed; the result is read after the joins.
    std::vector<int> failed(4, 0);
    for (size_t t = 0; t < failed.size(); t++) {
        threads.emplace_back([this, t, &failed] {
            for (int run = 0; run < 10; run++) {
                ChildOptions options;
                // Thread and run number both go into the name, so none of the 40 runs shares an
                // error file with another.
                options.errorFile = dir + "/err-" + std::to_string(t) + "-" + std::to_string(run);
                failed[t] += Run({"true"}, options).status != 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed, std::vector<int>(failed.size(), 0));
}

TEST_F(ChildProcessTest, StatusesAndProgramsOffThePath)
{
    // A program ended by a signal has no exit code and gives -1. One that cannot be found gives
    // 127, whether looked up by name or given as a path.
    const struct {
        std::vector<std::string> argv;
        int status;
    } cases[] = {{{"true"}, 0},
                 {{"sh", "-c", "exit 7"}, 7},
                 {{"sh", "-c", "kill -KILL $$"}, -1},
                 {{"no-such-program-anywhere"}, 127},
                 {{dir + "/not-there"}, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv[0]);
        EXPECT_EQ(Run(c.argv).status, c.status);
    }
    EXPECT_TRUE(HaveProgram("sh"));
    EXPECT_FALSE(HaveProgram("no-such-program-anywhere"));
}

} // namespace
