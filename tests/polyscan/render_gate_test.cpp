// The regression gate: the example scenes and a set of generated scenes
// (every filter type, every shader, transparency, shadow volumes, textures,
// random triangle soups and closed meshes, small and large rasters, the
// image file and the screen) are rendered by the program, and a checksum of
// every output (the header's date aside) is compared with the committed
// list in tests/golden/render_gate.txt. Any change that moves a pixel fails
// here. After an intended change of the pictures, rewrite the list with
//   TAVELLE_UPDATE_GATE=1 build/release/tests/polyscan/polyscan_tests --gtest_filter='RenderGate.*'
// and say in the commit why the pictures changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/mesh_scene.h"
#include "examples/scene_writer.h"
#include "scene/attr_desc.h"
#include "scene/packet_context.h"
#include "shading/shader.h"
#include "shading/table_desc.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {
using namespace scene_writer;

constexpr int kPhong = 3, kMetal = 4, kEnvironment = 5;

// The source tree, from the examples' directory (absolute, unlike a
// __FILE__ that a compiler cache may have made relative).
std::string sourceRoot() {
  // EXAMPLES_DIR must not end in a slash: the cut is made at the last slash, so a trailing one
  // would be all that goes and the result would still be the examples' directory.
  const std::string examples = EXAMPLES_DIR;  // <root>/examples
  return examples.substr(0, examples.rfind('/'));
}

// FNV-1a, 64 bits, over the file without the header's date and time
// (26 bytes at 0x86 of a native image file).
uint64_t checksum(const std::string& bytes, bool imageFile) {
  // The hash starts from FNV's 64-bit offset basis, and an empty string returns exactly this
  // value.
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The 26 bytes, offsets 134 to 159, are left out of the hash altogether, not hashed as zeros.
    // A screen file is hashed whole, so the caller must say which kind it passes.
    if (imageFile && i >= 0x86 && i < 0x86 + 26) continue;
    // The cast keeps a byte of 0x80 or more from being sign extended where char is signed, which
    // would flip the upper bits of the hash. The product wraps modulo 2^64, as FNV wants.
    h = (h ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ull;
  }
  return h;
}

// Polygons whose vertices are given field by field, written as one list.
using Row = std::vector<float>;
// One polygon as rows of fields. The rows of all polygons in a call to writeRows need the same
// number of fields, and attr is an index into the attribute list passed with them.
struct RowPoly {
  std::vector<Row> verts;
  int16_t attr;
};
// Builds a vertex list and a polygon list in memory, binds them to the attributes and writes the
// whole as one packet. It returns false if the file can't be opened or if putting or flushing
// fails.
bool writeRows(const std::string& path, AttrList* al, const std::vector<RowPoly>& polys, uint16_t flags = PL_CLIPPED) {
  // The number of fields is taken from the very first vertex, so there must be at least one
  // polygon with one vertex, and no later row may be shorter: the copy below reads this many
  // floats from each.
  const auto vars = static_cast<int16_t>(polys.front().verts.front().size());
  int total = 0;
  // Each polygon takes one vertex more than it has, as its first is repeated at the end: a
  // triangle takes 4 and a quad 5. The sum is narrowed to 16 bits below, so it must stay within
  // 32767; the largest disc of writeLit, 14 rings of 40 segments, needs 2760.
  for (const RowPoly& p : polys) total += static_cast<int>(p.verts.size()) + 1;
  Ref<VertList> vl(newVertList(static_cast<int16_t>(total), vars, 4, VL_FLOAT, 0));
  std::memset(vl->data, 0, getVertListSize(vl.get()));
  auto* out = reinterpret_cast<float*>(vl->data);
  Ref<SimplePolys> list(
      newSimplePolys(static_cast<int16_t>(polys.size()), static_cast<int16_t>(polys.size()), flags));
  int at = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    const auto n = static_cast<int16_t>(polys[i].verts.size() + 1);
    // The last field is where the polygon starts in the vertex list, counted in vertices and not
    // in floats, and the count before it includes the repeated vertex.
    list->polys[i] = PolyRec{static_cast<int16_t>(i), polys[i].attr, n, static_cast<int16_t>(at)};
    for (int16_t k = 0; k < n; ++k, ++at) {
      // The remainder brings the last step back to the first vertex: for a triangle k runs 0, 1,
      // 2, 3 and picks rows 0, 1, 2, 0.
      const Row& row = polys[i].verts[static_cast<size_t>(k) % polys[i].verts.size()];
      std::memcpy(out + static_cast<size_t>(at) * vars, row.data(), static_cast<size_t>(vars) * sizeof(float));
    }
  }
  bindListsToPL(list.get(), al, vl.get(), nullptr);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  Stream* s = fOpenStream(fd, 4096, STREAM_WRITE);
  // The context is prepared for attribute lists and for vertex lists before the put, because the
  // polygon list written with it refers to one of each.
  PacketContext ctx;
  initPutAL(&ctx);
  initPutVL(&ctx);
  int failed = putPLPac(&ctx, s, list.get(), 0);
  freePacketContext(&ctx);
  // A write error may show only when the buffered bytes go out, so the flush counts towards the
  // result. The stream is closed before the descriptor it was opened on.
  failed |= flushStream(s);
  closeStream(s);
  ::close(fd);
  return failed == 0;
}

// Random numbers from a fixed seed. Each draw moves the engine on, so adding, removing or
// reordering one changes everything generated after it, and with it the checksums. The standard
// fixes the engine's output but leaves the distributions' method to the library, so another
// standard library may give other scenes.
struct Rng {
  std::mt19937 g;
  explicit Rng(unsigned seed) : g(seed) {}
  float uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(g); }
  int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); }
};

// Random triangles of flat, gouraud and cinterp surfaces, some translucent.
std::vector<ListPlan> soup(int n, unsigned seed, float side, bool translucent) {
  Rng r(seed);
  ListPlan l{{}, {}, 7};
  for (int i = 0; i < 9; ++i) {
    // Surfaces 0, 3 and 6 are flat, 1, 4 and 7 gouraud, 2, 5 and 8 cinterp. The translucent ones,
    // 6 to 8, are therefore one of each kind.
    const int id = i % 3 == 0 ? kFlat : i % 3 == 1 ? kGouraud : kCInterp;
    // The alpha is drawn only when it is used, so an opaque and a translucent soup of the same
    // seed part ways from surface 6 on.
    const auto alpha = static_cast<uint8_t>(translucent && i >= 6 ? r.pick(40, 220) : 255);
    l.surfaces.push_back({id, {static_cast<uint8_t>(r.pick(30, 255)), static_cast<uint8_t>(r.pick(30, 255)),
                               static_cast<uint8_t>(r.pick(30, 255)), alpha}});
  }
  for (int i = 0; i < n; ++i) {
    const float cx = r.uni(-1, 1), cy = r.uni(-1, 1);
    // The range 0 to 8 must match the nine surfaces made above.
    Poly p{{}, static_cast<int16_t>(r.pick(0, 8))};
    // About one polygon in four is a quad. Its corners are drawn independently, so it may be
    // concave or cross itself.
    const int verts = r.pick(0, 3) == 0 ? 4 : 3;
    for (int k = 0; k < verts; ++k) {
      // Corners are held to the square from -1 to 1: with a centre at 0.9 and a side of 0.5, a
      // corner drawn at 1.4 lands on 1.0. The braces matter too, since draws in a braced list are
      // made from left to right.
      V v{std::clamp(cx + side * r.uni(-1, 1), -1.0f, 1.0f), std::clamp(cy + side * r.uni(-1, 1), -1.0f, 1.0f),
          r.uni(0.05f, 0.95f)};
      // Every extra field gets a value whichever surface the polygon has, so the sequence of draws
      // does not depend on the kind of surface.
      for (float& f : v.f) f = r.uni(0, 256);
      p.verts.push_back(v);
    }
    l.polys.push_back(p);
  }
  return {l};
}

// Random cards casting shadow prisms onto a gouraud floor.
std::vector<ListPlan> shadows(unsigned seed) {
  Rng r(seed);
  ListPlan scene{{{kGouraud, {255, 255, 255, 255}}, {kFlat, {220, 50, 40, 255}}, {kFlat, {40, 90, 220, 160}}},
                 {},
                 6};
  // The floor's depths lie between 0.6 and 0.9. The cards start at 0.1 to 0.3 and their prisms end
  // at 0.95, so each prism passes through the floor's whole range of depths.
  scene.polys.push_back({{{-1, -1, 0.7f, {200}}, {1, -1, 0.6f, {256}}, {1, 1, 0.8f, {120}}, {-1, 1, 0.9f, {256}}}, 0});
  // The two shadow surfaces differ only in the polarity flag: index 0 is for faces where a line of
  // growing z enters the prism, index 1 for those where it leaves.
  ListPlan volume{{{kShadow, {64, 64, 128, 96}}, {kShadow, {64, 64, 128, 96}, SHADOW_POLARITY}},
                  {},
                  6,
                  PL_CLIPPED | PL_MARK};
  for (int c = 0; c < 3; ++c) {
    const float x0 = r.uni(-0.8f, 0.3f), y0 = r.uni(-0.8f, 0.3f), x1 = x0 + r.uni(0.2f, 0.5f),
                y1 = y0 + r.uni(0.2f, 0.5f), zNear = r.uni(0.1f, 0.3f);
    // The cards take surfaces 1, 2 and 1, so the middle one is the translucent card.
    scene.polys.push_back(quad(x0, y0, x1, y1, zNear, static_cast<int16_t>(1 + c % 2)));
    const float dx = r.uni(-0.3f, 0.3f), dy = r.uni(-0.3f, 0.3f), zFar = 0.95f;
    const V a[4] = {{x0, y0, zNear}, {x1, y0, zNear}, {x1, y1, zNear}, {x0, y1, zNear}};
    V b[4];
    // The far end is the card moved sideways by dx and dy, which is what makes some side walls
    // face forward and others back.
    for (int i = 0; i < 4; ++i) b[i] = {a[i].x + dx, a[i].y + dy, zFar};
    volume.polys.push_back({{a[0], a[1], a[2], a[3]}, 0});
    volume.polys.push_back({{b[0], b[1], b[2], b[3]}, 1});
    // Which side a wall is on follows from the shift. With dx = 0.2 the prism leans to the right,
    // so a line of growing z can enter through this right wall (0) and leave through the left one
    // (1); a negative dx swaps them. The walls at y0 and y1 follow dy in the same way.
    volume.polys.push_back({{a[1], b[1], b[2], a[2]}, static_cast<int16_t>(dx < 0 ? 1 : 0)});
    volume.polys.push_back({{a[0], b[0], b[1], a[1]}, static_cast<int16_t>(dy > 0 ? 1 : 0)});
    volume.polys.push_back({{a[3], b[3], b[0], a[0]}, static_cast<int16_t>(dx > 0 ? 1 : 0)});
    volume.polys.push_back({{a[2], b[2], b[3], a[3]}, static_cast<int16_t>(dy < 0 ? 1 : 0)});
  }
  return {scene, volume};
}

// Phong, metal and environment surfaces over a disc with the normals and
// reflection vectors of a sphere (fields x, y, nx, ny, depth, nz, rx, ry, rz
// in 4.12), with a few translucent ones.
bool writeLit(const std::string& path, unsigned seed) {
  Rng r(seed);
  Ref<AttrList> al(newAttrList(4, 0, 0));
  const int ids[4] = {kPhong, kMetal, kEnvironment, kPhong};
  for (int i = 0; i < 4; ++i) {
    AttrDesc* d = getDefaultSD(ids[i]);
    const uint8_t colour[4] = {static_cast<uint8_t>(r.pick(60, 255)), static_cast<uint8_t>(r.pick(60, 255)),
                               static_cast<uint8_t>(r.pick(60, 255)), static_cast<uint8_t>(i == 3 ? 150 : 255)};
    // The colour is written straight into the descriptor's bytes at its known offset. Only the
    // fourth entry, a second phong surface, has an alpha below 255.
    std::memcpy(reinterpret_cast<uint8_t*>(d) + sd_at::colour, colour, 4);
    al->entries[i].desc = d;
  }
  const int rings = r.pick(6, 14), segs = r.pick(16, 40);
  const float radius = r.uni(0.5f, 0.9f), pi = 3.14159265f;
  auto at = [&](int ring, int seg) {
    const float rr = static_cast<float>(ring) / static_cast<float>(rings);
    const float a = 2.0f * pi * static_cast<float>(seg) / static_cast<float>(segs);
    // The normal points towards smaller z: nz is -1 at the centre and 0 at the rim.
    const float nx = rr * std::cos(a), ny = rr * std::sin(a), nz = -std::sqrt(std::fmax(0.0f, 1.0f - rr * rr));
    // With k = -2 nz, the last three fields are the direction (0, 0, 1) mirrored in the normal. At
    // the centre that gives (0, 0, -1), stored as -4096 in rz; at the rim k is 0 and the direction
    // goes on unchanged as 4096.
    const float k = -2.0f * nz;
    // The factor 0.75 narrows x by the height to width ratio of the 160x120 and 640x480 rasters.
    // The depth runs from 0.2 at the centre to 0.5 at the rim.
    return Row{radius * nx * 0.75f, radius * ny, 4096 * nx, 4096 * ny, 0.5f + 0.3f * nz, 4096 * nz,
               4096 * k * nx, 4096 * k * ny, 4096 * (k * nz + 1.0f)};
  };
  std::vector<RowPoly> polys;
  for (int ring = 0; ring < rings; ++ring)
    for (int seg = 0; seg < segs; ++seg) {
      // Neighbouring segments take different surfaces, and the pattern moves on by one every three
      // rings: segment 0 has surface 0 on rings 0 to 2 and surface 1 on rings 3 to 5.
      const auto attr = static_cast<int16_t>((ring / 3 + seg) % 4);
      // On ring 0 the inner points all fall on the centre, so the piece is a triangle and not a
      // quad with two equal corners.
      if (ring == 0) {
        polys.push_back({{at(0, 0), at(1, seg), at(1, seg + 1)}, attr});
      } else {
        polys.push_back({{at(ring, seg), at(ring + 1, seg), at(ring + 1, seg + 1), at(ring, seg + 1)}, attr});
      }
    }
  return writeRows(path, al.get(), polys);
}

// Random textured quads over the example checkerboard (STBLPATH=examples).
bool writeTextured(const std::string& path, unsigned seed) {
  Rng r(seed);
  Ref<AttrList> al(newAttrList(3, 0, 0));
  const float size[3] = {1.0f / 128, 1.0f / 128, 0.0f}, origin[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 2; ++i) {
    AttrDesc* d = getDefaultSD(kFlat);
    const uint8_t colour[4] = {255, static_cast<uint8_t>(i == 0 ? 255 : 120), 200, static_cast<uint8_t>(i == 0 ? 255 : 180)};
    std::memcpy(reinterpret_cast<uint8_t*>(d) + sd_at::colour, colour, 4);
    // The link is the index of an entry in the same list, so it can be set before the table is put
    // there after the loop.
    setDescLink(d, 2);
    al->entries[i].desc = d;
  }
  // The table has a bare file name, which resolves only because the test passes the examples'
  // directory in STBLPATH when it runs the program.
  al->entries[2].desc = newTableDesc(TU_TEXTURE, WRAP, size, origin, "checker.mip", -1);
  // The depth is the fifth field, as in writeLit; the zeros fill the places that hold the normal
  // there, and u and v come last.
  auto tv = [](float x, float y, float z, float u, float v) { return Row{x, y, 0, 0, z, 0, u, v}; };
  std::vector<RowPoly> polys;
  for (int i = 0; i < 6; ++i) {
    const float x0 = r.uni(-1, 0.4f), y0 = r.uni(-1, 0.4f), w = r.uni(0.2f, 0.9f), h = r.uni(0.2f, 0.9f);
    const float z0 = r.uni(0.1f, 0.9f), z1 = r.uni(0.1f, 0.9f), t = r.uni(128, 2048);
    polys.push_back({{tv(x0, y0, z0, 0, 0), tv(x0 + w, y0 + r.uni(-0.1f, 0.1f), z1, t, 0), tv(x0 + w, y0 + h, z1, t, t),
                      tv(x0 + r.uni(-0.1f, 0.1f), y0 + h, z0, 0, t)},
                     static_cast<int16_t>(i % 2)});
  }
  return writeRows(path, al.get(), polys);
}

struct GateCase {
  std::string name;
  // Where the program is to write no image, "-E" must be the second argument: the run loop looks
  // for it there to decide whether to append the output path.
  std::vector<std::string> args;  // polyscan's options and the scene
  bool screen;                    // the display sink too: the screen file is checksummed after the image
};

class RenderGate : public testing::Test {
 protected:
  std::string scene(const std::string& name) { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(RenderGate, OutputsMatchTheCommittedChecksums) {
  const std::string ex = sourceRoot() + "/examples/";
  // Generated scenes.
  ASSERT_TRUE(writeScene(scene("soup_small.pac"), soup(40, 11, 0.5f, true)));
  ASSERT_TRUE(writeScene(scene("soup_mid.pac"), soup(1500, 12, 0.12f, true)));
  ASSERT_TRUE(writeScene(scene("soup_dense.pac"), soup(6000, 13, 0.05f, false)));
  ASSERT_TRUE(writeScene(scene("shadows.pac"), shadows(21)));
  ASSERT_TRUE(writeLit(scene("lit.pac"), 31));
  ASSERT_TRUE(writeTextured(scene("textured.pac"), 41));
  mesh_scene::MeshShape sphere;
  sphere.rings = 60;
  sphere.segments = 120;
  sphere.tilt = 0.6f;
  sphere.jitter = 0.04f;
  sphere.aspect = 0.75f;
  ASSERT_TRUE(writeScene(scene("sphere.pac"), mesh_scene::meshLists(mesh_scene::buildMesh(sphere))));
  mesh_scene::MeshShape torus;
  torus.kind = 1;
  torus.rings = 24;
  torus.segments = 64;
  torus.radius = 0.6f;
  torus.tube = 0.3f;
  torus.aspect = 0.75f;
  ASSERT_TRUE(writeScene(scene("torus.pac"), mesh_scene::meshLists(mesh_scene::buildMesh(torus))));

  std::vector<GateCase> cases;
  auto add = [&](const std::string& name, const std::string& file, int w, int h, int f,
                 std::vector<std::string> extra = {}) {
    // A negative filter type is passed as the word NULL but stays a number in the case's name, as
    // in "f-1". The scene comes last, after any extra options, so that the output path can be
    // appended behind it.
    std::vector<std::string> args = {"-D", "-R", "-r", std::to_string(w), std::to_string(h), "-f",
                                     f < 0 ? "NULL" : std::to_string(f)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    // The name is the key in the committed list, so cases may share one only if their arguments
    // are the same. This is why the case run with -X has a name of its own.
    cases.push_back({name + " " + std::to_string(w) + "x" + std::to_string(h) + " f" + std::to_string(f), args, false});
  };
  const char* examples[] = {"showcase", "flat_depth", "gouraud", "cinterp", "transparency",
                            "tiny_half", "tiny_glass", "shadow",   "phong",   "textured"};
  for (const char* e : examples)
    for (int f = -1; f <= 4; ++f) {
      add(std::string("examples/") + e, ex + e + ".pac", 64, 48, f);
      add(std::string("examples/") + e, ex + e + ".pac", 203, 117, f);
    }
  const char* generated[] = {"soup_small", "soup_mid", "shadows", "lit", "textured", "sphere", "torus"};
  for (const char* g : generated)
    for (int f = 0; f <= 4; ++f) add(g, scene(std::string(g) + ".pac"), 160, 120, f);
  for (int f = 0; f <= 4; ++f) add("soup_dense", scene("soup_dense.pac"), 320, 240, f);
  add("soup_mid", scene("soup_mid.pac"), 7, 5, 2);
  add("soup_mid", scene("soup_mid.pac"), 1, 1, 4);
  add("soup_dense", scene("soup_dense.pac"), 1280, 1024, 2);
  add("sphere", scene("sphere.pac"), 640, 480, 1);
  add("soup_mid no drawing", scene("soup_mid.pac"), 160, 120, 2, {"-X"});
  // Spans long enough to be shaded in several chunks, under the filters
  // that average across and down in sixteenths and in 1/256 pixel.
  for (const char* g : {"soup_mid", "lit", "textured", "sphere", "torus"})
    for (int f : {1, 2, 4, 7, 8}) add(g, scene(std::string(g) + ".pac"), 640, 480, f);
  for (int f : {0, 3, 5, 6, 7}) add("soup_dense", scene("soup_dense.pac"), 640, 480, f);
  // The box filters.
  for (const char* e : examples)
    for (int f = 5; f <= 8; ++f) add(std::string("examples/") + e, ex + e + ".pac", 203, 117, f);
  for (const char* g : generated)
    for (int f = 5; f <= 8; ++f) add(g, scene(std::string(g) + ".pac"), 160, 120, f);
  add("soup_mid", scene("soup_mid.pac"), 7, 5, 8);
  add("soup_mid", scene("soup_mid.pac"), 16, 2047, 6);  // 32752 internal rows: y held as it is
  add("soup_mid", scene("soup_mid.pac"), 16, 2048, 6);  // 32768: y relative to an origin row
  // Filter 5 has four internal rows to an output row, so this gives 32764, and filter 7 on the
  // next line gives 32768: the same two sides of the limit as above.
  add("soup_mid", scene("soup_mid.pac"), 16, 8191, 5);
  add("soup_mid", scene("soup_mid.pac"), 16, 8192, 7);
  add("soup_mid", scene("soup_mid.pac"), 16, 4095, 8);   // 65520 internal rows, the most from one origin
  add("soup_mid", scene("soup_mid.pac"), 16, 4096, 8);   // 65536: y with 15 fraction bits
  add("soup_mid", scene("soup_mid.pac"), 16, 16383, 4);  // 65535
  add("soup_mid", scene("soup_mid.pac"), 16, 16384, 7);  // 65536
  add("soup_mid", scene("soup_mid.pac"), 16, 32768, 8);  // refused: more rows than an image holds (usage)
  // The display sink as well as the image file, and the display alone.
  for (const std::string s : {"showcase", "textured", "shadow"})
    for (int f : {1, 2, 4})
      cases.push_back({"screen and file examples/" + s + " 160x120 f" + std::to_string(f),
                       {"-D", "-r", "160", "120", "-f", std::to_string(f), ex + s + ".pac"},
                       true});
  cases.push_back({"screen and file dithered soup_mid 320x240 f3",
                   {"-D", "-d", "-r", "320", "240", "-f", "3", scene("soup_mid.pac")},
                   true});
  // No raster size is passed here, so the picture has whatever size the program takes by itself.
  cases.push_back({"screen only sphere f2", {"-D", "-E", "-f", "2", scene("sphere.pac")}, true});
  cases.push_back({"screen and file examples/textured 160x120 f6",
                   {"-D", "-r", "160", "120", "-f", "6", ex + "textured.pac"},
                   true});

  std::map<std::string, std::string> want;
  const std::string listFile = sourceRoot() + "/tests/golden/render_gate.txt";
  {
    std::ifstream in(listFile);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // The names contain spaces but no tab, so what follows the last tab is the whole recorded
      // value, exit code and checksum together. Lines without a tab are passed over.
      const size_t tab = line.rfind('\t');
      if (tab != std::string::npos) want[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  std::ostringstream written;
  written << "# Checksums of polyscan's outputs (render_gate_test.cpp): case, tab, exit code and FNV-1a.\n";
  const bool update = std::getenv("TAVELLE_UPDATE_GATE") != nullptr;
  int missing = 0;
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.file("out.6tv"), screen = dir_.file("screen");
    // Both files are removed before each run; otherwise a run that writes nothing would be checked
    // against the output of the case before it.
    std::remove(out.c_str());
    std::remove(screen.c_str());
    std::vector<std::string> args = c.args;
    if (c.args[1] != "-E") args.push_back(out);
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", screen}, {"STBLPATH", sourceRoot() + "/examples"}};
    // Variables set in the caller's shell must not reach the program, or the result could depend
    // on who runs the test.
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    opts.workDir = dir_.path();
    const ProgramRun r = runProgram(POLYSCAN_PATH, args, opts);
    char got[64];
    uint64_t sum = checksum(slurp(out), true);
    // Multiplying before adding keeps the two checksums from being interchangeable: swapping the
    // image's and the screen's gives another sum.
    if (c.screen) sum = sum * 31 + checksum(slurp(screen), false);
    // The exit code is part of the value, so a case that the program refuses is held to its
    // refusal just as a picture is held to its pixels.
    std::snprintf(got, sizeof got, "%d %016llx", r.exitCode, static_cast<unsigned long long>(sum));
    written << c.name << '\t' << got << '\n';
    if (update) continue;
    const auto it = want.find(c.name);
    if (it == want.end()) {
      // Absent cases are counted and reported once at the end, not one failure each, and the cases
      // that follow still run.
      ++missing;
      continue;
    }
    EXPECT_EQ(got, it->second) << r.err;
  }
  if (update) {
    // The list is replaced as a whole and only after every case has run, so lines or comments
    // added to it by hand do not survive an update.
    std::ofstream(listFile) << written.str();
    return;
  }
  EXPECT_EQ(missing, 0) << "cases without a committed checksum; rewrite the list (see the top of this file)";
}

}  // namespace
