// Differential tests of the per-line edge stages against the straightforward
// versions of their rules, kept here: entering edges inserted one by one,
// and each left edge searching to its right for its partner.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "polyscan/band.h"
#include "polyscan/recons.h"
#include "polyscan/skeleton.h"
#include "polyscan/y_sort_list.h"
#include "scene/trunc_float.h"
#include "shading/passive_edge.h"
#include "tests/polyscan/scan_rig.h"

namespace {

struct Edge {
  int32_t id;
  uint16_t flags;
  Fix1616 x;
};

// The search from each left edge, as the rules say it.
std::vector<std::pair<int, int>> referencePairs(std::vector<Edge> edges, int* unmatched) {
  // The edges are taken by value because the search marks them. For one id with directions up, up,
  // down, down, edge 0 takes 2 and edge 1, finding 2 used, takes 3, giving the pairs (0, 2) and
  // (1, 3).
  std::vector<std::pair<int, int>> pairs;
  *unmatched = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    Edge& e = edges[i];
    if ((e.flags & ET_ENDED) || e.id == 0) continue;
    // This edge is already the right end of an earlier pair, so it doesn't start one. The mark is
    // cleared in passing.
    if (e.flags & ET_USED) {
      e.flags = static_cast<uint16_t>(e.flags & ~ET_USED);
      continue;
    }
    size_t j = i + 1;
    for (; j < edges.size(); ++j) {
      const Edge& p = edges[j];
      // The exclusive or is nonzero when the two edges run in opposite directions, which a pair
      // requires.
      if ((p.flags & (ET_ENDED | ET_USED)) == 0 && p.id == e.id && ((p.flags ^ e.flags) & ET_UPWARD)) break;
    }
    if (j == edges.size()) {
      ++*unmatched;
      continue;
    }
    edges[j].flags |= ET_USED;
    pairs.push_back({static_cast<int>(i), static_cast<int>(j)});
  }
  return pairs;
}

TEST(Pairing, TableMatchesTheSearchFromEachLeftEdge) {
  rig::Rig r(64, 4);
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    const int n = std::uniform_int_distribution<int>(1, round < 200 ? 12 : 300)(rng);
    const int ids = std::uniform_int_distribution<int>(1, n)(rng);
    std::vector<Edge> edges;
    for (int i = 0; i < n; ++i) {
      uint16_t flags = (rng() & 1) ? ET_UPWARD : 0;
      if (rng() % 10 == 0) flags |= ET_ENDED;
      edges.push_back({std::uniform_int_distribution<int>(0, ids)(rng), flags, 0});
    }
    Band* band = r.s->activeBand;
    emptyBand(band);
    for (int i = 0; i < n; ++i) {
      ActiveEdge e{};
      e.id = edges[i].id;
      e.flags = edges[i].flags;
      pushToBand(band, e);
    }
    int unmatched = 0;
    const auto want = referencePairs(edges, &unmatched);
    // Twice on the same band: the table of the line before is no help.
    for (int pass = 0; pass < 2; ++pass) {
      const int32_t lefts = pairBand(band);
      std::vector<std::pair<int, int>> got;
      int alone = 0;
      for (int32_t i = 0; i < lefts; ++i) {
        const int32_t p = band->partners[band->lefts[i]];
        if (p < 0) {
          ++alone;
        } else {
          got.push_back({band->lefts[i], p});
        }
      }
      ASSERT_EQ(got, want) << "round " << round;
      ASSERT_EQ(alone, unmatched) << "round " << round;
    }
    for (int32_t i = 0; i < band->count; ++i) ASSERT_EQ(band->edges[i].flags & ET_USED, 0) << "round " << round;
    emptyBand(band);  // the edges have no PENs
  }
}

// An edge without a partner is reported, with its line, once per line it
// stands alone on, and draws nothing there.
TEST(Pairing, EdgeWithoutPartnerIsReported) {
  rig::Rig r(64, 4);
  r.od->visMth = [](Frame* f, Span* span) { giveItem(f->pools.SpanMgr, span); };
  r.od->flushMth = [](Frame*) {};
  r.s->lineCnt = 2;
  Band* band = r.s->activeBand;
  emptyBand(band);
  for (uint16_t flags : {uint16_t{0}, uint16_t{0}}) {
    ActiveEdge e{};
    e.id = 7;
    e.flags = flags;
    pushToBand(band, e);
  }
  testing::internal::CaptureStderr();
  recons(r.f);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "line 2: EDGE MATCH BLOW UP pointer 0 - 1          0\n"
                 "line 2: EDGE MATCH BLOW UP pointer 0 - 1          0\n");
  emptyBand(band);
}

// The values an edge's PEN is brought to when a span needs them are those
// of adding its steps line by line from the line it entered on, for every
// edge on every line, paired or not.
TEST(Band, ValuesOnEachLineAreTheLineByLineSteps) {
  rig::Rig r(96, 80);
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> x(-8.0, 104.0), y(-8.0, 88.0), v(-200.0, 200.0);
  std::vector<rig::Poly> polys;
  for (int i = 0; i < 60; ++i) {
    rig::Poly p;
    const int n = 3 + static_cast<int>(rng() % 3);
    for (int k = 0; k < n; ++k) {
      p.verts.push_back({x(rng), y(rng), 1.0});
      p.extra.push_back({static_cast<float>(v(rng)), static_cast<float>(v(rng)), static_cast<float>(v(rng))});
    }
    polys.push_back(p);
  }
  r.addPolys(r.shaders({rig::Rgba{200, 10, 10, 255}}), polys, PL_CLIPPED, 8);
  r.startLines();
  std::map<const PEN*, std::vector<Fix1616>> stepped;  // the edges of the line before, stepped by hand
  int64_t checked = 0;
  while (r.stepLine()) {
    const int32_t line = r.s->lineCnt;
    std::map<const PEN*, std::vector<Fix1616>> now;
    Band* band = r.s->activeBand;
    for (int32_t i = 0; i < band->count; ++i) {
      ActiveEdge& e = band->edges[i];
      if (e.flags & ET_ENDED) continue;
      std::vector<Fix1616> want;
      auto was = stepped.find(e.pen);
      if (was == stepped.end()) {
        ASSERT_EQ(e.penLine, line) << "an edge new on this line entered on it";
        for (int k = 0; k < e.pen->numVars; ++k) want.push_back(penCur(e.pen)[k]);
      } else {
        want = was->second;
        for (int k = 0; k < e.pen->numVars; ++k)
          if (k != 1) want[k] = wrapAdd(want[k], penStep(e.pen)[k]);
      }
      for (int k = 0; k < e.pen->numVars; ++k) ASSERT_EQ(edgeValue(e, k, line), want[k]) << "line " << line;
      ASSERT_EQ(e.x, want[0]);
      if (rng() % 3 == 0) {  // as a span brings them, on some lines only
        syncPEN(&e, line);
        for (int k = 0; k < e.pen->numVars; ++k) ASSERT_EQ(penCur(e.pen)[k], want[k]) << "line " << line;
      }
      now[e.pen] = std::move(want);
      ++checked;
    }
    stepped = std::move(now);
  }
  EXPECT_GT(checked, 1000);
}

// A band started on a line from the edges entered above it is the band
// that stepping down line by line gives there: the same edges, in the same
// order, with the same x, flags and values. Vertices on a coarse grid give
// many edges of equal x, crossing on a line, and lying on one another over
// part of their length, entered on different lines or the same.
TEST(Band, StartedOnALineIsTheSteppedBand) {
  constexpr int32_t kW = 24, kH = 24;
  for (int scene = 0; scene < 12; ++scene) {
    std::mt19937 rng(static_cast<uint32_t>(40 + scene));
    std::vector<rig::Poly> polys;
    const double grid = scene % 3 == 0 ? 4.0 : 2.0;
    auto at = [&](int n) { return grid * static_cast<double>(rng() % static_cast<uint32_t>(n)); };
    for (int i = 0; i < 40; ++i) {
      rig::Poly p;
      const int n = 3 + static_cast<int>(rng() % 2);
      for (int k = 0; k < n; ++k) {
        // Some vertices half way between lines: edges that end on a line's
        // partial step, or lie wholly between two lines.
        const double half = scene % 2 == 1 && rng() % 4 == 0 ? 0.5 : 0.0;
        p.verts.push_back({at(static_cast<int>(kW / grid) + 1), at(static_cast<int>(kH / grid) + 1) + half, 1.0});
        p.extra.push_back({static_cast<float>(rng() % 50), static_cast<float>(rng() % 50)});
      }
      polys.push_back(p);
    }
    const std::vector<rig::Rgba> colours{{10, 200, 10, 255}, {10, 10, 200, 128}};
    auto snapshot = [](const Band* band, int32_t line) {
      std::vector<std::vector<int32_t>> edges;
      for (int32_t i = 0; i < band->count; ++i) {
        const ActiveEdge& e = band->edges[i];
        std::vector<int32_t> one{e.x, e.id, e.flags, e.yBottom};
        if ((e.flags & ET_ENDED) == 0) {
          one.push_back(e.xStep);
          for (int k = 0; k < e.pen->numVars; ++k) one.push_back(edgeValue(e, k, line));
        }
        edges.push_back(std::move(one));
      }
      return edges;
    };
    rig::Rig stepped(kW, kH);
    stepped.addPolys(stepped.shaders(colours), polys, PL_CLIPPED, 7);
    stepped.startLines();
    Skeleton* s = stepped.s;
    while (--s->lineCnt >= 0) {
      s->curY -= s->viewPort->yStep;
      yInterp(s->activeBand, s);
      processYBucket(stepped.f);
      const int32_t line = s->lineCnt;
      rig::Rig started(kW, kH);
      started.addPolys(started.shaders(colours), polys, PL_CLIPPED, 7);
      started.startLines();
      Skeleton* t = started.s;
      while (t->lineCnt > line) {
        --t->lineCnt;
        t->curY -= t->viewPort->yStep;
        enterYBucket(started.f);
      }
      startBand(t, t->enterBand, line);
      ASSERT_EQ(t->curY, s->curY);
      const auto got = snapshot(t->activeBand, line), want = snapshot(s->activeBand, line);
      ASSERT_EQ(got.size(), want.size()) << "scene " << scene << ", line " << line;
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "scene " << scene << ", line " << line << ", edge " << i;
      EXPECT_EQ(t->enterBand->count, 0);
      while (--t->lineCnt >= 0) {  // the entries below hold references to their lists until they enter
        t->curY -= t->viewPort->yStep;
        yInterp(t->activeBand, t);
        processYBucket(started.f);
      }
    }
  }
}

TEST(Band, SortingPushedEdgesGivesTheOrderOfInsertingEachInTurn) {
  rig::Rig r(64, 4);
  std::mt19937 rng(9);
  for (int round = 0; round < 300; ++round) {
    const int n = std::uniform_int_distribution<int>(0, round < 150 ? 9 : 500)(rng);
    const int spread = std::uniform_int_distribution<int>(1, 40)(rng);  // many equal x
    Band* a = r.s->activeBand;
    Band* b = r.s->enterBand;
    emptyBand(a);
    emptyBand(b);
    for (int i = 0; i < n; ++i) {
      ActiveEdge e{};
      e.id = i;
      e.x = std::uniform_int_distribution<int>(0, spread)(rng) * 0x8000;
      addToBand(a, e);
      pushToBand(b, e);
    }
    sortBand(b);
    std::vector<int32_t> want, got;
    for (int32_t i = 0; i < a->count; ++i) want.push_back(a->edges[i].id);
    for (int32_t i = 0; i < b->count; ++i) got.push_back(b->edges[i].id);
    ASSERT_EQ(got, want) << "round " << round;
    EXPECT_EQ(b->count, n);
    emptyBand(a);
    emptyBand(b);
  }
}

// Merging sorted entering edges into the active ones gives what inserting
// each entering edge in turn before its first active edge of greater or
// equal x gives.
TEST(Band, MergeMatchesInsertingEachEnteringEdge) {
  rig::Rig r(64, 4);
  std::mt19937 rng(13);
  for (int round = 0; round < 300; ++round) {
    const int na = std::uniform_int_distribution<int>(0, round < 150 ? 9 : 400)(rng);
    const int ne = std::uniform_int_distribution<int>(0, round < 150 ? 9 : 400)(rng);
    const int spread = std::uniform_int_distribution<int>(1, 40)(rng);
    Band* a = r.s->activeBand;
    Band* b = r.s->enterBand;
    emptyBand(a);
    emptyBand(b);
    std::vector<std::pair<Fix1616, int32_t>> want;
    for (int i = 0; i < na + ne; ++i) {
      ActiveEdge e{};
      e.id = i;
      e.x = std::uniform_int_distribution<int>(0, spread)(rng) * 0x8000;
      addToBand(i < na ? a : b, e);
    }
    for (int32_t i = 0; i < a->count; ++i) want.push_back({a->edges[i].x, a->edges[i].id});
    size_t from = 0;
    for (int32_t i = 0; i < b->count; ++i) {
      const ActiveEdge& e = b->edges[i];
      while (from < want.size() && want[from].first < e.x) ++from;
      want.insert(want.begin() + static_cast<std::ptrdiff_t>(from), {e.x, e.id});
      ++from;
    }
    mergeBands(a, b);
    std::vector<std::pair<Fix1616, int32_t>> got;
    for (int32_t i = 0; i < a->count; ++i) got.push_back({a->edges[i].x, a->edges[i].id});
    ASSERT_EQ(got, want) << "round " << round;
    EXPECT_EQ(b->count, 0);
    emptyBand(a);
  }
}

}  // namespace
