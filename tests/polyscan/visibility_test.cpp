/*
 * Feeds hand-built spans to the visibility sweep on the top row and compares what comes out with
 * pieces or pixels worked out by hand. Most tests build spans on a rig, pass them through sweep
 * and check colours and exact 16.16 piece ends with expectPieces. Where sub-pixel coverage
 * matters, sweepToPixels makes the same sequence of calls but routes the row through a run builder
 * into a static pixel vector. The compositing tests at the end skip the sweep and call comb and
 * mergeSR directly on small inputs.
 */
#include "polyscan/visibility.h"

#include <gtest/gtest.h>

#include "polyscan/draw_spans.h"
#include "polyscan/render_api.h"
#include "polyscan/run_build.h"
#include "shading/shade_span.h"
#include "tests/polyscan/scan_rig.h"

namespace {
using rig::fx;
using rig::kBg;
using rig::Piece;
using rig::Rgba;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

// Sweeps the hand-built spans (in order of their left ends) on the top row
// and returns that row.
std::vector<Piece> sweep(rig::Rig& r, std::initializer_list<Span*> spans) {
  prepareShading(r.f);
  startSweep(r.f, r.od->height - 1);
  for (Span* sp : spans) visWiz(r.f, sp);
  visFlush(r.f);
  finishPix(r.f);
  return rig::row(r.od->height - 1);
}

// Prints the ends as raw fixed-point hex, so that a difference of a few 1/65536 pixel units shows
// in a failure message.
std::string describe(const std::vector<Piece>& pieces) {
  std::string t;
  char buf[96];
  for (const Piece& p : pieces) {
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d) [%#x, %#x) ", p.colour.r, p.colour.g, p.colour.b, p.colour.a,
                  p.x0, p.x1);
    t += buf;
  }
  return t;
}

void expectPieces(const std::vector<Piece>& got, const std::vector<Piece>& want) {
  // Stops here on a count mismatch, because the loop indexes got by want's size. The ASSERT leaves
  // only this helper; the calling test carries on.
  ASSERT_EQ(got.size(), want.size()) << describe(got);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].colour, want[i].colour);
    EXPECT_EQ(got[i].x0, want[i].x0);
    EXPECT_EQ(got[i].x1, want[i].x1);
  }
}

// Both spans are alike in everything but colour, so the order in which they are fed decides the
// winner.
TEST(Visibility, EqualDepthAndSlopePutsTheLaterSpanInFront) {
  rig::Rig r(64, 8);
  Span* a = r.span(r.hand(kRed), 2, 10, 5, 5);
  Span* b = r.span(r.hand(kBlue), 2, 10, 5, 5);
  expectPieces(sweep(r, {a, b}), {{kBg, 0, fx(2)}, {kBlue, fx(2), fx(10)}, {kBg, fx(10), fx(64)}});
}

TEST(Visibility, NearerSpanHidesTheFartherOneWhereverItIs) {
  rig::Rig r(64, 8);
  Span* far = r.span(r.hand(kRed), 0, 30, 10, 10);
  Span* near = r.span(r.hand(kBlue), 10, 20, 5, 5);
  expectPieces(sweep(r, {far, near}), {{kRed, 0, fx(10)},
                                       {kBlue, fx(10), fx(20)},
                                       {kRed, fx(20), fx(30)},
                                       {kBg, fx(30), fx(64)}});
}

TEST(Visibility, CrossingSpansSwapOrderJustPastTheCrossing) {
  rig::Rig r(64, 8);
  // Depth x and 40 - x: they meet at x = 20; the sweep stops 1/512 later.
  Span* rising = r.span(r.hand(kRed), 0, 40, 0, 40);
  Span* falling = r.span(r.hand(kBlue), 0, 40, 40, 0);
  // In 16.16, 0x80 is 128/65536 = 1/512 pixel, so the swap falls at 0x140080.
  const Fix1616 cross = fx(20) + 0x80;
  expectPieces(sweep(r, {rising, falling}),
               {{kRed, 0, cross}, {kBlue, cross, fx(40)}, {kBg, fx(40), fx(64)}});
}

TEST(Visibility, CrossingOfALaterSpanIsFoundFromItsLeftEnd) {
  rig::Rig r(64, 8);
  // b enters behind a at x = 10 (depth 20 against 10) and overtakes it where
  // 20 - (x - 10) * 2/3 = x, at 16. In single precision the distance comes
  // to 5.99998 pixels, truncated, plus the 1/512 pixel.
  Span* a = r.span(r.hand(kGreen), 0, 40, 0, 40);
  Span* b = r.span(r.hand(kBlue), 10, 40, 20, 0);
  // 6 pixels would be 393216 units; truncating 5.99998 gives 393215, so the swap comes one unit
  // before 16 + 1/512. Green shows as two pieces because b entering at 10 closes an interval even
  // though a stays in front.
  const Fix1616 cross = fx(10) + 393215 + 0x80;
  expectPieces(sweep(r, {a, b}),
               {{kGreen, 0, fx(10)}, {kGreen, fx(10), cross}, {kBlue, cross, fx(40)}, {kBg, fx(40), fx(64)}});
}

TEST(Visibility, SpansOfAtMostOne256thPixelAreDropped) {
  struct Case {
    Fix1616 width;
    bool drawn;
  };
  // 0x100 is exactly 1/256 pixel, so the cases lie below, on and one unit above the limit. The
  // limit itself still counts as dropped.
  for (const Case c : {Case{0x80, false}, Case{0x100, false}, Case{0x101, true}}) {
    SCOPED_TRACE(c.width);
    rig::Rig r(16, 4);
    // Starts with zero width at x = 3; the right end is then set in raw units to hit the width
    // exactly.
    Span* sp = r.span(r.hand(kRed), 3, 3, 0, 0);
    sp->xr = sp->xl + c.width;
    const std::vector<Piece> got = sweep(r, {sp});
    EXPECT_TRUE(rig::tiles(got, r.width()));
    if (c.drawn) {
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[1].colour, kRed);
      EXPECT_EQ(got[1].x1 - got[1].x0, c.width);
    } else {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].colour, kBg);
    }
  }
}

// The pixels the AHNV run builder makes of the top row the sweep drew.
std::vector<Rgba>& sunkPixels() {
  // The sink has no parameter for a destination, so its output collects here. The vector outlives
  // each sweep and has to be cleared before the next one.
  static std::vector<Rgba> pixels;
  return pixels;
}
void sinkPixels(Frame*, const uint8_t pixel[4], int32_t sink, int32_t x, int32_t, int32_t count) {
  // The same function sits in both sink slots, so this check keeps output for the other sink from
  // being written over these pixels.
  if (sink != 1) return;
  std::vector<Rgba>& out = sunkPixels();
  for (int32_t i = 0; i < count; ++i) {
    // Grows on demand: a run at x = 6 with count 3 leaves at least 9 entries. The size therefore
    // shows how far the row was sunk, which is why the tests assert 16 before indexing.
    if (out.size() <= static_cast<size_t>(x + i)) out.resize(x + i + 1);
    out[x + i] = Rgba{pixel[0], pixel[1], pixel[2], pixel[3]};
  }
}
std::vector<Rgba> sweepToPixels(rig::Rig& r, const std::vector<Span*>& spans) {
  // The builder state and the methods are set up before prepareShading, and a fresh state keeps
  // runs from an earlier sweep out of this one.
  r.f->build = RunBuildState{};
  r.od->runMth = bldRunAHNV;
  r.od->sinkMths[0] = r.od->sinkMths[1] = sinkPixels;
  sunkPixels().clear();
  prepareShading(r.f);
  startSweep(r.f, r.od->height - 1);
  for (Span* sp : spans) visWiz(r.f, sp);
  visFlush(r.f);
  finishPix(r.f);
  // Returns a copy, so clearing the static vector for the next sweep leaves earlier results
  // intact.
  return sunkPixels();
}

// Spans ending within 1/256 pixel after the sweep position leave the sweep
// there, and narrower ones never enter it; what they still cover must show
// them, in front of whatever lies behind (background or a wall), exactly
// over the sample points of the run builder they hold (sixteenths here).
TEST(Visibility, SpansTheSweepLetsGoStillCoverTheirSamplePoints) {
  constexpr Rgba kSky{90, 160, 220, 255};
  // Works out to (5, 10, 13, 15), each channel truncated separately.
  constexpr Rgba kOneSixteenth{90 >> 4, 160 >> 4, 220 >> 4, 255 >> 4};  // one sample of 16 over nothing
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "over a red wall" : "over the background");
    const Rgba behind = wall ? kRed : kBg;
    auto withWall = [&](rig::Rig& r, const std::vector<Span*>& spans) {
      std::vector<Span*> all;
      // The wall goes first because its left end is 0 and spans are fed by left end. At depth 50
      // it lies behind the spans under test, which are at 5 and 10.
      if (wall) all.push_back(r.span(r.hand(kRed), 0, 16, 50, 50));
      all.insert(all.end(), spans.begin(), spans.end());
      return sweepToPixels(r, all);
    };
    {
      SCOPED_TRACE("back span to 8, front span to 8 - 1/1024");
      rig::Rig r(16, 1);
      Span* back = r.span(r.hand(kSky), 0, 8, 10, 10);
      Span* front = r.span(r.hand(kSky), 0, 8, 5, 5);
      // 0x40 is 1/1024 pixel, so once the front span ends, the back one has less than 1/256 pixel
      // left. Pixel 7 must still be full sky, with nothing spilling into pixel 8.
      front->xr = fx(8) - 0x40;
      const std::vector<Rgba> px = withWall(r, {back, front});
      ASSERT_EQ(px.size(), 16u);
      EXPECT_EQ(px[7], kSky);
      EXPECT_EQ(px[8], behind);
    }
    {
      SCOPED_TRACE("spans meeting across a sliver");
      rig::Rig r(16, 1);
      Span* a = r.span(r.hand(kSky), 2, 7, 5, 5);
      // a stops one unit short of 8 and the sliver runs from 5 units short up to 8, where b
      // starts. Together they leave no gap, so pixel 7 must not lose a sample.
      a->xr = fx(8) - 1;
      Span* sliver = r.span(r.hand(kSky), 7, 8, 5, 5);
      sliver->xl = fx(8) - 5;
      Span* b = r.span(r.hand(kSky), 8, 12, 5, 5);
      const std::vector<Rgba> px = withWall(r, {a, sliver, b});
      ASSERT_EQ(px.size(), 16u);
      EXPECT_EQ(px[7], kSky);
    }
    {
      SCOPED_TRACE("a fan of slivers, each 1/512 pixel, over pixels 7 and 8");
      rig::Rig r(16, 1);
      std::vector<Span*> fan;
      // Makes 1024 spans, each starting where the last one ended. Each is half the 1/256 pixel
      // limit wide, so the two pixels are filled entirely by spans too narrow to enter the sweep.
      for (Fix1616 x = fx(7); x < fx(9); x += 0x80) {
        Span* s = r.span(r.hand(kSky), 7, 7, 5, 5);
        s->xl = x;
        s->xr = x + 0x80;
        fan.push_back(s);
      }
      const std::vector<Rgba> px = withWall(r, fan);
      ASSERT_EQ(px.size(), 16u);
      EXPECT_EQ(px[6], behind);
      EXPECT_EQ(px[7], kSky);
      EXPECT_EQ(px[8], kSky);
      EXPECT_EQ(px[9], behind);
    }
    // Left out over the wall, where the other fifteen samples would add red and the pixel would no
    // longer be one sixteenth of the sky colour.
    if (!wall) {
      SCOPED_TRACE("a sliver on its own counts the one sample point it holds");
      rig::Rig r(16, 1);
      Span* a = r.span(r.hand(kSky), 2, 6, 5, 5);
      Span* sliver = r.span(r.hand(kSky), 7.5, 7.5, 5, 5);  // across a sixteenth boundary
      sliver->xl -= 0x40;
      sliver->xr += 0x40;
      const std::vector<Rgba> px = withWall(r, {a, sliver});
      ASSERT_EQ(px.size(), 16u);
      EXPECT_EQ(px[7], kOneSixteenth);
    }
    {
      SCOPED_TRACE("a sliver between two sample points shows nowhere");
      rig::Rig r(16, 1);
      Span* sliver = r.span(r.hand(kSky), 7.5, 7.5, 5, 5);
      // Runs from 1/1024 to 3/1024 pixel past 7.5, the same 1/512 width as the sliver before. Only
      // the position differs: this one misses the sample at the sixteenth boundary.
      sliver->xl += 0x40;
      sliver->xr += 0xc0;
      const std::vector<Rgba> px = withWall(r, {sliver});
      ASSERT_EQ(px.size(), 16u);
      EXPECT_EQ(px[7], behind);
    }
  }
}

TEST(Visibility, HiddenSpansStillEndTheirIntervals) {
  rig::Rig r(64, 8);
  Span* a = r.span(r.hand(kRed), 0, 20, 5, 5);
  Span* b = r.span(r.hand(kBlue), 10, 30, 1, 1);   // in front from 10 on
  // c enters at the same x as b, yet the expected row has a single boundary at 10 and no empty
  // piece. Its end at 12 still splits the blue, as a's hidden end does at 20.
  Span* c = r.span(r.hand(kGreen), 10, 12, 9, 9);  // behind b, ends inside it
  // Every event (a span entering or ending) closes an interval.
  expectPieces(sweep(r, {a, b, c}), {{kRed, 0, fx(10)},
                                     {kBlue, fx(10), fx(12)},
                                     {kBlue, fx(12), fx(20)},
                                     {kBlue, fx(20), fx(30)},
                                     {kBg, fx(30), fx(64)}});
}

TEST(Visibility, TranslucentSurfaceTintsWhatLiesBehind) {
  rig::Rig r(64, 8);
  // Black at alpha 128 with a white filter, over opaque red.
  Shader* glass = r.hand(Rgba{255, 255, 255, 128});
  // With FACET set, the colour comes from the span's facet words, while the shader's white serves
  // as the filter.
  glass->flags |= FACET;
  Span* red = r.span(r.hand(kRed), 4, 12, 10, 10);
  Span* front = r.span(glass, 4, 12, 2, 2, 0);
  front->facet[0] = 0;       // R 0, G 0
  // 0x8000 is 128 << 8, the alpha with eight fraction bits. Red behind then gives (255 * 128 *
  // 255) >> 16 = 127, and alpha ((255 * 128) >> 8) + 128 = 255.
  front->facet[1] = 0x8000;  // B 0, A 128
  expectPieces(sweep(r, {red, front}),
               {{kBg, 0, fx(4)}, {Rgba{127, 0, 0, 255}, fx(4), fx(12)}, {kBg, fx(12), fx(64)}});
}

TEST(Visibility, TranslucentSurfacesAloneCompositeOverTransparentBlack) {
  rig::Rig r(64, 8);
  Span* back = r.span(r.hand(Rgba{200, 100, 0, 128}), 4, 12, 10, 10, 0);
  // The blue filter has zero red and green, so nothing of the back colour survives. The expected
  // result is (0, 0, 63, 160): blue (255 * 64) >> 8 = 63, alpha 96 + 64 = 160.
  Span* front = r.span(r.hand(Rgba{0, 0, 255, 64}), 4, 12, 2, 2, 0);
  // back over nothing: (100, 50, 0, 128); front: af 64, filter (0, 0, 255).
  const Rgba want{0, 0, static_cast<uint8_t>(((255 * 64) >> 8) + ((255 * 192 * 0) >> 16)),
                  static_cast<uint8_t>(((128 * 192) >> 8) + 64)};
  expectPieces(sweep(r, {back, front}), {{kBg, 0, fx(4)}, {want, fx(4), fx(12)}, {kBg, fx(12), fx(64)}});
}

TEST(Visibility, OpaqueFrontSurfaceHidesTranslucentOnesBehind) {
  rig::Rig r(64, 8);
  Span* glass = r.span(r.hand(Rgba{0, 255, 0, 100}), 4, 12, 10, 10, 0);
  Span* wall = r.span(r.hand(kBlue), 4, 12, 2, 2);
  expectPieces(sweep(r, {glass, wall}), {{kBg, 0, fx(4)}, {kBlue, fx(4), fx(12)}, {kBg, fx(12), fx(64)}});
}

TEST(Visibility, ShadowVolumeFacesAreNeverDrawn) {
  rig::Rig r(64, 8);
  // The face is opaque and nearer than the wall, so drawing it would turn 8 to 12 black. Its ends
  // at 4 and 20 must not split the background either.
  Span* face = r.span(r.hand(Rgba{0, 0, 0, 255}), 4, 20, 1, 1, OPAQUE | SHADOW_VOL);
  Span* wall = r.span(r.hand(kRed), 8, 12, 5, 5);
  expectPieces(sweep(r, {face, wall}), {{kBg, 0, fx(8)}, {kRed, fx(8), fx(12)}, {kBg, fx(12), fx(64)}});
}

TEST(Visibility, LongIntervalIsShadedInChunksOf32Pieces) {
  rig::Rig r(128, 4);
  // Chunks end on pixel boundaries counted with the partial first pixel as one piece, so the first
  // is 31.5 pixels wide (0.5 to 32) and the last 4.5.
  Span* sp = r.span(r.hand(kRed), 0.5, 100.5, 1, 1);
  expectPieces(sweep(r, {sp}), {{kBg, 0, fx(0.5)},
                                {kRed, fx(0.5), fx(32)},
                                {kRed, fx(32), fx(64)},
                                {kRed, fx(64), fx(96)},
                                {kRed, fx(96), fx(100.5)},
                                {kBg, fx(100.5), fx(128)}});
}

TEST(Visibility, NoDrawFlagSweepsButEmitsOnlyBackground) {
  rig::Rig r(64, 8, RF_NO_DRAW);
  Span* a = r.span(r.hand(kRed), 0, 40, 0, 40);
  Span* b = r.span(r.hand(kBlue), 0, 40, 40, 0);
  expectPieces(sweep(r, {a, b}), {{kBg, 0, fx(64)}});
  // The sweep list must be empty after the flush even though nothing was drawn.
  EXPECT_EQ(r.f->sweep.head, nullptr) << "the spans went back to their pool";
}

TEST(Compositing, CombFollowsOpacityAndFilter) {
  struct Case {
    PixelShade front, back;
    Rgba want;
    const char* why;
  };
  // Each PixelShade lists colour, filter and coverage. An opaque front is taken as it is: 10 stays
  // 10, where scaling by alpha would give (10 * 255) >> 8 = 9. The black filter case keeps only
  // (100 * 64) >> 8 = 25.
  const Case cases[] = {
      {{{0, 0, 0, 128}, {255, 255, 255, 128}, 0}, {{255, 0, 0, 255}, {}, 0}, {127, 0, 0, 255}, "black glass on red"},
      {{{10, 20, 30, 255}, {1, 2, 3, 255}, 0}, {{255, 255, 255, 255}, {}, 0}, {10, 20, 30, 255}, "opaque hides"},
      {{{0, 0, 0, 0}, {255, 255, 255, 0}, 0}, {{200, 100, 50, 255}, {}, 0}, {199, 99, 49, 255},
       "clear glass: (filter * 256 * c) >> 16"},
      {{{100, 100, 100, 64}, {0, 0, 0, 64}, 0}, {{255, 255, 255, 255}, {}, 0}, {25, 25, 25, 255},
       "black filter blocks the rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PixelShade m{};
    comb(&c.front, &c.back, &m, 0x1234);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Rgba{m.colour[0], m.colour[1], m.colour[2], m.colour[3]}), c.want);
    // Both inputs have coverage 0, so the value can only come from the argument to comb.
    EXPECT_EQ(m.coverage, 0x1234);
  }
}

TEST(Compositing, MergeSplitsOneBackPieceUnderSeveralFrontPieces) {
  PieceState p;
  // The back coverage 0x30000 equals the sum of the three front ones, 0x8000 + 0x20000 + 0x8000,
  // so both lists run out together.
  p.back[0] = PixelShade{{255, 0, 0, 255}, {}, 0x30000};
  p.backknt = 1;
  p.frnt[0] = PixelShade{{0, 0, 255, 255}, {0, 0, 255, 255}, 0x8000};
  p.frnt[1] = PixelShade{{0, 0, 0, 0}, {255, 255, 255, 0}, 0x20000};
  p.frnt[2] = PixelShade{{0, 255, 0, 255}, {}, 0x8000};
  p.frntknt = 3;
  mergeSR(&p);
  // The merged pieces replace the back list in place. Only back[0] was filled beforehand, so the
  // count is asserted before back[1] and back[2] are read.
  ASSERT_EQ(p.backknt, 3);
  EXPECT_EQ(p.back[0].coverage, 0x8000);
  EXPECT_EQ(p.back[0].colour[2], 255);
  EXPECT_EQ(p.back[1].coverage, 0x20000);
  EXPECT_EQ(p.back[1].colour[0], 254) << "clear piece lets the red through: (255 * 256 * 255) >> 16";
  EXPECT_EQ(p.back[2].colour[1], 255);
}

}  // namespace
