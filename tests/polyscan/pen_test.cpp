#include "polyscan/pen.h"

#include <gtest/gtest.h>

#include "tests/polyscan/scan_rig.h"

namespace {
using rig::fx;

// The spans pairing hands over on one line, copied.
struct Captured {
  // No scan line has number -1, so nothing is copied until a test sets a line.
  int32_t line = -1;
  std::vector<Span> spans;
};
Captured& captured() {
  static Captured c;
  return c;
}
void captureSpan(Frame* f, Span* span) {
  // The span is copied before it returns to the pool, where it may be reused for a later line.
  if (f->skeleton->lineCnt == captured().line) captured().spans.push_back(*span);
  giveItem(f->pools.SpanMgr, span);
}

TEST(SpanPairing, LoadsPositionDepthAndTextureVariables) {
  rig::Rig r(32, 16);
  r.od->visMth = captureSpan;
  captured() = Captured{8, {}};
  // 8 fields per vertex for a flat shader (6): slots 6 and 7 are u and v,
  // here u = x and v = y.
  rig::Poly quad{{{4, 4, 3}, {20, 4, 3}, {20, 12, 3}, {4, 12, 3}}};
  for (const rig::Vert& v : quad.verts)
    quad.extra.push_back({0.0f, static_cast<float>(v.x), static_cast<float>(v.y)});
  r.addPolys(r.shaders({rig::Rgba{9, 9, 9, 255}}), {quad}, PL_CLIPPED, 8);
  r.startLines();
  r.runTo(0);
  ASSERT_EQ(captured().spans.size(), 1u);
  const Span& sp = captured().spans[0];
  EXPECT_EQ(sp.flags & (STEPS_PENDING | OPAQUE), STEPS_PENDING | OPAQUE);
  EXPECT_EQ(sp.lastField, 7);
  EXPECT_EQ(sp.xl, fx(4));
  EXPECT_EQ(sp.xr, fx(20));
  EXPECT_EQ(sp.zRight, fx(3));
  struct Var {
    int i;
    int32_t start, delta;
  };
  // delta is the whole change from the left end to the right end, not the step per pixel: x runs
  // from 4 to 20, so its delta is 16. STEPS_PENDING is set on such a span.
  const Var vars[] = {
      {kVarX, fx(4), fx(16)},     {kVarY, fx(8), 0},          {kVarZ, fx(3), 0},
      {kVarU, fx(4), fx(16)},     {kVarV, fx(8), 0},
      // u, v on the line above: u is constant down the edges, v grows by 1.
      {kVarFootU, fx(4), fx(16)}, {kVarFootV, fx(9), 0},
  };
  for (const Var& v : vars) {
    SCOPED_TRACE(v.i);
    EXPECT_EQ(sp.start[v.i], v.start);
    EXPECT_EQ(sp.delta[v.i], v.delta);
  }
  EXPECT_EQ(sp.lStep, 0);
  EXPECT_EQ(sp.rStep, 0);
}

// With two fields a vertex has x and y but no depth. The span then carries no STEPS_PENDING, and
// zRight and the deltas stay 0.
TEST(SpanPairing, TwoFieldVerticesGiveSpansWithoutVariables) {
  rig::Rig r(32, 16);
  r.od->visMth = captureSpan;
  captured() = Captured{8, {}};
  r.addPolys(r.shaders({rig::Rgba{9, 9, 9, 255}}), {{{{4, 4, 3}, {20, 4, 3}, {20, 12, 3}, {4, 12, 3}}}},
             PL_CLIPPED, 2);
  r.startLines();
  r.runTo(0);
  ASSERT_EQ(captured().spans.size(), 1u);
  const Span& sp = captured().spans[0];
  EXPECT_EQ(sp.flags, OPAQUE);
  EXPECT_EQ(sp.zRight, 0);
  for (int i = 0; i < kSpanVars; ++i) EXPECT_EQ(sp.delta[i], 0) << i;
}

TEST(SpanPairing, TranslucentAndMarkedFlagsComeFromTheEdge) {
  rig::Rig r(32, 16);
  r.od->visMth = captureSpan;
  captured() = Captured{8, {}};
  r.addPolys(r.shaders({rig::Rgba{9, 9, 9, 254}}), {{{{4, 4, 3}, {20, 4, 3}, {20, 12, 3}}}},
             PL_CLIPPED | PL_MARK);
  r.startLines();
  r.runTo(0);
  ASSERT_EQ(captured().spans.size(), 1u);
  EXPECT_EQ(captured().spans[0].flags & (OPAQUE | SHADOW_VOL), SHADOW_VOL);
}

}  // namespace
