// Reads the pixels of an X window (or an area of it) many times a second and reports how long
// after each whole second of the host's wall clock its picture first changed: for a clock that
// shows seconds, the lag of its seconds figure behind the true second.
//   xlag WINDOW SECONDS [--area X,Y,W,H] [--rate HZ]
// WINDOW is an X window id (decimal or 0x hex); a negative X counts from the window's right edge.
// The reads run at HZ (default 2000) on the host's monotonic clock; each change is dated half
// way between the read that last showed the old picture and the read that first showed the new
// one, on CLOCK_REALTIME. It prints one line per whole second that it saw,
//   lag MS
// and then
//   xlag: N seconds, median M ms, p99 P ms, max X ms, reads R/s, missed K
// (missed: whole seconds with no change in the second after them).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double Now(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double percent)
{
    const size_t rank = static_cast<size_t>(std::ceil(percent / 100 * sorted.size()));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

int Usage()
{
    fprintf(stderr, "usage: xlag WINDOW SECONDS [--area X,Y,W,H] [--rate HZ]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const Window window = static_cast<Window>(strtoul(argv[1], nullptr, 0));
    const double seconds = atof(argv[2]);
    int x = 0, y = 0, width = -1, height = -1;
    double rate = 2000;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--area") == 0 &&
            sscanf(argv[i + 1], "%d,%d,%d,%d", &x, &y, &width, &height) == 4)
            continue;
        if (strcmp(argv[i], "--rate") == 0 && (rate = atof(argv[i + 1])) > 0)
            continue;
        return Usage();
    }
    if (window == 0 || seconds <= 0)
        return Usage();

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "xlag: cannot open the display\n");
        return 1;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        fprintf(stderr, "xlag: no window %s\n", argv[1]);
        return 1;
    }
    if (width < 0) {
        width = attributes.width;
        height = attributes.height;
    }
    if (x < 0)
        x += attributes.width;
    x = std::clamp(x, 0, attributes.width - 1);
    y = std::clamp(y, 0, attributes.height - 1);
    width = std::clamp(width, 1, attributes.width - x);
    height = std::clamp(height, 1, attributes.height - y);

    std::vector<char> last;
    double lastRead = 0;       // CLOCK_REALTIME of the read that showed `last`
    double pendingSecond = -1; // the whole second whose first change is awaited
    std::vector<double> lags;  // milliseconds
    long reads = 0, missed = 0;
    const double period = 1 / rate;
    const double begin = Now(CLOCK_MONOTONIC);
    double next = begin;
    while (Now(CLOCK_MONOTONIC) - begin < seconds) {
        XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        const double read = Now(CLOCK_REALTIME);
        if (image == nullptr) {
            fprintf(stderr, "xlag: the window cannot be read\n");
            return 1;
        }
        reads++;
        const size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
        const bool changed =
            !last.empty() && (last.size() != bytes || memcmp(last.data(), image->data, bytes) != 0);
        last.assign(image->data, image->data + bytes);
        XDestroyImage(image);

        const double second = std::floor(read);
        if (pendingSecond < 0) {
            pendingSecond = second + 1; // the first whole second after the start
        } else if (changed && read >= pendingSecond) {
            const double at = (lastRead + read) / 2;
            if (at < pendingSecond + 1) {
                const double lag = std::max(0.0, at - pendingSecond) * 1000;
                lags.push_back(lag);
                printf("lag %.3f\n", lag);
            } else {
                missed++;
            }
            pendingSecond = second + 1;
        } else if (read >= pendingSecond + 1) {
            missed++;
            pendingSecond = second + 1;
        }
        lastRead = read;

        next += period;
        const double now = Now(CLOCK_MONOTONIC);
        if (next > now) {
            const double wait = next - now;
            timespec pause{static_cast<time_t>(wait),
                           static_cast<long>((wait - std::floor(wait)) * 1e9)};
            nanosleep(&pause, nullptr);
        } else {
            next = now; // reads take longer than the period: as fast as they go
        }
    }
    XCloseDisplay(display);
    const double elapsed = Now(CLOCK_MONOTONIC) - begin;
    if (lags.empty()) {
        printf("xlag: 0 seconds, reads %.0f/s, missed %ld\n", reads / elapsed, missed);
        return 1;
    }
    std::sort(lags.begin(), lags.end());
    printf(
        "xlag: %zu seconds, median %.2f ms, p99 %.2f ms, max %.2f ms, reads %.0f/s, missed %ld\n",
        lags.size(), Percentile(lags, 50), Percentile(lags, 99), lags.back(), reads / elapsed,
        missed);
    return 0;
}
