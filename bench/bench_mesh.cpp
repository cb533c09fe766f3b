// Writes a closed-mesh benchmark scene:
//   bench_mesh sphere|torus rings segments out.pac [tilt jitter seed aspect]
// A UV sphere of 2 * segments * (rings - 1) triangles or a torus of
// 2 * segments * rings, flat and opaque, over most of the window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/mesh_scene.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 9) {
    std::fprintf(stderr, "Usage: bench_mesh sphere|torus rings segments out.pac [tilt jitter seed aspect]\n");
    return 2;
  }
  mesh_scene::MeshShape s;
  s.kind = std::strcmp(argv[1], "torus") == 0 ? 1 : 0;
  s.rings = std::atoi(argv[2]);
  s.segments = std::atoi(argv[3]);
  if (s.rings < 3 || s.segments < 3 || s.rings > 4000 || s.segments > 4000) {
    std::fprintf(stderr, "bench_mesh: rings and segments must be 3 to 4000\n");
    return 2;
  }
  if (argc > 5) s.tilt = std::strtof(argv[5], nullptr);
  if (argc > 6) s.jitter = std::strtof(argv[6], nullptr);
  if (argc > 7) s.seed = static_cast<unsigned>(std::strtoul(argv[7], nullptr, 10));
  if (argc > 8) s.aspect = std::strtof(argv[8], nullptr);
  if (s.kind == 1) s.radius = 0.6f;
  return scene_writer::writeScene(argv[4], mesh_scene::meshLists(mesh_scene::buildMesh(s))) ? 0 : 1;
}
