// Runs a command and reports what it cost the machine, from the kernel's accounting of the
// finished process (all its threads):
//   measure [--for SECONDS] COMMAND [ARGS...]
// With --for, a command that runs until stopped gets SIGTERM after that many seconds.
// prints, after the command's own output, one line
//   measure: wall S s, cpu S s (user S, system S), cpu/wall R, voluntary switches N (N/s),
//            involuntary switches N, peak rss N KiB, status N
// Voluntary context switches are the times a thread went to sleep and was woken again: the
// program's wakeups.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    unsigned seconds = 0;
    if (argc > 2 && strcmp(argv[1], "--for") == 0) {
        char* end = nullptr;
        const long value = strtol(argv[2], &end, 10);
        if (*end != '\0' || value < 1 || value > 86400) {
            fprintf(stderr, "measure: --for wants whole seconds from 1 to 86400\n");
            return 2;
        }
        seconds = static_cast<unsigned>(value);
        first = 3;
    }
    if (argc <= first) {
        fprintf(stderr, "usage: measure [--for SECONDS] COMMAND [ARGS...]\n");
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
    if (seconds > 0) {
        sChild = child;
        struct sigaction action = {};
        action.sa_handler = OnAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
        alarm(seconds);
    }
    int status = 0;
    rusage usage = {};
    pid_t waited;
    while ((waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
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
    printf("measure: wall %.2f s, cpu %.3f s (user %.3f, system %.3f), cpu/wall %.4f, "
           "voluntary switches %ld (%.1f/s), involuntary switches %ld, peak rss %ld KiB, "
           "status %d\n",
           wall, user + system, user, system, (user + system) / wall, usage.ru_nvcsw,
           static_cast<double>(usage.ru_nvcsw) / wall, usage.ru_nivcsw, usage.ru_maxrss, code);
    return code;
}
