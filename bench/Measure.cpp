// Runs a command and reports what it cost the machine, from the kernel's accounting of the
// finished process (all its threads):
//   measure COMMAND [ARGS...]
// prints, after the command's own output, one line
//   measure: wall S s, cpu S s (user S, system S), cpu/wall R, voluntary switches N (N/s),
//            involuntary switches N, peak rss N KiB, status N
// Voluntary context switches are the times a thread went to sleep and was woken again: the
// program's wakeups.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: measure COMMAND [ARGS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        perror("measure: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        perror("measure: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) {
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
