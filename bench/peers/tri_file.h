#pragma once
// The plain triangle file the peer renderers draw: what polyscan draws, as
// independent triangles in drawing order. Little-endian:
//   0  8 bytes  magic "TAVTRI1\n"
//   8  u32      triangle count n
//  12  f32      smallest depth, 16 f32 largest depth (over all vertices)
//  20  n * 3 vertices of 16 bytes: f32 device x, y (-1..1, y up), f32 depth
//      (vertex slot 4: smaller is nearer), u8 r, g, b, a
// The vertex record is also the interleaved layout the OpenGL peer hands to
// glVertexPointer / glColorPointer, so a reader can use the bytes as read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tri_file {

inline constexpr char kMagic[8] = {'T', 'A', 'V', 'T', 'R', 'I', '1', '\n'};
inline constexpr size_t kHeaderBytes = 20;

struct TriVertex {
  float x, y, z;
  uint8_t rgba[4];
};
static_assert(sizeof(TriVertex) == 16, "the file's vertex record");

struct TriScene {
  float zMin = 0.0f, zMax = 0.0f;
  std::vector<TriVertex> verts;  // 3 per triangle
  size_t triangles() const { return verts.size() / 3; }
};

// x86-64 and the other targets we build for are little-endian, so the
// records are written and read as they lie in memory.
inline bool writeTriFile(const std::string& path, const TriScene& scene) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t h[kHeaderBytes];
  std::memcpy(h, kMagic, 8);
  const auto n = static_cast<uint32_t>(scene.triangles());
  std::memcpy(h + 8, &n, 4);
  std::memcpy(h + 12, &scene.zMin, 4);
  std::memcpy(h + 16, &scene.zMax, 4);
  bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
  const size_t bytes = scene.verts.size() * sizeof(TriVertex);
  if (ok && bytes > 0) ok = std::fwrite(scene.verts.data(), 1, bytes, f) == bytes;
  return (std::fclose(f) == 0) && ok;
}

// Empty string on success, else what is wrong with the file.
inline std::string readTriFile(const std::string& path, TriScene* scene) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "cannot open " + path;
  uint8_t h[kHeaderBytes];
  if (std::fread(h, 1, sizeof h, f) != sizeof h || std::memcmp(h, kMagic, 8) != 0) {
    std::fclose(f);
    return path + " is not a triangle file";
  }
  uint32_t n;
  std::memcpy(&n, h + 8, 4);
  std::memcpy(&scene->zMin, h + 12, 4);
  std::memcpy(&scene->zMax, h + 16, 4);
  scene->verts.resize(size_t{n} * 3);
  const size_t bytes = scene->verts.size() * sizeof(TriVertex);
  const bool ok = bytes == 0 || std::fread(scene->verts.data(), 1, bytes, f) == bytes;
  std::fclose(f);
  return ok ? std::string() : path + " is truncated";
}

}  // namespace tri_file
