// Differential tests of the per-line edge stages against the straightforward
// versions of their rules, kept here: entering edges inserted one by one,
// and each left edge searching to its right for its partner.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "polyscan/band.h"
#include "polyscan/recons.h"
#include "tests/polyscan/scan_rig.h"

namespace {

// The pairs recons hands on, in order: indices of the left and right edge.
std::vector<std::pair<int, int>>& handedOn() {
  static std::vector<std::pair<int, int>> pairs;
  return pairs;
}
// Stands in for a shader's span function. left and right are the data pointers of the two edges,
// which here carry an index cast to a pointer and must not be dereferenced.
void recordSpan(Skeleton*, OutputDesc*, Span* span, void* left, void* right) {
  handedOn().push_back({static_cast<int>(reinterpret_cast<intptr_t>(left)),
                        static_cast<int>(reinterpret_cast<intptr_t>(right))});
  span->flags = 0;
}
// Takes the place of the visibility stage. The span still has to go back to its pool, or the
// rounds would keep using up spans.
void dropSpan(Frame* f, Span* span) { giveItem(f->pools.SpanMgr, span); }
void noFlush(Frame*) {}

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
  r.od->visMth = dropSpan;
  r.od->flushMth = noFlush;
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    // The first 200 rounds stay at 12 edges or fewer, where collisions are easy to follow, and the
    // later ones go up to 300. Ids are drawn from 0 to at most n, so repeats, lone edges and the
    // skipped id 0 all can occur.
    const int n = std::uniform_int_distribution<int>(1, round < 200 ? 12 : 300)(rng);
    const int ids = std::uniform_int_distribution<int>(1, n)(rng);
    std::vector<Edge> edges;
    for (int i = 0; i < n; ++i) {
      uint16_t flags = (rng() & 1) ? ET_UPWARD : 0;
      if (rng() % 10 == 0) flags |= ET_ENDED;
      edges.push_back({std::uniform_int_distribution<int>(0, ids)(rng), flags, 0});
    }
    std::vector<ETItem> items(n);
    Band* band = r.s->activeBand;
    emptyBand(band);
    // pushToBand puts an edge at the head, so pushing from the last to the first leaves the band
    // in index order, as the reference expects.
    for (int i = n - 1; i >= 0; --i) {
      items[i] = ETItem{};
      items[i].id = edges[i].id;
      items[i].flags = edges[i].flags;
      items[i].span = recordSpan;
      items[i].data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
      pushToBand(band, &items[i]);
    }
    int unmatched = 0;
    const auto want = referencePairs(edges, &unmatched);
    handedOn().clear();
    // An edge without a partner is reported on stderr. The reports are counted and must equal the
    // reference's unmatched edges.
    testing::internal::CaptureStderr();
    recons(r.f);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(handedOn(), want) << "round " << round;
    int reports = 0;
    for (size_t at = err.find("EDGE MATCH"); at != std::string::npos; at = err.find("EDGE MATCH", at + 1)) ++reports;
    ASSERT_EQ(reports, unmatched) << "round " << round;
    // A mark left behind would make the edge look like a right end on the next line.
    for (const ETItem& it : items) ASSERT_EQ(it.flags & ET_USED, 0) << "round " << round;
    emptyBand(band);  // the items are not pool items
  }
}

TEST(Band, SortingPushedEdgesGivesTheOrderOfInsertingEachInTurn) {
  rig::Rig r(64, 4);
  std::mt19937 rng(9);
  for (int round = 0; round < 300; ++round) {
    const int n = std::uniform_int_distribution<int>(0, round < 150 ? 9 : 500)(rng);
    // At most 41 different x values, half a pixel apart, are shared by up to 500 edges. Ties are
    // the point here: addToBand puts the newest edge first among equals, so edges 0 and 1 at the
    // same x must come out of sortBand as 1, 0.
    const int spread = std::uniform_int_distribution<int>(1, 40)(rng);  // many equal x
    std::vector<ETItem> inserted(n), pushed(n);
    Band* a = r.s->activeBand;
    Band* b = r.s->enterBand;
    emptyBand(a);
    emptyBand(b);
    for (int i = 0; i < n; ++i) {
      const Fix1616 x = std::uniform_int_distribution<int>(0, spread)(rng) * 0x8000;
      inserted[i] = ETItem{};
      inserted[i].id = i;
      inserted[i].x = x;
      // The copy is taken before addToBand writes links into the original, so the two bands don't
      // share pointers.
      pushed[i] = inserted[i];
      addToBand(a, &inserted[i]);
      pushToBand(b, &pushed[i]);
    }
    sortBand(b);
    std::vector<int32_t> want, got;
    for (const ETItem* e = a->head; e != nullptr; e = e->next) want.push_back(e->id);
    const ETItem* prev = nullptr;
    for (const ETItem* e = b->head; e != nullptr; prev = e, e = e->next) {
      // The backward links are checked too, since sorting has to rebuild both directions.
      ASSERT_EQ(e->prev, prev);
      got.push_back(e->id);
    }
    ASSERT_EQ(got, want) << "round " << round;
    EXPECT_EQ(b->count, n);
    emptyBand(a);
    emptyBand(b);
  }
}

}  // namespace
