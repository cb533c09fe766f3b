#pragma once
// Closed, finely tessellated meshes in device coordinates (x, y in -1..1,
// depth 0..1, orthographic): UV spheres, optionally tilted and with their
// vertices jittered (random closed meshes), and tori. Every edge is shared
// by exactly two triangles and both triangles take its ends from the same
// vertex table, as a real model's would. Shared by the benchmark scene
// writer and the closed-mesh tests.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "examples/scene_writer.h"

namespace mesh_scene {

struct P3 {
  float x, y, z;
};

struct MeshShape {
  int kind = 0;          // 0 sphere, 1 torus
  int rings = 20;        // sphere: latitude bands; torus: segments round the tube
  int segments = 40;     // segments round the axis
  float radius = 0.8f;   // sphere radius, torus: radius of the centre circle (x units)
  float tube = 0.25f;    // torus: tube radius
  float tilt = 0.0f;     // rotation about the x axis, radians
  float jitter = 0.0f;   // radial jitter (fraction of the radius), vertex angle jitter (of a cell)
  float aspect = 1.0f;   // device y units per x unit (H / W keeps circles round on W x H)
  unsigned seed = 1;
};

// The vertex table and the triangles (index triples) of the shape.
struct Mesh {
  std::vector<P3> verts;
  std::vector<int> tris;
};

inline Mesh buildMesh(const MeshShape& s) {
  Mesh m;
  std::mt19937 rng(s.seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), down(0.0f, 1.0f);
  const float pi = 3.14159265358979f;
  const float ct = std::cos(s.tilt), st = std::sin(s.tilt);
  auto place = [&](float x, float y, float z) {
    // Tilt about x, then the device mapping; depth 0.5 +- 0.4.
    const float y2 = y * ct - z * st, z2 = y * st + z * ct;
    m.verts.push_back({x, y2 / s.aspect, 0.5f + 0.4f * z2});
  };
  const int R = s.rings, S = s.segments;
  if (s.kind == 0) {
    place(0, 0, s.radius);  // north pole
    for (int i = 1; i < R; ++i) {
      for (int j = 0; j < S; ++j) {
        const float th = (static_cast<float>(i) + 0.3f * s.jitter * unit(rng)) * pi / static_cast<float>(R);
        const float ph = (static_cast<float>(j) + 0.3f * s.jitter * unit(rng)) * 2 * pi / static_cast<float>(S);
        const float r = s.radius * (1.0f - s.jitter * down(rng));
        place(r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th));
      }
    }
    place(0, 0, -s.radius);  // south pole
    const int south = 1 + (R - 1) * S;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * S + (j % S); };
    for (int j = 0; j < S; ++j) m.tris.insert(m.tris.end(), {0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i + 1 < R; ++i) {
      for (int j = 0; j < S; ++j) {
        m.tris.insert(m.tris.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
        m.tris.insert(m.tris.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
      }
    }
    for (int j = 0; j < S; ++j) m.tris.insert(m.tris.end(), {south, ring(R - 1, j + 1), ring(R - 1, j)});
  } else {
    for (int i = 0; i < S; ++i) {
      for (int j = 0; j < R; ++j) {
        const float u = static_cast<float>(i) * 2 * pi / static_cast<float>(S);
        const float v = static_cast<float>(j) * 2 * pi / static_cast<float>(R);
        const float c = s.radius + s.tube * std::cos(v);
        place(c * std::cos(u), c * std::sin(u), s.tube * std::sin(v));
      }
    }
    auto at = [&](int i, int j) { return (i % S) * R + (j % R); };
    for (int i = 0; i < S; ++i) {
      for (int j = 0; j < R; ++j) {
        m.tris.insert(m.tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        m.tris.insert(m.tris.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  }
  return m;
}

// Flat opaque triangles in eight colours, in lists of at most 7000.
inline std::vector<scene_writer::ListPlan> meshLists(const Mesh& m) {
  using namespace scene_writer;
  std::vector<ListPlan> lists;
  const size_t n = m.tris.size() / 3;
  constexpr size_t kPerList = 7000;
  for (size_t done = 0; done < n; done += kPerList) {
    ListPlan l{{}, {}, 6};
    for (int i = 0; i < 8; ++i) {
      const auto c = static_cast<uint8_t>(60 + 24 * i);
      l.surfaces.push_back({kFlat, {c, static_cast<uint8_t>(255 - c), 200, 255}});
    }
    for (size_t t = done; t < n && t < done + kPerList; ++t) {
      Poly p{{}, static_cast<int16_t>(t % 8)};
      for (int k = 0; k < 3; ++k) {
        const P3& v = m.verts[m.tris[3 * t + k]];
        p.verts.push_back(V{v.x, v.y, v.z});
      }
      l.polys.push_back(p);
    }
    lists.push_back(std::move(l));
  }
  return lists;
}

// Whether the pixel (x, y) of a W x H picture (top row 0) lies with a margin
// of two pixels inside the shape's silhouette. Conservative: a triangulated
// sphere whose vertices lie at radius r or more contains the ball of radius
// r cos(a), a the largest angle an edge spans; a face-on torus covers the
// annulus between its tube's inner circle and the outer ring's chords.
inline bool surelyInside(const MeshShape& s, int x, int y, int W, int H) {
  const float pi = 3.14159265358979f;
  // Device units per pixel: 2 / W in x, 2 / H in y (x units: H / W * aspect).
  const float px = (static_cast<float>(x) + 0.5f) * 2.0f / static_cast<float>(W) - 1.0f;
  const float py = ((static_cast<float>(y) + 0.5f) * 2.0f / static_cast<float>(H) - 1.0f) * s.aspect;
  const float d = std::sqrt(px * px + py * py);
  const float margin = 2.0f * 2.0f / static_cast<float>(W);
  const float cell = std::fmax(pi / static_cast<float>(s.rings), 2 * pi / static_cast<float>(s.segments));
  if (s.kind == 0) {
    const float inner = s.radius * (1.0f - s.jitter) * std::cos(2.0f * cell);
    return d < inner - margin;
  }
  return d > s.radius - s.tube + margin && d < (s.radius + s.tube) * std::cos(cell) - margin;
}

}  // namespace mesh_scene
