// The renderer's hot kernels, one frame or one row at a time: edge stepping
// alone (-F: no spans), edge stepping with the span sweep (-X: spans swept,
// not drawn), the whole frame, and the run builders on a piece stream.
// Scenes come from bench_scene; pass one with --scene=FILE (default: 3000
// triangles written next to the binary by the CMake rule).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/disp_params.h"
#include "display/display.h"
#include "polyscan/aascan.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/read_packets.h"
#include "polyscan/render_api.h"
#include "polyscan/render_setup.h"
#include "polyscan/run_build.h"
#include "polyscan/skeleton.h"
#include "runtime/memory.h"
#include "scene/attr_desc.h"
#include "scene/attr_types.h"
#include "shading/shaders.h"

namespace {

std::string gScene = BENCH_DEFAULT_SCENE;

// One frame on a window of w x h without sinks: set up, read and filed
// outside the timing, scanned inside it.
void scanFrame(benchmark::State& state, int32_t renderFlags) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  const auto filterType = static_cast<int16_t>(state.range(2));
  Display display{};
  display.window.width = w;
  display.window.height = h;
  DispParams params{};
  params.filtertype = filterType;
  params.screenxsize = 4.0f;
  params.screenysize = 3.0f;
  for (auto _ : state) {
    state.PauseTiming();
    OutputDesc* od = newOutputDesc();
    takeRef(od);
    initOutputDesc(od, &params, renderFlags, &display, "");
    initAttrTypes();
    addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
    Skeleton* s = initRenderCore(od, params.screenxsize, params.screenysize, 0);
    s->checkIntr = nullptr;
    readPackets(gScene.c_str(), renderActions, nullptr, s);
    state.ResumeTiming();
    aascan(s, od, nullptr, nullptr, filterType);
    state.PauseTiming();
    cleanOutputDesc(od);
    releaseRef(od);
    freeAttrTypes();
    freeRenderCore(s);
    state.ResumeTiming();
  }
}

void BM_EdgeStepping(benchmark::State& state) { scanFrame(state, RF_NO_SPANS); }
void BM_SpanSweep(benchmark::State& state) { scanFrame(state, RF_NO_DRAW); }
void BM_WholeFrame(benchmark::State& state) { scanFrame(state, 0); }

void frameArgs(benchmark::internal::Benchmark* b) {
  for (int ft : {1, 2, 4}) b->Args({640, 480, ft});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_EdgeStepping)->Apply(frameArgs);
BENCHMARK(BM_SpanSweep)->Apply(frameArgs);
BENCHMARK(BM_WholeFrame)->Apply(frameArgs);

// A row of 640 pixels in pieces of random widths, a quarter of them inside
// one pixel: what a busy scan line hands the run builder.
std::vector<PixelShade> busyRow(int32_t w, int32_t pieces) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<Fix1616> cut(1, w * kOne1616 - 1);
  std::vector<Fix1616> ends;
  for (int i = 1; i < pieces; ++i) ends.push_back(cut(rng));
  ends.push_back(w * kOne1616);
  std::sort(ends.begin(), ends.end());
  std::vector<PixelShade> row;
  Fix1616 x = 0;
  for (Fix1616 e : ends) {
    PixelShade p{};
    p.colour[0] = static_cast<uint8_t>(rng());
    p.colour[1] = static_cast<uint8_t>(rng());
    p.colour[2] = static_cast<uint8_t>(rng());
    p.colour[3] = 255;
    p.coverage = e - x;
    x = e;
    row.push_back(p);
  }
  return row;
}

// Rows through the builder of the filter type, sinks off; per row.
void BM_RunBuild(benchmark::State& state) {
  const auto filterType = static_cast<int16_t>(state.range(0));
  const auto pieces = static_cast<int32_t>(state.range(1));
  constexpr int32_t w = 640, h = 60;
  Display display{};
  display.window.width = w;
  display.window.height = h;
  DispParams params{};
  params.filtertype = filterType;
  OutputDesc* od = newOutputDesc();
  takeRef(od);
  initOutputDesc(od, &params, 0, &display, "");
  const std::vector<PixelShade> row = busyRow(w, pieces);
  int32_t r = od->height - 1;
  for (auto _ : state) {
    Fix1616 x = 0;
    for (const PixelShade& p : row) {
      od->runMth(od, &p, r, x, x + p.coverage);
      x += p.coverage;
    }
    if (--r < 0) {
      state.PauseTiming();
      initRunBuild();
      r = od->height - 1;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * w);
  // The row builder never ran: nothing for the clean-up to complete.
  for (int16_t*& buf : od->rowBufs) {
    if (buf != nullptr) freeBytes(buf);
    buf = nullptr;
  }
  releaseRef(od);
}
BENCHMARK(BM_RunBuild)->ArgsProduct({{0, 1, 2, 4}, {8, 200, 2000}});

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--scene=", 8) == 0) gScene = argv[i] + 8;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
