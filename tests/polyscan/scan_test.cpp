/*
 * Renders small polygon scenes through the scan conversion and checks the pieces that reach the
 * run method, row by row. Most tests build a Rig, add polygons, let renderFrame draw the whole
 * frame, then read the recorded rows; two of them step line by line with startLines and runTo so
 * that they can look into the active band between lines. The recording is one shared static that
 * the Rig constructor resets, so rows must be read before another Rig is built. The last part
 * compares a random scene with a brute-force search for the nearest triangle at the middle of each
 * piece.
 */
#include "polyscan/aascan.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "polyscan/render_api.h"
#include "tests/polyscan/scan_rig.h"
#include "tests/runtime/test_support.h"

namespace {
using rig::fx;
using rig::kBg;
using rig::Piece;
using rig::Poly;
using rig::Rgba;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

void renderFrame(rig::Rig& r) {
  int32_t progFreed = 0;
  aascan(r.f, nullptr, &progFreed);
  finishPix(r.f);
  EXPECT_EQ(progFreed, 1);
}

// The non-background pieces of a row, merged where they touch in one colour.
std::vector<Piece> painted(const std::vector<Piece>& row) {
  std::vector<Piece> out;
  for (const Piece& p : row) {
    if (p.colour == kBg) continue;
    // Touching pieces of one colour become one, so the expected counts don't depend on where the
    // row builder cuts a surface. Background is dropped before this test, and the gap it leaves
    // keeps x1 and x0 apart: two red prongs at 4 to 12 and 20 to 28 stay two pieces.
    if (!out.empty() && out.back().x1 == p.x0 && out.back().colour == p.colour) {
      out.back().x1 = p.x1;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

void expectFrameComplete(const rig::Rig& r) {
  const rig::Recording& rec = rig::recording();
  const int32_t h = r.od->height;
  // The recorder adds an entry whenever the row differs from the last one, so a row that is left
  // and taken up again later makes the list too long. Stopping here also keeps the indexing below
  // in range; it leaves only this helper, and the calling test goes on.
  ASSERT_EQ(rec.rowOrder.size(), static_cast<size_t>(h)) << "every row once";
  for (int32_t i = 0; i < h; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec.rowOrder[i], h - 1 - i) << "from the top row down";
    EXPECT_TRUE(rig::tiles(rec.rows[h - 1 - i], r.width()));
  }
}

TEST(ScanLoop, EmptySceneIsOneBackgroundPiecePerRow) {
  rig::Rig r(40, 6);
  renderFrame(r);
  expectFrameComplete(r);
  for (int32_t y = 0; y < 6; ++y) {
    // Looks at the raw row instead of painted(), which would drop the background piece under test.
    ASSERT_EQ(rig::row(y).size(), 1u);
    EXPECT_EQ(rig::row(y)[0].colour, kBg);
  }
}

// The triangle (10, 20.5), (30, 10.5), (10, 10.5): a slanted edge of x step
// +2 per line, a vertical edge at 10, a horizontal one between two lines.
const std::vector<Poly> kWorked = {{{{10, 20.5, 1}, {30, 10.5, 1}, {10, 10.5, 1}}}};

TEST(ScanLoop, WorkedEdgeEntersAtItsFirstLineAndEndsAtItsEndPoint) {
  rig::Rig r(64, 32);
  r.addPolys(r.shaders({kRed}), kWorked);
  r.startLines();
  // runTo only goes down, so the lines must be asked for in falling order. Each call returns with
  // the named line already processed, which lets the band be examined as it stood for that line.
  r.runTo(21);
  const Band* band = r.s->activeBand;
  EXPECT_EQ(band->count, 0) << "nothing above line 20";
  r.runTo(20);
  ASSERT_EQ(band->count, 2);
  const ActiveEdge* vertical = &band->edges[0];
  const ActiveEdge* slanted = &band->edges[1];
  EXPECT_EQ(vertical->x, fx(10));
  EXPECT_TRUE(vertical->flags & ET_UPWARD);
  EXPECT_EQ(slanted->x, fx(11)) << "10 + 0.5 * 20 / 10";
  EXPECT_FALSE(slanted->flags & ET_UPWARD);
  EXPECT_EQ(slanted->xStep, fx(2));
  EXPECT_EQ(penStep(slanted->pen)[0], fx(2));
  EXPECT_EQ(penStep(slanted->pen)[1], -kOne1616);
  r.runTo(11);
  ASSERT_EQ(band->count, 2);
  EXPECT_EQ(band->edges[1].x, fx(29));
  EXPECT_EQ(band->edges[0].x, fx(10)) << "a vertical edge never drifts";
  r.runTo(10);
  ASSERT_EQ(band->count, 3) << "the horizontal edge entered ended";
  for (int32_t i = 0; i < band->count; ++i) EXPECT_TRUE(band->edges[i].flags & ET_ENDED);
  EXPECT_EQ(band->edges[2].x, fx(30)) << "positioned at its end point";
  r.runTo(9);
  EXPECT_EQ(band->count, 0);
  // The remaining rows must still be stepped, or the completeness check would miss them.
  r.runTo(0);
  finishPix(r.f);

  expectFrameComplete(r);
  for (int32_t y = 11; y <= 20; ++y) {
    SCOPED_TRACE(y);
    const std::vector<Piece> p = painted(rig::row(y));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].colour, kRed);
    EXPECT_EQ(p[0].x0, fx(10));
    EXPECT_EQ(p[0].x1, fx(11 + 2 * (20 - y)));
  }
  for (int32_t y : {0, 9, 10, 21, 31}) EXPECT_TRUE(painted(rig::row(y)).empty()) << y;
}

TEST(ScanLoop, EdgeBetweenTwoLinesNeverPairs) {
  CapturedMessages messages;
  rig::Rig r(64, 32);
  r.addPolys(r.shaders({kRed}), {{{{5, 10.25, 1}, {20, 10.75, 1}, {5, 10.75, 1}}}});
  r.startLines();
  r.runTo(10);
  ASSERT_EQ(r.s->activeBand->count, 3);
  for (int32_t i = 0; i < r.s->activeBand->count; ++i) EXPECT_TRUE(r.s->activeBand->edges[i].flags & ET_ENDED);
  r.runTo(9);
  EXPECT_EQ(r.s->activeBand->count, 0);
  r.runTo(0);
  finishPix(r.f);
  expectFrameComplete(r);
  EXPECT_TRUE(painted(rig::row(10)).empty());
  EXPECT_EQ(messages.text(), "");
}

TEST(ScanLoop, ConcavePolygonGivesTwoSpansWhereItForks) {
  rig::Rig r(32, 24);
  // A U: two prongs from y 10 to 20 over a base from 4 to 10.
  r.addPolys(r.shaders({kRed}),
             {{{{4, 4, 1}, {28, 4, 1}, {28, 20, 1}, {20, 20, 1}, {20, 10, 1}, {12, 10, 1}, {12, 20, 1}, {4, 20, 1}}}});
  renderFrame(r);
  expectFrameComplete(r);
  const std::vector<Piece> fork = painted(rig::row(15));
  ASSERT_EQ(fork.size(), 2u);
  EXPECT_EQ(fork[0].x0, fx(4));
  EXPECT_EQ(fork[0].x1, fx(12));
  EXPECT_EQ(fork[1].x0, fx(20));
  EXPECT_EQ(fork[1].x1, fx(28));
  const std::vector<Piece> base = painted(rig::row(5));
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0].x0, fx(4));
  EXPECT_EQ(base[0].x1, fx(28));
  EXPECT_TRUE(painted(rig::row(20)).empty()) << "top edge on line 20: first line is 19";
  EXPECT_EQ(painted(rig::row(19)).size(), 2u);
  EXPECT_EQ(painted(rig::row(4)).size(), 1u) << "bottom edge on line 4 is covered by line 4";
  EXPECT_TRUE(painted(rig::row(3)).empty());
}

TEST(ScanLoop, TriangleWithAHorizontalEdgeOnALineStillPairs) {
  rig::Rig r(32, 24);
  r.addPolys(r.shaders({kBlue}), {{{{4, 10, 1}, {20, 10, 1}, {12, 20, 1}}}});
  renderFrame(r);
  expectFrameComplete(r);
  const std::vector<Piece> mid = painted(rig::row(15));
  ASSERT_EQ(mid.size(), 1u);
  // Halfway up, the sides are at 4 + 8 / 2 = 8 and 20 - 8 / 2 = 16. Their slope of 0.8 per line
  // has no exact 16.16 value, so the stepped x may be off by a few units of 1/65536.
  EXPECT_NEAR(mid[0].x0, fx(8), 8);
  EXPECT_NEAR(mid[0].x1, fx(16), 8);
}

TEST(ScanLoop, LaterPolygonOfEqualDepthIsInFront) {
  rig::Rig r(32, 16);
  const std::vector<rig::Vert> square = {{4, 4, 3}, {20, 4, 3}, {20, 12, 3}, {4, 12, 3}};
  r.addPolys(r.shaders({kRed, kBlue}), {{square, 0}, {square, 1}});
  renderFrame(r);
  const std::vector<Piece> p = painted(rig::row(8));
  // A single blue piece also shows that no strip of red is left at either side.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].colour, kBlue);
}

TEST(ScanLoop, NearerPolygonWinsWhateverTheOrder) {
  rig::Rig r(32, 16);
  r.addPolys(r.shaders({kRed, kBlue}),
             {{{{4, 4, 1}, {20, 4, 1}, {20, 12, 1}, {4, 12, 1}}, 0}, {{{8, 2, 5}, {28, 2, 5}, {28, 14, 5}, {8, 14, 5}}, 1}});
  renderFrame(r);
  expectFrameComplete(r);
  const std::vector<Piece> p = painted(rig::row(8));
  // Smaller z is nearer. Red covers 4 to 20 at depth 1 and blue 8 to 28 at depth 5, so blue shows
  // only from 20 on, although it is the later polygon, which would win at equal depth.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].colour, kRed);
  EXPECT_EQ(p[0].x1, fx(20));
  EXPECT_EQ(p[1].colour, kBlue);
  EXPECT_EQ(p[1].x1, fx(28));
}

TEST(ScanLoop, UnmatchedEdgeIsReportedAndTheLineCompletes) {
  CapturedMessages messages;
  rig::Rig r(32, 24);
  // Not closed: of its edges only the vertical one at x 20 is filed.
  Poly open{{{4, 4, 1}, {20, 4, 1}, {20, 20, 1}, {10, 20, 1}}};
  open.closed = false;
  r.addPolys(r.shaders({kRed}), {open});
  renderFrame(r);
  expectFrameComplete(r);
  for (int32_t y = 0; y < 24; ++y) EXPECT_TRUE(painted(rig::row(y)).empty()) << y;
  const std::string text = messages.text();
  // The pointer differs from run to run, so the pattern accepts any hex digits there. The captured
  // line number is checked below to fall by one per message, from 19 to 4, which makes 16
  // messages.
  const std::regex line("line (\\d+): EDGE MATCH BLOW UP pointer [0-9a-f]+ - 1       2100\n");
  int count = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(std::stoi((*it)[1]), 19 - count);
    ++count;
  }
  EXPECT_EQ(count, 16) << text;
}

TEST(ScanLoop, NoSpansFlagLeavesOnlyBackground) {
  CapturedMessages messages;
  rig::Rig r(32, 24, RF_NO_SPANS);
  r.addPolys(r.shaders({kRed}), kWorked);
  // With pairing on, the lone vertical edge at x 20 would be reported on each line it crosses; the
  // empty message text is what shows that pairing was skipped.
  Poly open{{{4, 4, 1}, {20, 4, 1}, {20, 20, 1}}};
  open.closed = false;
  r.addPolys(r.shaders({kRed}), {open});
  renderFrame(r);
  expectFrameComplete(r);
  for (int32_t y = 0; y < 24; ++y) ASSERT_EQ(rig::row(y).size(), 1u) << y;
  EXPECT_EQ(messages.text(), "") << "no pairing, so no unmatched edges";
}

TEST(ScanLoop, NoDrawFlagLeavesOnlyBackground) {
  rig::Rig r(32, 24, RF_NO_DRAW);
  r.addPolys(r.shaders({kRed}), kWorked);
  renderFrame(r);
  expectFrameComplete(r);
  for (int32_t y = 0; y < 24; ++y) ASSERT_EQ(rig::row(y).size(), 1u) << y;
}

TEST(ScanLoop, MarkedListsDrawNothing) {
  rig::Rig r(32, 16);
  // The facet test below draws this same triangle without PL_MARK and gets a piece on row 5, so
  // the empty rows here come from the flag.
  r.addPolys(r.shaders({kRed}), {{{{4, 4, 1}, {20, 4, 1}, {20, 12, 1}}}}, PL_CLIPPED | PL_MARK);
  renderFrame(r);
  for (int32_t y = 0; y < 16; ++y) EXPECT_TRUE(painted(rig::row(y)).empty()) << y;
}

TEST(ScanLoop, FacetColourOfAFacetShader) {
  rig::Rig r(32, 16);
  HomArray* facets = newHomArray(1, kFacetColorEntryBytes, HA_FACETARRAY, 0);
  const uint8_t entry[8] = {0, 0, 1, 0, 9, 8, 7, 255};  // attribute 0, FACET_COLOR, colour
  std::memcpy(facets->data, entry, sizeof entry);
  // The shader's own colour is 1, 1, 1, so 9, 8, 7 can only come from the facet entry. The polygon
  // carries the ID -2, which addPolys passes on unchanged because it replaces only an ID of 0 with
  // the list index.
  r.addPolys(r.shaders({Rgba{1, 1, 1, 255}}, {FACET}), {{{{4, 4, 1}, {20, 4, 1}, {20, 12, 1}}, -2}}, PL_CLIPPED,
             6, -1, facets);
  renderFrame(r);
  const std::vector<Piece> p = painted(rig::row(5));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].colour, (Rgba{9, 8, 7, 255}));
}

TEST(ScanLoop, NonShaderAttributeFallsBackToFlatOrange) {
  CapturedMessages messages;
  rig::Rig r(32, 16);
  AttrList* attrs = newAttrList(1, 0, 0);
  auto* d = static_cast<uint8_t*>(getBytes(kAttrDescHeader));
  initDescHeader(d, ATTR_NULL, ATTR_OWNED, kAttrDescHeader, 0);
  attrs->entries[0].desc = asDesc(d);
  // This must follow the Rig, whose constructor sets up the type table and registers shaders
  // alone. The factory returns a valid attribute that is not a shader, which is the case the
  // fallback handles.
  addAttrType(ATTR_NULL, [](AttrList*, const AttrDesc*) -> Attribute* {
    auto* a = newObjectOf<Attribute>();
    a->attrType = ATTR_NULL;
    return a;
  }, nullptr, nullptr);
  r.addPolys(attrs, {{{{4, 4, 1}, {20, 4, 1}, {20, 12, 1}}}});
  renderFrame(r);
  const std::vector<Piece> p = painted(rig::row(5));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].colour, (Rgba{255, 150, 0, 255}));
  EXPECT_NE(messages.text().find("peysm2PE: Illegal shader encountered; flat orange used\n"), std::string::npos);
}

TEST(ScanLoop, TooManyVertexVariablesEndTheProgram) {
  // The statement runs in a child process, so the exit with code 50 doesn't end the test run. The
  // last argument is a regular expression matched against stderr, hence the escaped parentheses.
  // Commas in the block must stay inside parentheses, or the preprocessor would split the macro
  // argument.
  EXPECT_EXIT(
      {
        rig::Rig r(32, 16);
        r.addPolys(r.shaders({kRed}), {{{{4, 4, 1}, {20, 4, 1}, {20, 12, 1}}}}, PL_CLIPPED, 21);
        renderFrame(r);
      },
      ::testing::ExitedWithCode(50), "pickPEMgr: unsupported number variables \\(21\\)");
}

// Random overlapping triangles, some translucent, some crossing in depth,
// some reaching past the raster: every row is complete and exact.
void randomFrame(int16_t filterType, unsigned seed) {
  rig::Rig r(97, 61, 0, filterType);
  std::mt19937 gen(seed);
  // The ranges come from od, not from 97 and 61, so they fit whatever raster size the filter type
  // leads to. Centres may lie 2 outside and vertices another 20 beyond that.
  std::uniform_real_distribution<double> ux(-2.0, r.od->width + 2.0);
  std::uniform_real_distribution<double> uy(-2.0, r.od->height + 2.0);
  std::uniform_real_distribution<double> near(-20.0, 20.0);
  std::uniform_real_distribution<double> uz(1.0, 100.0);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<Rgba> colours;
  for (int i = 0; i < 16; ++i)
    colours.push_back(Rgba{uint8_t(byte(gen)), uint8_t(byte(gen)), uint8_t(byte(gen)),
                           i % 3 == 0 ? uint8_t(byte(gen)) : uint8_t(255)});
  for (int list = 0; list < 6; ++list) {
    std::vector<Poly> polys;
    for (int i = 0; i < 500; ++i) {
      Poly p;
      const double cx = ux(gen), cy = uy(gen);
      // Braced lists are evaluated left to right, so the random draws keep a fixed order and a
      // seed gives the same scene again with the same standard library.
      for (int k = 0; k < 3; ++k) p.verts.push_back({cx + near(gen), cy + near(gen), uz(gen)});
      p.attrIndex = static_cast<int16_t>(i % colours.size());
      polys.push_back(p);
    }
    r.addPolys(r.shaders(colours), polys);
  }
  renderFrame(r);
  expectFrameComplete(r);
  // Counts all pieces, background included. An empty row has one piece, so an average above 10 per
  // row can't come from a blank frame.
  size_t painted = 0;
  for (const auto& row : rig::recording().rows) painted += row.size();
  EXPECT_GT(painted, rig::recording().rows.size() * 10) << "the triangles were drawn";
}

TEST(ScanLoop, ThousandsOfRandomTrianglesTileEveryRow) {
  CapturedMessages messages;  // triangles past the raster may lose partners
  randomFrame(1, 7);
  randomFrame(2, 11);
}

}  // namespace

namespace {
// The model: on scan line y, the triangle nearest at x (in double), found by
// brute force; ambiguous samples (near an edge, or where two depths almost
// meet) are left out.
struct ModelTri {
  rig::Vert v[3];
  rig::Rgba colour;
};

// The index of the nearest covering triangle, or -1 where none covers the point. When ambiguous is
// set, the index must not be relied on.
struct Sample {
  int nearest = -1;
  bool ambiguous = false;
};

Sample nearestAt(const std::vector<ModelTri>& tris, double x, double y) {
  Sample s;
  double best = 1e30, second = 1e30;
  for (size_t i = 0; i < tris.size(); ++i) {
    const rig::Vert* v = tris[i].v;
    double d[3];
    for (int k = 0; k < 3; ++k) {
      const rig::Vert& a = v[k];
      const rig::Vert& b = v[(k + 1) % 3];
      d[k] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    // Each d tells on which side of an edge the point lies. Random triangles come in both
    // windings, so all three signs agreeing either way means inside, and zero counts as inside.
    const bool inPos = d[0] >= 0 && d[1] >= 0 && d[2] >= 0;
    const bool inNeg = d[0] <= 0 && d[1] <= 0 && d[2] <= 0;
    if (!inPos && !inNeg) {
      // Outside; but a sample this close to an edge could go either way.
      for (int k = 0; k < 3; ++k) {
        const rig::Vert& a = v[k];
        const rig::Vert& b = v[(k + 1) % 3];
        // True when line y meets this edge. Horizontal edges are left out because the next line
        // would divide by zero. For the edge (10, 20.5) to (30, 10.5) at y 20, ex is 10 + (-0.5 *
        // 20) / -10 = 11, the same x the worked test expects.
        if ((a.y - y) * (b.y - y) <= 0 && a.y != b.y) {
          const double ex = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
          if (std::abs(ex - x) < 0.01) s.ambiguous = true;
        }
      }
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const rig::Vert& a = v[k];
      const rig::Vert& b = v[(k + 1) % 3];
      if (a.y != b.y && (a.y - y) * (b.y - y) <= 0) {
        const double ex = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (std::abs(ex - x) < 0.01) s.ambiguous = true;
      }
    }
    // Depth of the triangle's plane at (x, y).
    const double ux = v[1].x - v[0].x, uy = v[1].y - v[0].y, uz = v[1].z - v[0].z;
    const double wx = v[2].x - v[0].x, wy = v[2].y - v[0].y, wz = v[2].z - v[0].z;
    const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const double z = v[0].z - (nx * (x - v[0].x) + ny * (y - v[0].y)) / nz;
    // Keeps the two smallest depths in one pass. For 7, 3, 5 the pair ends as best 3 and second 5.
    // A depth equal to the best goes to second, which makes the difference zero.
    if (z < best) {
      second = best;
      best = z;
      s.nearest = static_cast<int>(i);
    } else if (z < second) {
      second = z;
    }
  }
  // Fixed-point depths may order two surfaces this close the other way round. A single covering
  // triangle leaves second at 1e30 and passes.
  if (second - best < 0.05) s.ambiguous = true;
  return s;
}

TEST(ScanLoop, RandomOpaqueTrianglesShowTheNearestSurface) {
  rig::Rig r(64, 48);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> ux(0.0, 64.0), uy(0.0, 48.0), uz(1.0, 100.0), near(-9.0, 9.0);
  std::vector<ModelTri> tris;
  std::vector<Rgba> colours;
  std::vector<Poly> polys;
  for (int i = 0; i < 300; ++i) {
    ModelTri t;
    const double cx = ux(gen), cy = uy(gen);
    for (rig::Vert& v : t.v) {
      // Clamping keeps all vertices on the raster. The limits lie on the 1/256 grid themselves, so
      // the rounding below can't push a vertex out again.
      v = {std::clamp(cx + near(gen), 0.0, 64.0), std::clamp(cy + near(gen), 0.0, 48.0), uz(gen)};
      // On the raster's grid of 1/256 pixel, so the device mapping is exact.
      v.x = std::round(v.x * 256) / 256;
      v.y = std::round(v.y * 256) / 256;
    }
    // The index is coded into red and green, so each triangle has its own colour and a piece names
    // the triangle it came from: 299 becomes 43, 1.
    t.colour = Rgba{uint8_t(i & 0xff), uint8_t(i >> 8), 77, 255};
    tris.push_back(t);
    colours.push_back(t.colour);
    polys.push_back({{t.v[0], t.v[1], t.v[2]}, static_cast<int16_t>(i)});
  }
  r.addPolys(r.shaders(colours), polys);
  renderFrame(r);
  expectFrameComplete(r);
  int checked = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (const Piece& p : rig::row(y)) {
      // 0x400 is 1/64 pixel. The middle of a narrower piece is less than 0.008 from both its ends,
      // within the 0.01 margin that nearestAt treats as undecided.
      if (p.x1 - p.x0 < 0x400) continue;
      const double xm = (p.x0 + p.x1) / 2.0 / 65536.0;
      const Sample s = nearestAt(tris, xm, y);
      if (s.ambiguous) continue;
      ++checked;
      const Rgba want = s.nearest < 0 ? kBg : tris[s.nearest].colour;
      ASSERT_EQ(p.colour, want) << "line " << y << " at x " << xm;
    }
  }
  // Guards against a scene where nearly all samples are skipped: at least 961 must have been
  // compared.
  EXPECT_GT(checked, 48 * 20);
}
}  // namespace
