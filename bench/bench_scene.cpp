// Writes a benchmark scene: bench_scene nPolys out.pac [seed]. Random
// triangles, flat and gouraud, over the whole window; their size shrinks
// with their number so that about four surfaces lie over every pixel at
// any count, and the frame's cost grows with the polygons, not the area.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "examples/scene_writer.h"

using namespace scene_writer;

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "Usage: bench_scene nPolys out.pac [seed]\n");
    return 2;
  }
  const long n = std::strtol(argv[1], nullptr, 10);
  if (n < 1 || n > 1000000) {
    std::fprintf(stderr, "bench_scene: nPolys must be 1 to 1000000\n");
    return 2;
  }
  std::mt19937 rng(argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(0.05f, 0.95f), light(0.0f, 256.0f);
  std::uniform_int_distribution<int> byte(40, 255);
  // A triangle of side s covers s*s/2 of the 4 square units: depth 4 wants
  // n * s*s/2 = 16.
  const float side = std::sqrt(32.0f / static_cast<float>(n));
  // Lists hold at most 30000 vertices (16-bit counts, four per triangle).
  constexpr long kPerList = 7000;
  std::vector<ListPlan> lists;
  for (long done = 0; done < n; done += kPerList) {
    ListPlan l{{}, {}, 6};
    for (int i = 0; i < 8; ++i) {
      const uint8_t c[4] = {static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
                            static_cast<uint8_t>(byte(rng)), 255};
      l.surfaces.push_back({i % 2 == 0 ? kFlat : kGouraud, {c[0], c[1], c[2], c[3]}});
    }
    const long count = std::min(kPerList, n - done);
    for (long i = 0; i < count; ++i) {
      const float cx = unit(rng), cy = unit(rng);
      Poly p{{}, static_cast<int16_t>(i % 8)};
      for (int k = 0; k < 3; ++k) {
        V v{std::clamp(cx + side * unit(rng), -1.0f, 1.0f), std::clamp(cy + side * unit(rng), -1.0f, 1.0f),
            depth(rng)};
        v.f[0] = light(rng);
        p.verts.push_back(v);
      }
      l.polys.push_back(p);
    }
    lists.push_back(std::move(l));
  }
  return writeScene(argv[2], lists) ? 0 : 1;
}
