/*
 * Measures how much of the hemisphere over each corner of a model is hidden by the model's own
 * triangles. cornerOcclusion builds an Embree scene, maps each corner to the first one with the
 * same place and normal, and lets its threads trace only those first corners. The threads read the
 * scene and the directions in common, claim corners in chunks from an atomic counter and write
 * separate elements of the result. After they have joined, a last pass copies each first corner's
 * share to the rest of its group.
 */
#include "render/ambient_occlusion.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace {
struct Frame {
  Vec3 t, b, n;
};
// n must be of unit length, as it is returned unchanged. The helper axis is x unless n lies within
// about 26 degrees of it, then y, so the cross product is at least 0.43 long and normalises well.
Frame frameOf(Vec3 n) {
  const Vec3 a = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 t = normalise(cross(a, n));
  return {t, cross(n, t), n};
}

// Cosine-weighted directions about +z: rings of equal share, turned by the
// golden angle.
std::vector<Vec3> hemisphere(int rays) {
  std::vector<Vec3> dirs;
  const float golden = 2.39996323f;
  for (int i = 0; i < rays; ++i) {
    // The half step keeps rays off the pole and the horizon: 4 rays take u = 0.125, 0.375, 0.625
    // and 0.875. Points even over the unit disc, lifted to the hemisphere, are cosine-weighted, so
    // a plain count of hits gives the weighted share.
    const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(rays);
    const float r = std::sqrt(u), phi = golden * static_cast<float>(i);
    dirs.push_back({r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1 - u))});
  }
  return dirs;
}

// Owns both Embree handles, hence no copies: two would release them twice. The null tests let it
// clean up after a buildTracer that stopped halfway.
struct Tracer {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  Tracer() = default;
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  ~Tracer() {
    if (scene != nullptr) rtcReleaseScene(scene);
    if (device != nullptr) rtcReleaseDevice(device);
  }
};

int buildTracer(const Model& model, Tracer* tr) {
  tr->device = rtcNewDevice(nullptr);
  if (tr->device == nullptr) return 1;
  tr->scene = rtcNewScene(tr->device);
  RTCGeometry geom = rtcNewGeometry(tr->device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const size_t n = model.tris.size();
  auto* v = static_cast<float*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * n));
  auto* idx = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
  if (v == nullptr || idx == nullptr) {
    rtcReleaseGeometry(geom);
    return 1;
  }
  // Triangles share no vertices, so the indices just count up: corner 2 of triangle 5 is vertex
  // 17, with its floats at v[51] to v[53].
  for (size_t t = 0; t < n; ++t)
    for (size_t k = 0; k < 3; ++k) {
      const Vec3& p = model.tris[t].p[k];
      v[9 * t + 3 * k] = p.x, v[9 * t + 3 * k + 1] = p.y, v[9 * t + 3 * k + 2] = p.z;
      idx[3 * t + k] = static_cast<unsigned>(3 * t + k);
    }
  rtcCommitGeometry(geom);
  rtcAttachGeometry(tr->scene, geom);
  // The scene keeps its own reference to the attached geometry, so this one can go.
  rtcReleaseGeometry(geom);
  rtcCommitScene(tr->scene);
  return rtcGetDeviceError(tr->device) == RTC_ERROR_NONE ? 0 : 1;
}

// A corner's place and normal, bit for bit: the key of its group.
struct CornerKey {
  float v[6];
  bool operator==(const CornerKey& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct CornerHash {
  size_t operator()(const CornerKey& k) const {
    uint64_t h = 1469598103934665603ull;
    uint32_t bits[6];
    std::memcpy(bits, k.v, sizeof bits);
    for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
}  // namespace

int cornerOcclusion(const Model& model, int rays, float reach, int threads, std::vector<float>* occlusion, bool back) {
  const size_t n = model.tris.size();
  occlusion->assign(3 * n, 0.0f);
  if (n == 0 || rays <= 0) return 0;
  // Corner numbers are kept in 32 bits, so 3 * n has to fit.
  if (n > UINT32_MAX / 3) return 1;
  Tracer tr;
  if (buildTracer(model, &tr) != 0) return 1;
  const std::vector<Vec3> dirs = hemisphere(rays);
  const float diag = std::max(length(model.boxMax - model.boxMin), 1e-6f);
  // Rays start this far off the surface, 0.001 for a box diagonal of 10. With tnear at 0, this
  // lift alone keeps them from hitting the triangles that meet at the corner.
  const float eps = diag * 1e-4f;
  // One representative corner per group.
  std::vector<uint32_t> same(3 * n);
  {
    std::unordered_map<CornerKey, uint32_t, CornerHash> seen;
    seen.reserve(3 * n);
    for (size_t c = 0; c < 3 * n; ++c) {
      const ModelTri& tri = model.tris[c / 3];
      const Vec3 p = tri.p[c % 3], nr = tri.n[c % 3];
      // try_emplace keeps the first entry, so same[c] == c holds just for a group's first corner.
      same[c] = seen.try_emplace(CornerKey{{p.x, p.y, p.z, nr.x, nr.y, nr.z}}, static_cast<uint32_t>(c)).first->second;
    }
  }
  constexpr size_t kChunk = 256;
  std::atomic<size_t> next{0};
  auto work = [&] {
    RTCIntersectContext ctx;
    for (;;) {
      const size_t c0 = next.fetch_add(kChunk);
      if (c0 >= 3 * n) return;
      for (size_t c = c0; c < std::min(3 * n, c0 + kChunk); ++c) {
        if (same[c] != c) continue;
        const ModelTri& tri = model.tris[c / 3];
        const Vec3 nrm = normalise(tri.n[c % 3] * (back ? -1.0f : 1.0f));
        // Written as a negation so that a NaN length is skipped too; the corner keeps its 0.
        if (!(length(nrm) > 0.5f)) continue;
        const Frame f = frameOf(nrm);
        const Vec3 o = tri.p[c % 3] + nrm * eps;
        // The corner's rays sixteen at a time: one origin, so a packet
        // stays together through the tree.
        int hidden = 0;
        for (size_t d0 = 0; d0 < dirs.size(); d0 += 16) {
          alignas(64) int valid[16];
          alignas(64) RTCRay16 rays{};
          for (size_t k = 0; k < 16; ++k) {
            const size_t i = d0 + k;
            // Embree traces lanes marked -1 and ignores those marked 0. With 20 rays the second
            // packet has 4 live lanes, and the filler directions are not counted.
            valid[k] = i < dirs.size() ? -1 : 0;
            const Vec3 d = i < dirs.size() ? dirs[i] : Vec3{0, 0, 1};
            const Vec3 w = f.t * d.x + f.b * d.y + f.n * d.z;
            rays.org_x[k] = o.x, rays.org_y[k] = o.y, rays.org_z[k] = o.z;
            rays.dir_x[k] = w.x, rays.dir_y[k] = w.y, rays.dir_z[k] = w.z;
            rays.tnear[k] = 0, rays.tfar[k] = reach;
            rays.mask[k] = 0xFFFFFFFFu;
          }
          rtcInitIntersectContext(&ctx);
          rtcOccluded16(valid, tr.scene, &ctx, &rays);
          // Embree sets tfar to minus infinity where a ray is blocked.
          for (size_t k = 0; k < 16; ++k) hidden += valid[k] != 0 && rays.tfar[k] < 0;
        }
        (*occlusion)[c] = static_cast<float>(hidden) / static_cast<float>(dirs.size());
      }
    }
  };
  // The calling thread works as well, so one fewer is started.
  const int count = std::max(1, threads);
  std::vector<std::thread> pool;
  for (int i = 1; i < count; ++i) pool.emplace_back(work);
  work();
  for (std::thread& th : pool) th.join();
  for (size_t c = 0; c < 3 * n; ++c) (*occlusion)[c] = (*occlusion)[same[c]];
  return 0;
}
