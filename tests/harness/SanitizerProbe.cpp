// A program that does one thing a sanitizer reports, chosen by its argument, for the tests that
// check that such a report reaches the test that started it: "overflow" (AddressSanitizer),
// "undefined" (UndefinedBehaviorSanitizer), "leak" (LeakSanitizer, at exit), "race"
// (ThreadSanitizer); "clean" does nothing wrong.
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int* sLost = nullptr;
int sShared = 0;

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "clean";
    if (strcmp(mode, "overflow") == 0) {
        int* four = new int[4];
        volatile int past = 4;
        four[past] = 1;
        delete[] four;
    } else if (strcmp(mode, "undefined") == 0) {
        volatile int big = INT_MAX;
        volatile int more = big + 1;
        (void)more;
    } else if (strcmp(mode, "leak") == 0) {
        sLost = new int[8];
        sLost = nullptr;
    } else if (strcmp(mode, "race") == 0) {
        const auto bump = [] {
            for (int i = 0; i < 1000; i++)
                sShared = sShared + 1;
        };
        std::thread first(bump);
        std::thread second(bump);
        first.join();
        second.join();
    } else if (strcmp(mode, "clean") != 0) {
        fprintf(stderr, "sanitizer_probe: no mode %s\n", mode);
        return 2;
    }
    return 0;
}
