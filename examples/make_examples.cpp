// Writes the example scenes as packet files, with the project's own packet
// writers: make_examples outDir. Every scene is in device coordinates, so it
// renders at any window size; smaller depth is nearer.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "examples/scene_writer.h"
#include "image/image.h"
#include "image/kex_image.h"
#include "shading/shader.h"
#include "shading/table_desc.h"

namespace {
using namespace scene_writer;
constexpr int kPhong = 3;

// Three flat surfaces: a red square behind a green one, and a blue slab that
// passes through the green square (its depth crosses it half way).
std::vector<ListPlan> flatDepth() {
  ListPlan l{{{kFlat, {230, 40, 40, 255}}, {kFlat, {40, 200, 60, 255}}, {kFlat, {50, 80, 230, 255}}}, {}, 6};
  l.polys.push_back(quad(-0.8f, -0.6f, 0.2f, 0.7f, 0.6f, 0));
  l.polys.push_back(quad(-0.3f, -0.8f, 0.7f, 0.4f, 0.4f, 1));
  l.polys.push_back({{{-0.9f, -0.1f, 0.2f}, {0.9f, -0.3f, 0.6f}, {0.9f, 0.1f, 0.6f}, {-0.9f, 0.3f, 0.2f}}, 2});
  return {l};
}

// Gouraud: the light terms of light 0 vary over each polygon (256 = lit
// head on), so the surfaces shade from dark to bright.
std::vector<ListPlan> gouraud() {
  ListPlan l{{{kGouraud, {255, 255, 255, 255}}, {kGouraud, {255, 160, 40, 255}}}, {}, 6};
  l.polys.push_back({{{-0.9f, -0.8f, 0.5f, {0}}, {0.1f, -0.8f, 0.5f, {256}}, {0.1f, 0.8f, 0.5f, {256}},
                      {-0.9f, 0.8f, 0.5f, {0}}},
                     0});
  l.polys.push_back({{{0.2f, -0.8f, 0.5f, {40}}, {0.9f, 0.0f, 0.5f, {256}}, {0.2f, 0.8f, 0.5f, {120}}}, 1});
  return {l};
}

// Colour interpolation: red, green and blue corners.
std::vector<ListPlan> cinterp() {
  ListPlan l{{{kCInterp, {255, 255, 255, 255}}}, {}, 7};
  l.polys.push_back({{{-0.8f, -0.8f, 0.5f, {255, 0, 0, 255}}, {0.8f, -0.8f, 0.5f, {0, 255, 0, 255}},
                      {0.0f, 0.8f, 0.5f, {0, 0, 255, 255}}},
                     0});
  return {l};
}

// Transparency: an opaque white card, a half-opaque red pane in front of it
// and a quarter-opaque blue pane in front of both.
std::vector<ListPlan> transparency() {
  ListPlan l{{{kFlat, {255, 255, 255, 255}}, {kFlat, {255, 40, 40, 128}}, {kFlat, {60, 60, 255, 64}}}, {}, 6};
  l.polys.push_back(quad(-0.7f, -0.7f, 0.3f, 0.5f, 0.8f, 0));
  l.polys.push_back(quad(-0.4f, -0.4f, 0.6f, 0.8f, 0.5f, 1));
  l.polys.push_back(quad(-0.9f, -0.9f, 0.0f, 0.1f, 0.3f, 2));
  return {l};
}

// Everything at once: the main demo picture.
std::vector<ListPlan> showcase() {
  ListPlan flat{{{kFlat, {40, 60, 110, 255}},
                 {kFlat, {230, 60, 50, 255}},
                 {kFlat, {250, 250, 240, 96}},
                 {kGouraud, {120, 220, 120, 255}}},
                {},
                6};
  flat.polys.push_back(quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.95f, 0));
  flat.polys.push_back({{{-0.85f, -0.75f, 0.3f}, {-0.15f, -0.85f, 0.7f}, {-0.35f, 0.55f, 0.5f}}, 1});
  flat.polys.push_back({{{-0.9f, 0.0f, 0.6f, {30}}, {0.9f, -0.2f, 0.4f, {250}}, {0.8f, 0.3f, 0.4f, {200}},
                         {-0.8f, 0.25f, 0.6f, {10}}},
                        3});
  ListPlan ci{{{kCInterp, {255, 255, 255, 255}}}, {}, 7};
  ci.polys.push_back({{{0.05f, -0.9f, 0.55f, {255, 200, 0, 255}}, {0.9f, -0.7f, 0.55f, {0, 180, 255, 255}},
                       {0.5f, 0.85f, 0.55f, {255, 0, 160, 255}}},
                      0});
  flat.polys.push_back(quad(-0.5f, -0.35f, 0.45f, 0.75f, 0.2f, 2));
  return {flat, ci};
}

// Golden scene: on an 8 x 4 window a red rectangle over x 2.5..5.5 and
// y 0.5..2.5 in pixels, so that its edges lie half way between pixel edges
// and between sample rows.
std::vector<ListPlan> tinyHalf() {
  ListPlan l{{{kFlat, {255, 0, 0, 255}}}, {}, 6};
  l.polys.push_back(quad(-0.375f, -0.75f, 0.375f, 0.25f, 0.5f, 0));
  return {l};
}

// Golden scene: an opaque white card over the whole window, and a
// half-opaque red pane over its right half.
std::vector<ListPlan> tinyGlass() {
  ListPlan l{{{kFlat, {255, 255, 255, 255}}, {kFlat, {255, 0, 0, 128}}}, {}, 6};
  l.polys.push_back(quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.8f, 0));
  l.polys.push_back(quad(0.0f, -1.0f, 1.0f, 1.0f, 0.4f, 1));
  return {l};
}

// Shadow volume: a red card floats over a white gouraud floor (baked light
// terms of 256, fully lit) and casts a bluish shadow down and to the right
// through a prism of shadow faces that reaches behind the floor. Faces
// turned towards the viewer enter the volume, the others leave it.
std::vector<ListPlan> shadow() {
  ListPlan scene{{{kGouraud, {255, 255, 255, 255}}, {kFlat, {220, 50, 40, 255}}}, {}, 6};
  const V floor[4] = {{-0.9f, -0.9f, 0.6f, {256}}, {0.9f, -0.9f, 0.6f, {256}}, {0.9f, 0.9f, 0.6f, {256}},
                      {-0.9f, 0.9f, 0.6f, {256}}};
  scene.polys.push_back({{floor[0], floor[1], floor[2], floor[3]}, 0});
  const float x0 = -0.5f, x1 = 0.0f, y0 = 0.0f, y1 = 0.5f, zNear = 0.2f;
  scene.polys.push_back(quad(x0, y0, x1, y1, zNear, 1));

  constexpr uint8_t kTint[4] = {64, 64, 128, 96};
  ListPlan volume{{{kShadow, {kTint[0], kTint[1], kTint[2], kTint[3]}},
                   {kShadow, {kTint[0], kTint[1], kTint[2], kTint[3]}, SHADOW_POLARITY}},
                  {},
                  6,
                  PL_CLIPPED | PL_MARK};
  const float dx = 0.3f, dy = -0.3f, zFar = 0.9f;
  const V a[4] = {{x0, y0, zNear}, {x1, y0, zNear}, {x1, y1, zNear}, {x0, y1, zNear}};
  V b[4];
  for (int i = 0; i < 4; ++i) b[i] = {a[i].x + dx, a[i].y + dy, zFar};
  constexpr int16_t kEnter = 0, kLeave = 1;
  volume.polys.push_back({{a[0], a[1], a[2], a[3]}, kEnter});
  volume.polys.push_back({{b[0], b[1], b[2], b[3]}, kLeave});
  volume.polys.push_back({{a[1], b[1], b[2], a[2]}, kEnter});  // right side
  volume.polys.push_back({{a[0], b[0], b[1], a[1]}, kEnter});  // bottom side
  volume.polys.push_back({{a[3], b[3], b[0], a[0]}, kLeave});  // left side
  volume.polys.push_back({{a[2], b[2], b[3], a[3]}, kLeave});  // top side
  return {scene, volume};
}

// Polygons whose vertices are given field by field, over one attribute
// list, written as one polygon list.
using Row = std::vector<float>;
struct RowPoly {
  std::vector<Row> verts;  // open; the loop is closed when written
  int16_t attr;
};

bool writeRows(const std::string& path, AttrList* al, const std::vector<RowPoly>& polys) {
  const auto vars = int16_t(polys.front().verts.front().size());
  int total = 0;
  for (const RowPoly& p : polys) total += int(p.verts.size()) + 1;
  Ref<VertList> vl(newVertList(int16_t(total), vars, 4, VL_FLOAT, 0));
  std::memset(vl->data, 0, getVertListSize(vl.get()));
  auto* out = reinterpret_cast<float*>(vl->data);
  Ref<SimplePolys> list(newSimplePolys(int16_t(polys.size()), int16_t(polys.size()), PL_CLIPPED));
  int at = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    const auto n = int16_t(polys[i].verts.size() + 1);
    list->polys[i] = PolyRec{int16_t(i), polys[i].attr, n, int16_t(at)};
    for (int16_t k = 0; k < n; ++k, ++at) {
      const Row& row = polys[i].verts[size_t(k) % polys[i].verts.size()];
      std::memcpy(out + size_t(at) * vars, row.data(), size_t(vars) * sizeof(float));
    }
  }
  bindListsToPL(list.get(), al, vl.get(), nullptr);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  Stream* s = fOpenStream(fd, 4096, STREAM_WRITE);
  PacketContext packets;
  initPutAL(&packets);
  initPutVL(&packets);
  int failed = putPLPac(&packets, s, list.get(), 0);
  freePacketContext(&packets);
  failed |= flushStream(s);
  closeStream(s);
  ::close(fd);
  return failed == 0;
}

// The checkerboard texture of textured.pac: 64 x 64 texels of 8 x 8
// squares, with every coarser level down to 1 x 1 averaged from the one
// above, and its level-0 size for level selection.
constexpr const char* kCheckerFile = "checker.mip";
constexpr int kCheckerSize = 64;

bool writeChecker(const std::string& path) {
  std::vector<uint8_t> level(size_t(kCheckerSize) * kCheckerSize * 4);
  for (int y = 0; y < kCheckerSize; ++y)
    for (int x = 0; x < kCheckerSize; ++x) {
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      const uint8_t c[4] = {uint8_t(light ? 240 : 30), uint8_t(light ? 220 : 60), uint8_t(light ? 160 : 120), 255};
      std::memcpy(&level[size_t(y * kCheckerSize + x) * 4], c, 4);
    }
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  image->xres = image->yres = kCheckerSize;
  if (image->mth->creatImage(image.get(), path.c_str(), 0, IMG_MIPMAP) != 0) return false;
  for (int l = 0, side = kCheckerSize; side >= 1; ++l, side /= 2) {
    image->xres = image->yres = side;
    if (image->mth->prepWriteImage(image.get(), l) != 0) return false;
    if (image->mth->rgba82fstrm(image.get(), side * side, level.data()) != 0) return false;
    if (side == 1) break;
    std::vector<uint8_t> next(size_t(side / 2) * (side / 2) * 4);
    for (int y = 0; y < side / 2; ++y)
      for (int x = 0; x < side / 2; ++x)
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int xx, int yy) { return int(level[size_t(yy * side + xx) * 4 + c]); };
          next[size_t(y * (side / 2) + x) * 4 + c] =
              uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4);
        }
    level.swap(next);
  }
  setMipScale(image->mipTable, kCheckerSize);
  return KEXfinishImage(image.get()) == 0;
}

// Textured: a flat floor and a tilted card covered with the checkerboard,
// which repeats (WRAP) four times across the floor and twice across the
// card. The vertices carry u and v in their last two of 8 fields; 256
// units are one copy of the texture at the descriptors' size of 1/128.
bool writeTextured(const std::string& dir) {
  if (!writeChecker(dir + "/" + kCheckerFile)) return false;
  Ref<AttrList> al(newAttrList(3, 0, 0));
  const float size[3] = {1.0f / 128, 1.0f / 128, 0.0f}, origin[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 2; ++i) {
    AttrDesc* d = getDefaultSD(kFlat);
    const uint8_t colour[4] = {255, uint8_t(i == 0 ? 255 : 90), uint8_t(i == 0 ? 255 : 60), 255};
    std::memcpy(reinterpret_cast<uint8_t*>(d) + sd_at::colour, colour, 4);
    setDescLink(d, 2);
    al->entries[i].desc = d;
  }
  al->entries[2].desc = newTableDesc(TU_TEXTURE, WRAP, size, origin, kCheckerFile, -1);
  // x, y, depth, then u and v in the last two of 8 fields.
  auto tv = [](float x, float y, float z, float u, float v) { return Row{x, y, 0, 0, z, 0, u, v}; };
  const std::vector<RowPoly> polys = {
      {{tv(-1.0f, -1.0f, 0.3f, 0, 0), tv(1.0f, -1.0f, 0.3f, 1024, 0), tv(0.6f, 0.1f, 0.9f, 1024, 1024),
        tv(-0.6f, 0.1f, 0.9f, 0, 1024)},
       0},
      {{tv(-0.5f, 0.2f, 0.5f, 0, 0), tv(0.3f, 0.3f, 0.5f, 512, 0), tv(0.4f, 0.95f, 0.5f, 512, 512),
        tv(-0.4f, 0.9f, 0.5f, 0, 512)},
       1},
  };
  return writeRows(dir + "/textured.pac", al.get(), polys);
}

// Phong: a disc of polygons with the normals of a sphere facing the viewer
// and the reflection vectors of a view along +z, lit by the default light
// from the upper right: a highlight where the reflection meets the light.
// Fields: x, y, normal x, normal y, depth, normal z, reflection x, y, z;
// the vectors in 4.12 (4096.0 is 1.0).
bool writePhong(const std::string& dir) {
  Ref<AttrList> al(newAttrList(1, 0, 0));
  AttrDesc* d = getDefaultSD(kPhong);
  const uint8_t colour[4] = {200, 40, 60, 255};
  std::memcpy(reinterpret_cast<uint8_t*>(d) + sd_at::colour, colour, 4);
  al->entries[0].desc = d;
  constexpr int kRings = 12, kSegments = 32;
  constexpr float kRadius = 0.8f, kPi = 3.14159265f;
  auto at = [&](int ring, int seg) {
    const float r = float(ring) / kRings, a = 2.0f * kPi * float(seg) / kSegments;
    const float nx = r * std::cos(a), ny = r * std::sin(a), nz = -std::sqrt(std::fmax(0.0f, 1.0f - r * r));
    // R = 2 (N . V) N - V with V = (0, 0, -1) towards the viewer.
    const float k = -2.0f * nz;
    return Row{kRadius * nx * 0.75f, kRadius * ny, 4096 * nx, 4096 * ny, 0.5f + 0.3f * nz, 4096 * nz,
               4096 * k * nx, 4096 * k * ny, 4096 * (k * nz + 1.0f)};
  };
  std::vector<RowPoly> polys;
  for (int ring = 0; ring < kRings; ++ring)
    for (int seg = 0; seg < kSegments; ++seg) {
      if (ring == 0) {
        polys.push_back({{at(0, 0), at(1, seg), at(1, seg + 1)}, 0});
      } else {
        polys.push_back({{at(ring, seg), at(ring + 1, seg), at(ring + 1, seg + 1), at(ring, seg + 1)}, 0});
      }
    }
  return writeRows(dir + "/phong.pac", al.get(), polys);
}

struct Scene {
  const char* name;
  std::vector<ListPlan> (*build)();
};
const Scene kScenes[] = {
    {"showcase.pac", showcase},   {"flat_depth.pac", flatDepth}, {"gouraud.pac", gouraud},
    {"cinterp.pac", cinterp},     {"transparency.pac", transparency},
    {"tiny_half.pac", tinyHalf},  {"tiny_glass.pac", tinyGlass}, {"shadow.pac", shadow},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_examples outDir\n");
    return 2;
  }
  for (const Scene& scene : kScenes) {
    if (!writeScene(std::string(argv[1]) + "/" + scene.name, scene.build())) return 1;
  }
  if (!writeTextured(argv[1]) || !writePhong(argv[1])) {
    std::fprintf(stderr, "make_examples: cannot write the textured and phong scenes\n");
    return 1;
  }
  return 0;
}
