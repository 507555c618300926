// A fixed number of ticks in one place and layout, for counting instructions with callgrind
// (--toggle-collect=RunTicks) and allocations per tick without it.
//   tick_instructions detached|attached time|date COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TickScene.h"

// Kept out of line and unmangled, so that callgrind can collect inside it alone.
extern "C" __attribute__((noinline)) void RunTicks(TickScene* scene, long count)
{
    for (long i = 0; i < count; i++)
        scene->Tick();
}

int main(int argc, char** argv)
{
    const long count = argc == 4 ? strtol(argv[3], NULL, 10) : 0;
    if (count <= 0 || (strcmp(argv[1], "detached") != 0 && strcmp(argv[1], "attached") != 0) ||
        (strcmp(argv[2], "time") != 0 && strcmp(argv[2], "date") != 0)) {
        fprintf(stderr, "usage: tick_instructions detached|attached time|date COUNT\n");
        return 2;
    }
    const auto place = strcmp(argv[1], "attached") == 0 ? TickScene::Place::kAttached
                                                        : TickScene::Place::kDetached;
    const auto layout =
        strcmp(argv[2], "date") == 0 ? TickScene::Layout::kDate : TickScene::Layout::kTime;
    {
        TickScene scene(place, layout);
        RunTicks(&scene, 100); // warm up: first frames, caches, lazily made state
        const unsigned long long before = AllocationCount();
        RunTicks(&scene, count);
        printf("%s %s: %.2f allocations per tick\n", argv[1], argv[2],
               static_cast<double>(AllocationCount() - before) / static_cast<double>(count));
    }
    return 0;
}
