// Scenes whose polygons carry shading values, rendered through the scan
// loop and the span shading into pieces.
#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "polyscan/aascan.h"
#include "polyscan/read_packets.h"
#include "scene/rt_light_list.h"
#include "shading/shade_span.h"
#include "tests/polyscan/scan_rig.h"
#include "tests/scene/stream_test_support.h"

namespace {
using rig::fx;
using rig::Piece;
using rig::Rgba;

constexpr int kMaxFields = 8;
// One vertex: raster x and y, and the values of the other fields (slot 4
// is depth).
struct FieldVert {
  double x, y;
  std::array<float, kMaxFields> f{};
};

void renderFrame(rig::Rig& r) {
  int32_t progFreed = 0;
  aascan(r.f, nullptr, &progFreed);
  finishPix(r.f);
}

// Files one closed polygon whose vertices have `vars` fields.
void addPolygon(rig::Rig& r, AttrList* attrs, const std::vector<FieldVert>& verts, int vars) {
  const auto n = static_cast<int16_t>(verts.size() + 1);
  VertList* vl = newVertList(n, static_cast<int16_t>(vars), 4, VL_FLOAT, 0);
  auto* v = reinterpret_cast<float*>(vl->data);
  const double w2 = r.od->width / 2.0, h2 = r.od->height / 2.0;
  for (int k = 0; k < n; ++k) {
    const FieldVert& q = verts[k % verts.size()];
    float* row = v + static_cast<size_t>(k) * vars;
    for (int j = 0; j < vars; ++j) row[j] = q.f[j];
    row[0] = static_cast<float>(q.x / w2 - 1.0);
    row[1] = static_cast<float>(q.y / h2 - 1.0);
  }
  SimplePolys* list = newSimplePolys(1, 1, PL_CLIPPED);
  list->polys[0] = PolyRec{0, 0, n, 0};
  bindListsToPL(list, attrs, vl, nullptr);
  addPolyListYSL(list, nullptr, nullptr, r.f);
}

// A list of one shader descriptor of the model.
AttrList* shaderList(uint8_t id, Rgba colour, float ambient = 0.0f, float diffuse = 0.0f) {
  AttrList* list = newAttrList(1, 0, 0);
  AttrDesc* d = rig::flatDesc(colour, 0, id);
  le::storeF32(descBytes(d), sd_at::ambient, ambient);
  le::storeF32(descBytes(d), sd_at::diffuse, diffuse);
  list->entries[0].desc = d;
  return list;
}

// One infinite light of the given descriptor colour.
void lightTheScene(rig::Rig& r, Rgba descColour) {
  RTLightList* lights = newRTLightList(1);
  RTLight& l = lights->rtLights[0];
  l.lightType = LT_POINT;
  l.dir[2] = Fix214(kOne214);
  const uint8_t c[4] = {descColour.r, descColour.g, descColour.b, descColour.a};
  for (int i = 0; i < 3; ++i) l.lightColour[i] = shadingScale(c[i]);
  l.lightColour[3] = c[3];
  std::memcpy(l.baseColour, l.lightColour, 4);
  lights->rtCount = 1;
  takeRef(lights);
  r.s->rtLightList = lights;
}

std::vector<Piece> painted(const std::vector<Piece>& row) {
  std::vector<Piece> out;
  for (const Piece& p : row)
    if (!(p.colour == rig::kBg)) out.push_back(p);
  return out;
}

// A rectangle from x 4 to 20 whose first light term runs from 0 at its left
// side to 256 (fully lit) at its right: pixel c is sampled at c + 0.5, where
// the term is 16c - 56. With kd 159 and ka 96 a channel is
// (255 x (min(t, 159) + 96)) >> 8 for t = (159 x term) >> 8, halved before
// the sum where the light's byte is 64.
TEST(ShadeScene, GouraudPiecesFollowTheBakedLightTerms) {
  rig::Rig r(32, 16);
  lightTheScene(r, {255, 128, 255, 255});  // shading scale 128, 64, 128
  auto corner = [](double x, double y, float term) {
    FieldVert v{x, y};
    v.f[2] = term;
    v.f[4] = 1.0f;
    return v;
  };
  addPolygon(r, shaderList(2, {255, 255, 255, 255}, 0.375f, 0.625f),
             {corner(4, 4, 0), corner(20, 4, 256), corner(20, 12, 256), corner(4, 12, 0)}, 6);
  renderFrame(r);
  const std::vector<Piece> p = painted(rig::row(8));
  ASSERT_EQ(p.size(), 16u) << "one piece per pixel";
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].x0, fx(4.0 + double(i)));
    EXPECT_EQ(p[i].x1, fx(5.0 + double(i)));
  }
  struct Want { int column; Rgba colour; };
  const Want want[] = {
      {4, {99, 97, 99, 255}},     // term 8: t 4, halved 2
      {10, {159, 127, 159, 255}},  // term 104: t 64, halved 32
      {19, {249, 172, 249, 255}},  // term 248: t 154, halved 77
  };
  for (const Want& w : want) EXPECT_EQ(p[w.column - 4].colour, w.colour) << "column " << w.column;
  EXPECT_EQ(painted(rig::row(4)).size(), 16u);
  const std::vector<Piece> lower = painted(rig::row(11));
  ASSERT_EQ(lower.size(), p.size());
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(lower[i].colour, p[i].colour) << "the terms do not change with y";
}

// Under the box filters a partly covered pixel takes the mean colour of the
// part it covers. The same ramp as above, moved to run from x 4.5 to 20.5,
// leaves pixels 4 and 20 half covered; the expected colours are means over
// many points of the covered halves of the channel formulas above.
TEST(ShadeScene, BoxFilterShadesHalfCoveredPixelsByTheirCoveredPart) {
  rig::Rig r(32, 16, 0, 7);  // BOX4F: 64 internal rows
  lightTheScene(r, {255, 128, 255, 255});
  auto corner = [](double x, double y, float term) {
    FieldVert v{x, y};
    v.f[2] = term;
    v.f[4] = 1.0f;
    return v;
  };
  addPolygon(r, shaderList(2, {255, 255, 255, 255}, 0.375f, 0.625f),
             {corner(4.5, 16, 0), corner(20.5, 16, 256), corner(20.5, 48, 256), corner(4.5, 48, 0)}, 6);
  renderFrame(r);
  const std::vector<Piece> p = painted(rig::row(32));
  ASSERT_EQ(p.size(), 17u);
  auto meanOver = [](double x0, double x1, bool halved) {
    constexpr int kSamples = 4096;
    double sum = 0;
    for (int i = 0; i < kSamples; ++i) {
      const double x = x0 + (x1 - x0) * (i + 0.5) / kSamples;
      const int term = static_cast<int>(16.0 * (x - 4.5));
      int t = std::min((159 * term) >> 8, 159);
      if (halved) t /= 2;
      sum += (255 * (t + 96)) >> 8;
    }
    return sum / kSamples;
  };
  struct Edge { size_t piece; double x0, x1; };
  for (const Edge& e : {Edge{0, 4.5, 5.0}, Edge{16, 20.0, 20.5}}) {
    SCOPED_TRACE(e.x0);
    EXPECT_EQ(p[e.piece].x1 - p[e.piece].x0, fx(0.5));
    EXPECT_NEAR(p[e.piece].colour.r, meanOver(e.x0, e.x1, false), 0.5);
    EXPECT_NEAR(p[e.piece].colour.g, meanOver(e.x0, e.x1, true), 0.5);
    EXPECT_NEAR(p[e.piece].colour.b, meanOver(e.x0, e.x1, false), 0.5);
  }
  // A whole pixel is still shaded at its centre: column 10, term 96, t 59.
  EXPECT_EQ(p[6].colour, (Rgba{154, 124, 154, 255}));
}

TEST(ShadeScene, TranslucentBlackWithWhiteFilterOverRed) {
  rig::Rig r(32, 16);
  FieldVert redCorners[4] = {{4, 4}, {20, 4}, {20, 12}, {4, 12}};
  for (FieldVert& v : redCorners) v.f[4] = 5.0f;
  addPolygon(r, shaderList(1, {255, 0, 0, 255}), {redCorners[0], redCorners[1], redCorners[2], redCorners[3]}, 6);
  // In front: cinterp with colour (0, 0, 0) and alpha 128 at every vertex;
  // its descriptor colour, the filter, is white and not opaque.
  std::vector<FieldVert> front = {{8, 2}, {16, 2}, {16, 14}, {8, 14}};
  for (FieldVert& v : front) {
    v.f[4] = 1.0f;
    v.f[6] = 128.0f;
  }
  addPolygon(r, shaderList(7, {255, 255, 255, 0}), front, 7);
  renderFrame(r);
  const std::vector<Piece> p = painted(rig::row(8));
  ASSERT_FALSE(p.empty());
  for (const Piece& piece : p) {
    SCOPED_TRACE(piece.x0);
    if (piece.x0 >= fx(8) && piece.x1 <= fx(16)) {
      EXPECT_EQ(piece.colour, (Rgba{127, 0, 0, 255}));
    } else {
      EXPECT_EQ(piece.colour, (Rgba{255, 0, 0, 255}));
    }
  }
  EXPECT_EQ(p.front().x0, fx(4));
  EXPECT_EQ(p.back().x1, fx(20));
  const std::vector<Piece> above = painted(rig::row(13));
  ASSERT_FALSE(above.empty()) << "the front polygon alone over the background";
  EXPECT_EQ(above.front().colour, (Rgba{0, 0, 0, 128}));
}

// Without a light list in the file the frame is lit by the default light:
// white (255 in shading scale is 128) along (1, 1, -1).
TEST(ShadeScene, FileWithoutLightsGetsTheDefaultLight) {
  rig::Rig r(8, 8);
  TempDir dir;
  writeFile(dir.file("scene.pac"), packetBytes(6, 0, 0, "camera"));
  readPackets(dir.file("scene.pac").c_str(), renderActions, nullptr, r.f);
  ASSERT_NE(r.s->rtLightList, nullptr);
  ASSERT_EQ(r.s->rtLightList->rtCount, 1);
  const RTLight& l = r.s->rtLightList->rtLights[0];
  EXPECT_EQ(l.flags, 0) << "infinite";
  const int16_t third = 9459;  // trunc(16384 / sqrt(3))
  EXPECT_EQ(raw(l.dir[0]), third);
  EXPECT_EQ(raw(l.dir[1]), third);
  EXPECT_EQ(raw(l.dir[2]), -third);
  EXPECT_EQ((Rgba{l.baseColour[0], l.baseColour[1], l.baseColour[2], l.baseColour[3]}), (Rgba{128, 128, 128, 0}));
}

}  // namespace
