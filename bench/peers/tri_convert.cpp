// tri_convert lit.pac out.tri: the triangles polyscan draws from a packet
// file, as a plain triangle file for the peer renderers.
#include <cstdio>

#include "bench/peers/tri_scene.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: tri_convert in.pac out.tri\n");
    return 2;
  }
  tri_file::TriScene scene;
  if (packetsToTriangles(argv[1], &scene) != 0) return 1;
  if (!tri_file::writeTriFile(argv[2], scene)) {
    std::fprintf(stderr, "tri_convert: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu triangles, depth %g .. %g\n", scene.triangles(), scene.zMin, scene.zMax);
  return 0;
}
