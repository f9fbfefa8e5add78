// The display's hot paths under Google Benchmark: the whole alignment pattern drawn through the
// display operations on a bound headless machine, and the renderer's RGB picture of a full text
// screen (the colour chart) and of the pattern, as the window makes one for every new screen.
#include <benchmark/benchmark.h>

#include "alignment/alignment.h"
#include "bench/screens.h"
#include "display/host.h"
#include "display/services.h"
#include "support/run.h"
#if __has_include("display/renderer.h")
#include "display/renderer.h"
#define TELSKAR_BENCH_RENDERER 1
#endif

namespace {

// DrawLineGrid, DrawCrossGrid and DrawTestWords once per iteration, on a machine bound by
// display::Run as the program has it. Drawing the same pattern over itself does the same work
// (every pixel and glyph is set again), so the screen is not cleared between iterations.
void BM_AlignmentPatternDrawing(benchmark::State& state) {
  display::Machine machine(display::Adapter::kCga, /*graphics_shown=*/true);
  display::headless::Headless frontend;
  display::Run(machine, frontend, [&] {
    SetGraphicsMode();
    for (auto _ : state) {
      telskar::DrawLineGrid();
      telskar::DrawCrossGrid();
      telskar::DrawTestWords();
      benchmark::DoNotOptimize(machine.bitmap.data());
      benchmark::ClobberMemory();
    }
    EndProgram();
  });
}
BENCHMARK(BM_AlignmentPatternDrawing)->Unit(benchmark::kMicrosecond);

#if TELSKAR_BENCH_RENDERER
void RenderScreen(benchmark::State& state, const char* name) {
  const display::Machine machine = bench::ScreenNamed(name);
  for (auto _ : state) {
    display::Picture picture = display::Render(machine, display::BlinkPhase{});
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}
// The colour chart: all 2000 cells of a text screen, every colour pair in use.
void BM_RenderTextScreen(benchmark::State& state) {
  RenderScreen(state, "chart");
}
void BM_RenderPattern(benchmark::State& state) {
  RenderScreen(state, "pattern");
}
BENCHMARK(BM_RenderTextScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPattern)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
