// Runs a command and reports what it cost the machine.
//   measure [--for SECONDS [--warm SECONDS]] [--with PID]... [--report FILE] COMMAND [ARGS...]
// With --for, a command that runs until stopped gets SIGTERM after that many seconds (after the
// warm-up and that many, with --warm). It prints, after the command's own output (or appends to
// FILE), the kernel's accounting of the finished process (all its threads):
//   measure: wall S s, cpu S s (user S, system S), cpu/wall R, voluntary switches N (N/s),
//            involuntary switches N, peak rss N KiB, status N
// and with --warm also what its threads cost over the --for seconds after the warm-up alone, so
// that its start is left out, alone and together with the --with processes (an X server, a
// terminal multiplexer: the share of the machine that drawing the command's picture costs):
//   measure: steady S s: cpu S s, cpu/wall R, voluntary switches N (N/s); together with K
//            more: cpu S s, cpu/wall R, voluntary switches N (N/s)
// and then one line for each of the command's threads that lived through the whole measurement:
//   measure: steady thread NAME: cpu/wall R, voluntary switches N (N/s)
// Steady figures come from /proc (each thread's time on a processor in nanoseconds and its
// voluntary switches), so threads that end during the measurement are not in them. Voluntary
// context switches are the times a thread went to sleep and was woken again: the wakeups.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t sChild = 0;

void OnAlarm(int)
{
    if (sChild > 0)
        kill(sChild, SIGTERM);
}

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// What the living threads of some processes have cost so far.
struct Cost {
    long long nanoseconds = 0; // on a processor
    long long wakeups = 0;     // voluntary context switches
};

// What each thread of a process has cost so far, by thread id, with its name.
struct ThreadCost {
    std::string name;
    Cost cost;
};

void AddThreadsOf(pid_t process, Cost* cost, std::map<long, ThreadCost>* threads = nullptr)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr)
        return;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        Cost own;
        long long ran = 0;
        if (std::ifstream(task + "/schedstat") >> ran)
            own.nanoseconds = ran;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                own.wakeups = std::atoll(line.c_str() + line.find(':') + 1);
        }
        cost->nanoseconds += own.nanoseconds;
        cost->wakeups += own.wakeups;
        if (threads != nullptr) {
            std::string name;
            std::getline(std::ifstream(task + "/comm"), name);
            (*threads)[std::atol(entry->d_name)] = ThreadCost{name, own};
        }
    }
    closedir(folder);
}

long ParseSeconds(const char* text, const char* flag)
{
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 86400) {
        fprintf(stderr, "measure: %s wants whole seconds from 1 to 86400\n", flag);
        exit(2);
    }
    return value;
}

// Sleeps until `until`; false if the child ended first (it is then reaped into *status).
bool SleepWhileRunning(pid_t child, std::chrono::steady_clock::time_point until, int* status,
                       rusage* usage)
{
    while (std::chrono::steady_clock::now() < until) {
        if (wait4(child, status, WNOHANG, usage) == child)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void PrintCost(FILE* out, const Cost& cost, double wall)
{
    fprintf(out, "cpu %.6f s, cpu/wall %.6f, voluntary switches %lld (%.2f/s)",
            static_cast<double>(cost.nanoseconds) / 1e9,
            static_cast<double>(cost.nanoseconds) / 1e9 / wall, cost.wakeups,
            static_cast<double>(cost.wakeups) / wall);
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    long seconds = 0, warm = 0;
    std::vector<pid_t> others;
    const char* report = nullptr;
    while (first + 1 < argc && strncmp(argv[first], "--", 2) == 0) {
        const std::string flag = argv[first];
        if (flag == "--for")
            seconds = ParseSeconds(argv[first + 1], "--for");
        else if (flag == "--warm")
            warm = ParseSeconds(argv[first + 1], "--warm");
        else if (flag == "--with")
            others.push_back(static_cast<pid_t>(atol(argv[first + 1])));
        else if (flag == "--report")
            report = argv[first + 1];
        else
            break;
        first += 2;
    }
    if (argc <= first || (warm > 0 && seconds == 0)) {
        fprintf(stderr, "usage: measure [--for SECONDS [--warm SECONDS]] [--with PID]... "
                        "[--report FILE] COMMAND [ARGS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        perror("measure: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[first], argv + first);
        perror("measure: exec");
        _exit(127);
    }

    int status = 0;
    rusage usage = {};
    bool reaped = false;
    Cost ownBefore, ownAfter, allBefore, allAfter;
    std::map<long, ThreadCost> threadsBefore, threadsAfter;
    double steadyWall = 0;
    if (warm > 0) {
        // The samples come from this thread, so the end is sent from here too.
        const auto sampled = start + std::chrono::seconds(warm);
        reaped = !SleepWhileRunning(child, sampled, &status, &usage);
        const auto from = std::chrono::steady_clock::now();
        AddThreadsOf(child, &ownBefore, &threadsBefore);
        allBefore = ownBefore;
        for (pid_t other : others)
            AddThreadsOf(other, &allBefore);
        if (!reaped)
            reaped =
                !SleepWhileRunning(child, sampled + std::chrono::seconds(seconds), &status, &usage);
        const auto to = std::chrono::steady_clock::now();
        AddThreadsOf(child, &ownAfter, &threadsAfter);
        allAfter = ownAfter;
        for (pid_t other : others)
            AddThreadsOf(other, &allAfter);
        steadyWall = std::chrono::duration<double>(to - from).count();
        if (!reaped)
            kill(child, SIGTERM);
    } else if (seconds > 0) {
        sChild = child;
        struct sigaction action = {};
        action.sa_handler = OnAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
        alarm(static_cast<unsigned>(seconds));
    }
    pid_t waited = reaped ? child : -1;
    while (!reaped && (waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != child) {
        perror("measure: wait4");
        return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double user = Seconds(usage.ru_utime);
    const double system = Seconds(usage.ru_stime);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    fflush(stdout);
    FILE* out = report != nullptr ? fopen(report, "a") : stdout;
    if (out == nullptr) {
        perror("measure: report");
        return 1;
    }
    fprintf(out,
            "measure: wall %.2f s, cpu %.3f s (user %.3f, system %.3f), cpu/wall %.4f, "
            "voluntary switches %ld (%.1f/s), involuntary switches %ld, peak rss %ld KiB, "
            "status %d\n",
            wall, user + system, user, system, (user + system) / wall, usage.ru_nvcsw,
            static_cast<double>(usage.ru_nvcsw) / wall, usage.ru_nivcsw, usage.ru_maxrss, code);
    if (warm > 0 && ownAfter.nanoseconds > 0) {
        Cost own{ownAfter.nanoseconds - ownBefore.nanoseconds,
                 ownAfter.wakeups - ownBefore.wakeups};
        Cost all{allAfter.nanoseconds - allBefore.nanoseconds,
                 allAfter.wakeups - allBefore.wakeups};
        fprintf(out, "measure: steady %.2f s: ", steadyWall);
        PrintCost(out, own, steadyWall);
        fprintf(out, "; together with %zu more: ", others.size());
        PrintCost(out, all, steadyWall);
        fprintf(out, "\n");
        for (const auto& [id, after] : threadsAfter) {
            const auto before = threadsBefore.find(id);
            if (before == threadsBefore.end())
                continue;
            const Cost thread{after.cost.nanoseconds - before->second.cost.nanoseconds,
                              after.cost.wakeups - before->second.cost.wakeups};
            fprintf(out,
                    "measure: steady thread %s: cpu/wall %.6f, voluntary switches %lld (%.2f/s)\n",
                    after.name.c_str(), static_cast<double>(thread.nanoseconds) / 1e9 / steadyWall,
                    thread.wakeups, static_cast<double>(thread.wakeups) / steadyWall);
        }
    } else if (warm > 0) {
        fprintf(out, "measure: steady: the command ended before the measurement\n");
    }
    if (out != stdout)
        fclose(out);
    return code;
}
