// Wakes 20 times a second and does nothing else, until stopped: what ticking at the clock's rate
// costs at the least on this host, the floor under the desktop's own figures.
#include <ctime>

int main()
{
    constexpr long kPeriod = 50000000; // nanoseconds
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (true) {
        next.tv_nsec += kPeriod;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
