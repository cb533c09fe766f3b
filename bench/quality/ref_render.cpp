/*
 * Draws a RefScene by point sampling, one raster row at a time, so that sample storage is needed
 * for a single row only. Triangles are first prepared and listed under the rows they reach. Within
 * a row, opaque triangles compete by depth and just the winner of each sample is shaded, while
 * transparent ones are shaded at once and kept as fragments. The winners are then composited over
 * black, the visible fragments over them from back to front, and the samples averaged into pixels.
 */
#include "bench/quality/ref_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A triangle turned counter-clockwise (y up), with its edge functions.
struct Prepared {
  const RefTriangle* t;
  double x[3], y[3];
  double area2;  // twice the area, > 0
  int corner[3]; // corner k of the prepared order is t->c[corner[k]]
  double xmin, xmax, ymin, ymax;
};

bool prepare(const RefTriangle& t, Prepared* p) {
  p->t = &t;
  int order[3] = {0, 1, 2};
  double a2 = (t.c[1].x - t.c[0].x) * (t.c[2].y - t.c[0].y) - (t.c[2].x - t.c[0].x) * (t.c[1].y - t.c[0].y);
  // Triangles without area are dropped here, which is what makes the later division by area2
  // valid.
  if (a2 == 0) return false;
  if (a2 < 0) {
    // Swapping two corners reverses the winding. For (0,0), (0,4), (4,0) a2 is -16, so the order
    // becomes 0, 2, 1 and a2 becomes 16; corner[] remembers the swap so that interpolate reads the
    // right values.
    std::swap(order[1], order[2]);
    a2 = -a2;
  }
  for (int k = 0; k < 3; ++k) {
    p->corner[k] = order[k];
    p->x[k] = t.c[order[k]].x;
    p->y[k] = t.c[order[k]].y;
  }
  p->area2 = a2;
  p->xmin = std::min({p->x[0], p->x[1], p->x[2]});
  p->xmax = std::max({p->x[0], p->x[1], p->x[2]});
  p->ymin = std::min({p->y[0], p->y[1], p->y[2]});
  p->ymax = std::max({p->y[0], p->y[1], p->y[2]});
  return true;
}

// Edge from corner a to corner b of a counter-clockwise triangle: > 0 inside.
// A sample exactly on an edge belongs to the triangle for which the edge
// points up, or left when it is horizontal: of two triangles sharing the
// edge, exactly one takes it.
bool insideEdge(const Prepared& p, int a, int b, double px, double py, double* e) {
  const double dx = p.x[b] - p.x[a], dy = p.y[b] - p.y[a];
  *e = dx * (py - p.y[a]) - dy * (px - p.x[a]);
  if (*e != 0) return *e > 0;
  // Two counter-clockwise triangles run along their shared edge in opposite directions, so this
  // test holds for one of them and fails for the other.
  return dy > 0 || (dy == 0 && dx < 0);
}

struct OpaqueSample {
  // -1 marks a sample that no opaque triangle has covered; z and order mean nothing until it is
  // replaced.
  int32_t tri = -1;
  uint32_t order = 0;
  double z = 0, l1 = 0, l2 = 0;
};
struct Fragment {
  int32_t sample;
  double z;
  uint32_t order;
  uint8_t colour[4], filter[4];
};

void interpolate(const Prepared& p, double l1, double l2, double* z, double vars[7]) {
  const RefCorner& c0 = p.t->c[p.corner[0]];
  const RefCorner& c1 = p.t->c[p.corner[1]];
  const RefCorner& c2 = p.t->c[p.corner[2]];
  const double l0 = 1.0 - l1 - l2;
  *z = l0 * c0.z + l1 * c1.z + l2 * c2.z;
  // The depth test passes null to skip the seven values, which are needed only once a sample is
  // shaded.
  if (vars != nullptr)
    for (int i = 0; i < 7; ++i) vars[i] = l0 * c0.vars[i] + l1 * c1.vars[i] + l2 * c2.vars[i];
}

// Nearer, or as near and later in the file (the renderer puts the later of
// two equal spans in front).
bool inFront(double z, uint32_t order, double zOther, uint32_t orderOther) {
  return z < zOther || (z == zOther && order > orderOther);
}
}  // namespace

void combPixel(const uint8_t front[4], const uint8_t filter[4], const uint8_t back[4], uint8_t out[4]) {
  // Alpha 255 is raised to 256 so that the shift by 8 loses nothing: 200 * 256 >> 8 is 200, where
  // 200 * 255 >> 8 would be 199. It also makes the weight of the back exactly 0. With alpha 128,
  // filter 128 and back 200, the back adds 128 * 128 * 200 >> 16 = 50.
  const int af = front[3] == 255 ? 256 : front[3];
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<uint8_t>(((front[c] * af) >> 8) + ((filter[c] * (256 - af) * back[c]) >> 16));
  out[3] = static_cast<uint8_t>(((back[3] * (256 - af)) >> 8) + front[3]);
}

RefRender renderReference(const RefScene& scene, int samples) {
  const int32_t w = scene.width, h = scene.height;
  const int s = samples;
  RefRender out;
  out.picture = newPicture(w, h);
  out.edge.assign(static_cast<size_t>(w) * h, 0);

  std::vector<Prepared> tris;
  std::vector<std::vector<int32_t>> rows(h);
  for (const RefTriangle& t : scene.triangles) {
    Prepared p;
    if (!prepare(t, &p)) continue;
    const int32_t r0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(p.ymin)));
    const int32_t r1 = std::min<int32_t>(h - 1, static_cast<int32_t>(std::floor(p.ymax)));
    if (r1 < r0 || p.xmax < 0 || p.xmin > w) continue;
    // The index is taken before the push_back below, so it names the slot the triangle is about to
    // fill.
    for (int32_t r = r0; r <= r1; ++r) rows[r].push_back(static_cast<int32_t>(tris.size()));
    tris.push_back(p);
  }

  const int32_t rowSamples = w * s;  // samples across one sub-row
  std::vector<OpaqueSample> opaque(static_cast<size_t>(rowSamples) * s);
  std::vector<Fragment> glass;
  std::vector<uint8_t> result(opaque.size() * 4);
  for (int32_t r = 0; r < h; ++r) {
    std::fill(opaque.begin(), opaque.end(), OpaqueSample{});
    glass.clear();
    for (int32_t ti : rows[r]) {
      const Prepared& p = tris[ti];
      const bool isOpaque = refOpaque(scene, p.t->shader);
      // Sample columns and sub-rows whose positions can fall inside.
      const int32_t c0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(p.xmin * s - 0.5)));
      // This inverts px = (c + 0.5) / s, rounding outward. With s = 4 and xmin = 2, the first
      // column tried is 7, at 1.875, and insideEdge rejects it.
      const int32_t c1 = std::min<int32_t>(rowSamples - 1, static_cast<int32_t>(std::ceil(p.xmax * s - 0.5)));
      for (int b = 0; b < s; ++b) {
        const double py = r + (b + 0.5) / s;
        if (py < p.ymin || py > p.ymax) continue;
        for (int32_t c = c0; c <= c1; ++c) {
          const double px = (c + 0.5) / s;
          double e0, e1, e2;
          if (!insideEdge(p, 1, 2, px, py, &e0) || !insideEdge(p, 2, 0, px, py, &e1) ||
              !insideEdge(p, 0, 1, px, py, &e2))
            continue;
          // Each edge value is twice the area between the sample and that edge, so dividing by
          // area2 gives the weight of the opposite corner: e1 belongs to corner 1 and e2 to corner
          // 2.
          const double l1 = e1 / p.area2, l2 = e2 / p.area2;
          double z;
          const int32_t sample = b * rowSamples + c;
          if (isOpaque) {
            interpolate(p, l1, l2, &z, nullptr);
            OpaqueSample& o = opaque[sample];
            if (o.tri < 0 || inFront(z, p.t->order, o.z, o.order)) o = OpaqueSample{ti, p.t->order, z, l1, l2};
          } else {
            double vars[7];
            interpolate(p, l1, l2, &z, vars);
            // Whether this surface is hidden is not known yet, as an opaque triangle later in the
            // row's list may still cover it. The depth check therefore waits until the opaque
            // samples are final.
            Fragment f{sample, z, p.t->order, {}, {}};
            refShade(scene, p.t->shader, vars, f.colour, f.filter);
            glass.push_back(f);
          }
        }
      }
    }
    // Opaque winners over the transparent black background.
    for (size_t i = 0; i < opaque.size(); ++i) {
      uint8_t* px = &result[i * 4];
      std::memset(px, 0, 4);
      const OpaqueSample& o = opaque[i];
      if (o.tri < 0) continue;
      double z, vars[7];
      interpolate(tris[o.tri], o.l1, o.l2, &z, vars);
      uint8_t colour[4], filter[4];
      const uint8_t black[4] = {0, 0, 0, 0};
      refShade(scene, tris[o.tri].t->shader, vars, colour, filter);
      combPixel(colour, filter, black, px);
    }
    // Transparent surfaces in front of it, from the back forward.
    std::sort(glass.begin(), glass.end(), [](const Fragment& a, const Fragment& b) {
      if (a.sample != b.sample) return a.sample < b.sample;
      // The arguments are reversed so that the farther fragment sorts first: at one sample, depth
      // 5 is composited before depth 3. At equal depth the earlier polygon goes first and the
      // later one ends on top.
      return inFront(b.z, b.order, a.z, a.order);
    });
    for (const Fragment& f : glass) {
      const OpaqueSample& o = opaque[f.sample];
      if (o.tri >= 0 && !inFront(f.z, f.order, o.z, o.order)) continue;
      uint8_t* px = &result[static_cast<size_t>(f.sample) * 4];
      uint8_t back[4];
      std::memcpy(back, px, 4);
      combPixel(f.colour, f.filter, back, px);
    }
    // Raster rows count upward and picture rows downward: with h = 480, raster row 0 is picture
    // row 479.
    const int32_t row = h - 1 - r;
    for (int32_t i = 0; i < w; ++i) {
      float* px = out.picture.at(i, row);
      const uint8_t* first = &result[static_cast<size_t>(i) * s * 4];
      bool differs = false;
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int b = 0; b < s; ++b) {
        for (int a = 0; a < s; ++a) {
          const uint8_t* v = &result[(static_cast<size_t>(b) * rowSamples + i * s + a) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += v[c];
          // Any difference in the four bytes marks the pixel, so a colour gradient inside one
          // surface can mark it as well as a real edge.
          differs = differs || std::memcmp(v, first, 4) != 0;
        }
      }
      for (int c = 0; c < 4; ++c) px[c] = static_cast<float>(sum[c]) / static_cast<float>(s * s);
      out.edge[static_cast<size_t>(row) * w + i] = differs ? 1 : 0;
    }
  }
  return out;
}
