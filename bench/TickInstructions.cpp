// A fixed number of ticks in one place, layout and kind of figures, for counting instructions with
// callgrind (--toggle-collect=RunTicks) and allocations per tick without it.
//   tick_instructions detached|attached time|date COUNT [polygon|skin] [settled|changing] [cold]
// The figures are polygons unless `skin` is given; frames are settled (each tick shows what the
// last showed) unless `changing` is given (each tick composes a new frame). With `cold`, more
// memory than a processor's caches hold is read before each tick, as other programs do in the
// 50 ms between two ticks of a running desktop: under callgrind --cache-sim=yes
// --toggle-collect=ColdTick the misses counted are the memory lines one tick needs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TickScene.h"

// Kept out of line and unmangled, so that callgrind can collect inside it alone.
extern "C" __attribute__((noinline)) void RunTicks(TickScene* scene, long count)
{
    for (long i = 0; i < count; i++)
        scene->Tick();
}

// The same outside the collected function: the warm-up's ticks are not counted. GCC would fold
// two such twins into one function (and so collect both) but for noipa.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, noipa))
#else
__attribute__((noinline))
#endif
void WarmUp(TickScene* scene, long count)
{
    for (long i = 0; i < count; i++)
        scene->Tick();
}

extern "C" __attribute__((noinline)) void ColdTick(TickScene* scene)
{
    scene->Tick();
}

// Reads 64 MiB, a line at a time: out of every cache, simulated or real, goes what a tick used.
__attribute__((noinline)) void EvictCaches()
{
    constexpr size_t kBytes = 64u << 20;
    static std::vector<unsigned char> memory(kBytes, 1);
    volatile unsigned sum = 0;
    for (size_t at = 0; at < kBytes; at += 64)
        sum = sum + memory[at];
}

int main(int argc, char** argv)
{
    const long count = argc >= 4 && argc <= 7 ? strtol(argv[3], nullptr, 10) : 0;
    const char* figuresName = argc >= 5 ? argv[4] : "polygon";
    const char* framesName = argc >= 6 ? argv[5] : "settled";
    const bool cold = argc >= 7 && strcmp(argv[6], "cold") == 0;
    if (count <= 0 || (strcmp(argv[1], "detached") != 0 && strcmp(argv[1], "attached") != 0) ||
        (strcmp(argv[2], "time") != 0 && strcmp(argv[2], "date") != 0) ||
        (strcmp(figuresName, "polygon") != 0 && strcmp(figuresName, "skin") != 0) ||
        (strcmp(framesName, "settled") != 0 && strcmp(framesName, "changing") != 0) ||
        (argc >= 7 && !cold)) {
        fprintf(stderr, "usage: tick_instructions detached|attached time|date COUNT "
                        "[polygon|skin] [settled|changing] [cold]\n");
        return 2;
    }
    const auto place = strcmp(argv[1], "attached") == 0 ? TickScene::Place::kAttached
                                                        : TickScene::Place::kDetached;
    const auto layout =
        strcmp(argv[2], "date") == 0 ? TickScene::Layout::kDate : TickScene::Layout::kTime;
    const auto figures = strcmp(figuresName, "skin") == 0 ? TickScene::Figures::kSkin
                                                          : TickScene::Figures::kPolygons;
    {
        const auto frames = strcmp(framesName, "changing") == 0 ? TickScene::Frames::kChanging
                                                                : TickScene::Frames::kSettled;
        TickScene scene(place, layout, figures, frames);
        if (!scene.Ready()) {
            fprintf(stderr, "tick_instructions: the replicant did not take the %s figures\n",
                    figuresName);
            return 1;
        }
        WarmUp(&scene, 100); // first frames, caches, lazily made state
        const unsigned long long before = AllocationCount();
        if (cold) {
            for (long i = 0; i < count; i++) {
                EvictCaches();
                ColdTick(&scene);
            }
        } else {
            RunTicks(&scene, count);
        }
        printf("%s %s %s %s: %.2f allocations per tick\n", figuresName, argv[1], argv[2],
               framesName,
               static_cast<double>(AllocationCount() - before) / static_cast<double>(count));
    }
    return 0;
}
