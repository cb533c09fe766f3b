// cairo_peer W H scene.tri [out.png]: cairo fills the triangle file with
// its anti-aliased fill, far to near (painter's order: cairo has no depth
// buffer), one path and fill per triangle in the mean colour of its three
// vertices (a solid source: cairo fills do not interpolate vertex colours).
// Prints the frame time in ms on stdout: reading the file, sorting by depth,
// clearing, filling and flushing the surface. Creating the surface is not
// timed.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "bench/peers/frame_clock.h"
#include "bench/peers/tri_file.h"

namespace {

// Triangle indices from far to near by mean depth; equal depths keep the
// file order, so the later one is painted over the earlier.
std::vector<uint32_t> farToNear(const tri_file::TriScene& scene) {
  std::vector<float> depth(scene.triangles());
  for (size_t t = 0; t < depth.size(); ++t) {
    const tri_file::TriVertex* v = &scene.verts[t * 3];
    depth[t] = v[0].z + v[1].z + v[2].z;
  }
  std::vector<uint32_t> order(depth.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return depth[a] > depth[b]; });
  return order;
}

void fillTriangles(cairo_t* cr, const tri_file::TriScene& scene, const std::vector<uint32_t>& order, int w,
                   int h) {
  const double sx = w / 2.0, sy = h / 2.0;
  for (uint32_t t : order) {
    const tri_file::TriVertex* v = &scene.verts[static_cast<size_t>(t) * 3];
    double c[4];
    for (int k = 0; k < 4; ++k) c[k] = (v[0].rgba[k] + v[1].rgba[k] + v[2].rgba[k]) / (3.0 * 255.0);
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
    // Device y points up; cairo's rows start at the top.
    cairo_move_to(cr, (v[0].x + 1.0) * sx, (1.0 - v[0].y) * sy);
    cairo_line_to(cr, (v[1].x + 1.0) * sx, (1.0 - v[1].y) * sy);
    cairo_line_to(cr, (v[2].x + 1.0) * sx, (1.0 - v[2].y) * sy);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "Usage: cairo_peer W H scene.tri [out.png]\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  if (w < 1 || h < 1 || w > 16384 || h > 16384) {
    std::fprintf(stderr, "cairo_peer: bad size\n");
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cairo_peer: no surface\n");
    return 1;
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

  const double start = nowMs();
  tri_file::TriScene scene;
  const std::string error = tri_file::readTriFile(argv[3], &scene);
  if (!error.empty()) {
    std::fprintf(stderr, "cairo_peer: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint32_t> order = farToNear(scene);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  fillTriangles(cr, scene, order, w, h);
  cairo_surface_flush(surface);
  const double ms = nowMs() - start;

  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cairo_peer: %s\n", cairo_status_to_string(cairo_status(cr)));
    return 1;
  }
  std::printf("%.3f\n", ms);
  if (argc == 5) cairo_surface_write_to_png(surface, argv[4]);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
