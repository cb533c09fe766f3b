#include "polyscan/poly_intake.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "polyscan/clip_info.h"
#include "tests/polyscan/scan_rig.h"
#include "tests/runtime/test_support.h"

namespace {
using rig::fx;
using rig::Poly;
using rig::Rgba;

constexpr Rgba kRed{255, 0, 0, 255};

int32_t filed(const rig::Rig& r) { return static_cast<int32_t>(r.s->ySortList->count); }

TEST(YSortList, SizesBucketsForTheRaster) {
  struct Case {
    int32_t h;
    int16_t buckets, lines, shift;
  };
  // Up to 2051 lines get one line per bucket here; the taller cases share, with linesPerBucket
  // equal to 1 << shift. A remainder takes a bucket of its own: 4201 lines at 4 per bucket fill
  // 1050 and need one more, so 1051.
  for (const Case c : {Case{480, 480, 1, 0}, Case{2051, 2051, 1, 0}, Case{2052, 1026, 2, 1}, Case{4200, 1050, 4, 2},
                       Case{4201, 1051, 4, 2}}) {
    SCOPED_TRACE(c.h);
    YSortList* l = newYSortList(c.h);
    EXPECT_EQ(l->nBuckets, c.buckets);
    EXPECT_EQ(l->linesPerBucket, c.lines);
    EXPECT_EQ(l->shift, c.shift);
    freeYSortList(l);
  }
}

// An edge whose top lies exactly on a line is not filed there: a top of 10.0 goes under 9, while
// 10.5 and 11.0 both go under 10. A top of 0 would need line -1, so AddToYList returns 1 instead
// of 0.
TEST(YSortList, FilesUnderTheHighestLineStrictlyBelowTheTop) {
  YSortList* l = newYSortList(4200);
  initYSortList(l, kOne1616);
  EdgeEntry e[3] = {};
  for (int i = 0; i < 3; ++i) e[i].vertA = static_cast<uint16_t>(i);
  EXPECT_EQ(AddToYList(l, e[0], fx(10.0)), 0);
  EXPECT_EQ(AddToYList(l, e[1], fx(10.5)), 0);
  EXPECT_EQ(AddToYList(l, e[2], fx(11.0)), 0);
  EXPECT_EQ(AddToYList(l, e[0], 0), 1) << "no line below 0";
  EXPECT_EQ(lineCount(l, 9), 1u);
  EXPECT_EQ(lineCount(l, 10), 2u);
  uint32_t from, n;
  bool reversed;
  lineEntries(l, 10, &from, &n, &reversed);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(l->entries[from].line, 10);
  // Lines 8 to 11 are one bucket, which the scan enters on line 11: line 10
  // is the second it takes there, and takes its entries in filing order.
  EXPECT_FALSE(reversed);
  EXPECT_EQ(l->entries[from].vertA, 1);
  EXPECT_EQ(l->entries[from + 1].vertA, 2);
  lineEntries(l, 9, &from, &n, &reversed);
  EXPECT_TRUE(reversed);
  freeYSortList(l);
}

// The order the scan takes a line's entries in is that of a bucket of last
// in, first out, whose entries for its other lines go back into it, one by
// one, at every pass: the rule modelled here for every line of buckets of
// 1, 2 and 4 lines, and rasters whose top line is not a bucket's.
TEST(YSortList, TakesEachLinesEntriesAsTheBucketsWould) {
  std::mt19937 rng(3);
  for (int32_t h : {40, 2051, 2052, 4100, 4101, 4198, 4199}) {
    SCOPED_TRACE(h);
    YSortList* l = newYSortList(h);
    initYSortList(l, kOne1616);
    const int32_t lpb = l->linesPerBucket;
    std::vector<std::vector<int>> buckets(static_cast<size_t>(l->nBuckets));  // head last
    std::vector<int> lineOf;
    for (int i = 0; i < 3000; ++i) {
      // At h 4199, 3000 entries leave at least 1199 lines empty, so lines with n equal to 0 are
      // checked too, beside the crowded ones at h 40.
      const int32_t line = static_cast<int32_t>(rng() % static_cast<uint32_t>(h));
      EdgeEntry e{};
      e.vertA = static_cast<uint16_t>(i);
      ASSERT_EQ(AddToYList(l, e, (line + 1) * kOne1616), 0);
      buckets[static_cast<size_t>(line / lpb)].push_back(i);
      lineOf.push_back(line);
    }
    // Lines must fall one by one: a bucket's order depends on how many passes it has already had.
    for (int32_t line = h - 1; line >= 0; --line) {
      // The bucket pass: pop from the head, take this line's, push the others
      // onto a new list.
      std::vector<int>& b = buckets[static_cast<size_t>(line / lpb)];
      std::vector<int> want, later;
      for (auto it = b.rbegin(); it != b.rend(); ++it) {
        if (lineOf[static_cast<size_t>(*it)] == line) {
          want.push_back(*it);
        } else {
          later.push_back(*it);
        }
      }
      // The entries popped first now lie deepest, so the next pass over this bucket meets them in
      // the opposite order.
      b = later;
      uint32_t from, n;
      bool reversed;
      lineEntries(l, line, &from, &n, &reversed);
      std::vector<int> got;
      // A line's entries lie side by side from index from on, and reversed asks for reading them
      // last to first: with n at 3, i 0 gives from + 2.
      for (uint32_t i = 0; i < n; ++i) got.push_back(l->entries[from + (reversed ? n - 1 - i : i)].vertA);
      ASSERT_EQ(got, want) << "line " << line;
    }
    freeYSortList(l);
  }
}

TEST(Intake, FilesEveryEdgeButThoseOnAScanLine) {
  struct Case {
    std::vector<rig::Vert> verts;
    int32_t edges;
    const char* why;
  };
  // Corners are written without the closing vertex, which counts as an entry: two corners make 3
  // entries. In the last case the top vertex is at 0, and no line of the raster lies strictly
  // below it.
  const Case cases[] = {
      {{{4, 4, 0}, {20, 4, 0}, {12, 12, 0}}, 2, "horizontal edge on line 4 dropped"},
      {{{4, 4.5, 0}, {20, 4.5, 0}, {12, 12, 0}}, 3, "horizontal edge at 4.5 filed"},
      {{{4, 4, 0}, {20, 5, 0}, {12, 12, 0}}, 3, "a triangle files 3 edges"},
      {{{4, 4, 0}, {20, 5, 0}}, 0, "3 entries: fewer than three edges"},
      {{{4, -9, 0}, {20, -3, 0}, {12, 0, 0}}, 0, "wholly below line 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    rig::Rig r(32, 16);
    r.addPolys(r.shaders({kRed}), {{c.verts}});
    EXPECT_EQ(filed(r), c.edges);
    r.startLines();
    r.runTo(0);
  }
}

TEST(Intake, EdgeAboveTheRasterStartsOnTheTopLineInPlace) {
  rig::Rig r(32, 16);
  r.addPolys(r.shaders({kRed}), {{{{0, 0, 1}, {0, 32, 1}, {32, 32, 1}}}});
  EXPECT_EQ(lineCount(r.s->ySortList, 15), 2u);
  r.startLines();
  r.runTo(15);
  ASSERT_EQ(r.s->activeBand->count, 2);
  EXPECT_EQ(r.s->activeBand->edges[0].x, 0);
  EXPECT_EQ(r.s->activeBand->edges[1].x, fx(15)) << "the diagonal x = y on line 15";
  r.runTo(0);
}

// The last argument is the number of identifiers reserved, and getCurrPolyIdOffset gives the start
// of the latest block: 1, then 1 + 5 = 6, then 6 + 7 = 13. The next free one is 13 + 2 = 15, which
// a bump by 0 or by a negative number leaves alone.
TEST(Intake, ReservesIdentifiersPerList) {
  rig::Rig r(32, 16);
  const std::vector<Poly> tri = {{{{4, 4, 0}, {20, 5, 0}, {12, 12, 0}}}};
  r.addPolys(r.shaders({kRed}), tri, PL_CLIPPED, 6, 5);
  EXPECT_EQ(getCurrPolyIdOffset(&r.f->polyID), 1);
  r.addPolys(r.shaders({kRed}), {}, PL_CLIPPED, 6, 7);
  EXPECT_EQ(getCurrPolyIdOffset(&r.f->polyID), 6) << "a list without polygons still reserves its ids";
  r.addPolys(r.shaders({kRed}), tri, PL_CLIPPED, 6, 2);
  EXPECT_EQ(getCurrPolyIdOffset(&r.f->polyID), 13);
  bumpGlobalPolyID(&r.f->polyID, 0);
  bumpGlobalPolyID(&r.f->polyID, -4);
  EXPECT_EQ(r.f->polyID.nextID, 15);
  r.startLines();
  r.runTo(11);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < r.s->activeBand->count; ++i) ids.push_back(r.s->activeBand->edges[i].id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 1, 13, 13})) << "idOffset + polyID 0";
  r.runTo(0);
}

TEST(Intake, ListNotClippedIsSkippedAndEndsClipInfoReplacement) {
  CapturedMessages messages;
  rig::Rig r(32, 16);
  EXPECT_EQ(r.s->clipReplace, 1);
  r.addPolys(r.shaders({kRed}), {{{{4, 4, 0}, {20, 5, 0}, {12, 12, 0}}}}, 0);
  EXPECT_EQ(filed(r), 0);
  EXPECT_EQ(r.s->clipReplace, 0);
  EXPECT_EQ(messages.text(), "addPolyListYSL: polyList is not CLIPPED!\n");
}

struct FarVertexCase {
  const char* why;
  double x;      // raster x of the far vertex
  int16_t filterType;
  bool taken;
};

// The two accepted x values, -16360 and 16392, both lie 16376 from the raster's middle at 16, so
// the limit is approached from either side.
TEST(Intake, VerticesFarOutsideTheViewVolumeDropTheList) {
  // Far vertices overflow the 16.16 sums of edges and spans; within the
  // reach of 32766 pixels across, they are drawn and cut at the raster.
  const FarVertexCase cases[] = {
      {"far left, -1.07e8", -1.07e8, 1, false},
      {"near -21382 at filter type 3", -21382.0, 3, false},
      {"near +21382 at filter type 3", 21382.0, 3, false},
      {"just inside the reach", -16360.0, 3, true},
      {"just inside the reach on the right", 32.0 + 16360.0, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CapturedMessages messages;
    rig::Rig r(32, 16, 0, c.filterType);
    r.addPolys(r.shaders({kRed}), {{{{c.x, 1, 1}, {20, 5, 1}, {12, 12, 1}}}, {{{4, 4, 1}, {20, 5, 1}, {12, 12, 1}}}});
    if (c.taken) {
      EXPECT_GT(filed(r), 0);
      EXPECT_EQ(messages.text(), "");
    } else {
      EXPECT_EQ(filed(r), 0) << "the whole list is dropped";
      EXPECT_NE(messages.text().find("addPolyListYSL: vertex 0 at ("), std::string::npos) << messages.text();
      EXPECT_NE(messages.text().find("lies outside the view volume of a clipped list"), std::string::npos);
    }
    r.startLines();
    r.runTo(0);
  }
}

TEST(Intake, SharedVertexListIsMappedOnce) {
  rig::Rig r(32, 16);
  VertList* vl = newVertList(4, 2, 4, VL_FLOAT, 0);
  const float dev[8] = {-0.5f, -0.5f, 0.5f, -0.25f, 0.0f, 0.5f, -0.5f, -0.5f};
  std::memcpy(vl->data, dev, sizeof dev);
  Ref<VertList> hold(vl);
  for (int i = 0; i < 2; ++i) {
    SimplePolys* list = newSimplePolys(1, 1, PL_CLIPPED);
    list->polys[0] = PolyRec{0, 0, 4, 0};
    bindListsToPL(list, r.shaders({kRed}), vl, nullptr);
    addPolyListYSL(list, nullptr, nullptr, r.f);
  }
  // Mapping overwrites the floats in place with 16.16 raster values, hence the cast: x becomes
  // (-0.5 + 1) * 16 = 8 and y becomes (-0.5 + 1) * 8 = 4. A second mapping would read these
  // integers as device floats.
  const auto* v = reinterpret_cast<const int32_t*>(vl->data);
  EXPECT_EQ(v[0], fx(8));
  EXPECT_EQ(v[1], fx(4));
  EXPECT_EQ(filed(r), 6);
  r.startLines();
  r.runTo(0);
}

TEST(Intake, VertexNumbersOutsideTheListDropThePolygon) {
  CapturedMessages messages;
  rig::Rig r(32, 16);
  VertList* vl = newVertList(3, 2, 4, VL_FLOAT, 0);
  const float dev[6] = {-0.5f, -0.5f, 0.5f, -0.25f, 0.0f, 0.5f};
  std::memcpy(vl->data, dev, sizeof dev);
  IndexPolys* list = newIndexPolys(2, 8, 2, PL_CLIPPED);
  // The second polygon starts at index 4 and names 0, 1, 99, 0. With 3 vertices the valid numbers
  // are 0 to 2, so it alone is dropped.
  const int16_t nums[8] = {0, 1, 2, 0, 0, 1, 99, 0};
  std::memcpy(list->vertNums, nums, sizeof nums);
  list->polys[0] = PolyRec{0, 0, 4, 0};
  list->polys[1] = PolyRec{1, 0, 4, 4};
  bindListsToPL(list, r.shaders({kRed}), vl, nullptr);
  addPolyListYSL(list, nullptr, nullptr, r.f);
  EXPECT_EQ(filed(r), 3) << "only the first polygon";
  EXPECT_EQ(messages.text(), "addIndPolysYSL: polygon 1 names vertex 99 of 3\n");
  r.startLines();
  r.runTo(0);
}

// One variable per vertex gives no y, so addPolyListYSL ends the process with code 50. Call this
// only inside an exit assertion, which runs it in a child process.
void fileOneValueList() {
  rig::Rig r(32, 16);
  VertList* vl = newVertList(3, 1, 4, VL_FLOAT, 0);
  SimplePolys* list = newSimplePolys(1, 1, PL_CLIPPED);
  list->polys[0] = PolyRec{0, 0, 3, 0};
  bindListsToPL(list, r.shaders({kRed}), vl, nullptr);
  addPolyListYSL(list, nullptr, nullptr, r.f);
}

TEST(Intake, TooFewVertexVariablesEndTheProgram) {
  EXPECT_EXIT(fileOneValueList(), ::testing::ExitedWithCode(50), "pickPEMgr: unsupported number variables \\(1\\)");
}

TEST(Band, EqualXKeepsOrderAndEnteringGoesFirst) {
  rig::Rig r(32, 16);
  auto add = [](Band* b, int32_t id, Fix1616 x) {
    ActiveEdge e{};
    e.id = id;
    e.x = x;
    addToBand(b, e);
  };
  Band* active = r.s->activeBand;
  Band* entering = r.s->enterBand;
  add(active, 1, fx(5));
  add(active, 2, fx(5));  // goes first among equal x
  add(active, 3, fx(9));
  add(entering, 4, fx(5));
  add(entering, 5, fx(9));
  // Before the merge, active reads 2, 1, 3. On equal x an entering edge goes ahead, so 4 precedes
  // 2 and 5 precedes 3; entering is left empty.
  mergeBands(active, entering);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < active->count; ++i) ids.push_back(active->edges[i].id);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 2, 1, 5, 3}));
  EXPECT_EQ(active->count, 5);
  EXPECT_EQ(entering->count, 0);
  emptyBand(active);  // the edges have no PENs
}

TEST(Band, StepsResortStablyWhenEdgesCross) {
  rig::Rig r(32, 16);
  // Two triangles whose left edges cross between lines 10 and 9.
  r.addPolys(r.shaders({kRed, kRed}),
             {{{{10, 12, 0}, {2, 2, 0}, {30, 2, 0}}, 0}, {{{6, 12, 0}, {14, 2, 0}, {30, 2, 0}}, 1}});
  r.startLines();
  for (int32_t line = 11; line >= 2; --line) {
    r.runTo(line);
    SCOPED_TRACE(line);
    const Band* band = r.s->activeBand;
    for (int32_t i = 0; i + 1 < band->count; ++i) EXPECT_LE(band->edges[i].x, band->edges[i + 1].x);
  }
  r.runTo(0);
}

}  // namespace
