// The cost of one tick of the clock: time, and heap allocations in steady state.
#include <benchmark/benchmark.h>

#include <vector>

#include "TickScene.h"

namespace {

using Place = TickScene::Place;
using Layout = TickScene::Layout;
using Figures = TickScene::Figures;
using Frames = TickScene::Frames;

constexpr int kWarmUpTicks = 100;

void ReportAllocations(benchmark::State& state, unsigned long long before)
{
    const double ticks = static_cast<double>(state.iterations());
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - before) / ticks);
}

// Ticks the scene until its frames come as a running desktop's do; false (the benchmark skipped)
// when the replicant did not take the chosen figures.
bool WarmUp(benchmark::State& state, TickScene& scene)
{
    if (!scene.Ready()) {
        state.SkipWithError("the replicant did not take the chosen figures");
        return false;
    }
    for (int i = 0; i < kWarmUpTicks; i++)
        scene.Tick();
    return true;
}

// 'Keep' handled with Render, as the window's thread does it.
void Tick(benchmark::State& state, Place place, Layout layout, Figures figures,
          Frames frames = Frames::kSettled)
{
    TickScene scene(place, layout, figures, frames);
    if (!WarmUp(state, scene))
        return;
    const unsigned long long before = AllocationCount();
    for (auto _ : state)
        scene.Tick();
    ReportAllocations(state, before);
}

// What other programs do to the caches in the 50 ms between two ticks of a running desktop:
// reads over more memory than the processor's caches hold, so that the tick finds its code and
// data in memory alone, as on a shared machine.
void EvictCaches()
{
    constexpr size_t kBytes = 96u << 20;
    constexpr size_t kLine = 64;
    static std::vector<unsigned char> memory(kBytes, 1);
    unsigned sum = 0;
    for (size_t at = 0; at < kBytes; at += kLine)
        sum += memory[at];
    benchmark::DoNotOptimize(sum);
}

// Tick on a cold cache: what one tick of a desktop on a busy machine costs.
void ColdTick(benchmark::State& state, Place place, Layout layout, Figures figures,
              Frames frames = Frames::kSettled)
{
    TickScene scene(place, layout, figures, frames);
    if (!WarmUp(state, scene))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
        scene.Tick();
    }
}

// The same without the tick: what the timing itself costs on a cold cache.
void ColdNothing(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
    }
}

// The whole way from the runner's period to the handled tick, threads and messages included.
void DeliveredTick(benchmark::State& state, Layout layout)
{
    TickScene scene(Place::kAttached, layout);
    for (int i = 0; i < kWarmUpTicks; i++)
        scene.DeliveredTick();
    const unsigned long long before = AllocationCount();
    for (auto _ : state)
        scene.DeliveredTick();
    ReportAllocations(state, before);
}

// What DeliveredTick spends on waiting for the window: one message to it and its reply.
void WindowRoundTrip(benchmark::State& state)
{
    TickScene scene(Place::kAttached, Layout::kTime);
    for (int i = 0; i < kWarmUpTicks; i++)
        scene.RoundTrip();
    const unsigned long long before = AllocationCount();
    for (auto _ : state)
        scene.RoundTrip();
    ReportAllocations(state, before);
}

} // namespace

BENCHMARK_CAPTURE(Tick, detached_time, Place::kDetached, Layout::kTime, Figures::kPolygons);
BENCHMARK_CAPTURE(Tick, detached_date, Place::kDetached, Layout::kDate, Figures::kPolygons);
BENCHMARK_CAPTURE(Tick, attached_time, Place::kAttached, Layout::kTime, Figures::kPolygons);
BENCHMARK_CAPTURE(Tick, attached_date, Place::kAttached, Layout::kDate, Figures::kPolygons);
BENCHMARK_CAPTURE(Tick, skin_detached_time, Place::kDetached, Layout::kTime, Figures::kSkin);
BENCHMARK_CAPTURE(Tick, skin_detached_date, Place::kDetached, Layout::kDate, Figures::kSkin);
BENCHMARK_CAPTURE(Tick, skin_attached_time, Place::kAttached, Layout::kTime, Figures::kSkin);
BENCHMARK_CAPTURE(Tick, skin_attached_date, Place::kAttached, Layout::kDate, Figures::kSkin);
BENCHMARK_CAPTURE(Tick, changing_attached_time, Place::kAttached, Layout::kTime, Figures::kPolygons,
                  Frames::kChanging);
BENCHMARK_CAPTURE(Tick, changing_attached_date, Place::kAttached, Layout::kDate, Figures::kPolygons,
                  Frames::kChanging);
BENCHMARK_CAPTURE(Tick, changing_skin_attached_time, Place::kAttached, Layout::kTime,
                  Figures::kSkin, Frames::kChanging);
BENCHMARK_CAPTURE(Tick, changing_skin_attached_date, Place::kAttached, Layout::kDate,
                  Figures::kSkin, Frames::kChanging);
BENCHMARK_CAPTURE(ColdTick, attached_time, Place::kAttached, Layout::kTime, Figures::kPolygons)
    ->Iterations(300);
BENCHMARK_CAPTURE(ColdTick, changing_attached_time, Place::kAttached, Layout::kTime,
                  Figures::kPolygons, Frames::kChanging)
    ->Iterations(300);
BENCHMARK_CAPTURE(ColdTick, skin_attached_time, Place::kAttached, Layout::kTime, Figures::kSkin)
    ->Iterations(300);
BENCHMARK_CAPTURE(ColdTick, changing_skin_attached_time, Place::kAttached, Layout::kTime,
                  Figures::kSkin, Frames::kChanging)
    ->Iterations(300);
BENCHMARK(ColdNothing)->Iterations(300);
BENCHMARK_CAPTURE(DeliveredTick, time, Layout::kTime);
BENCHMARK_CAPTURE(DeliveredTick, date, Layout::kDate);
BENCHMARK(WindowRoundTrip);

BENCHMARK_MAIN();
