// What the scan loop does on a scene, counted, on any number of threads:
// rows gone through, rows paired, and edge-lines (active edges stepped from
// one row to the next), summed over the slabs.
//   scan_work SCENE.pac W H FILTER THREADS
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "polyscan/render_api.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: scan_work SCENE.pac W H FILTER THREADS\n");
    return 2;
  }
  SceneInput scene;
  scene.path = argv[1];
  RenderOptions o;
  o.width = std::atoi(argv[2]);
  o.height = std::atoi(argv[3]);
  if (!filtertypeByName(argv[4], &o.filterType)) {
    std::fprintf(stderr, "scan_work: unknown filter type '%s'\n", argv[4]);
    return 2;
  }
  o.threads = std::atoi(argv[5]);
  ScanWork work;
  o.work = &work;
  std::vector<uint8_t> rgba;
  renderToRows(scene, o, &rgba);
  std::printf("rows scanned %lld, rows paired %lld, edge-lines %lld\n", static_cast<long long>(work.rowsScanned),
              static_cast<long long>(work.rowsPaired), static_cast<long long>(work.edgeLines));
  return 0;
}
