// The run builders of every filter type, fed row by row through the row
// builder as the scan loop does, with a sink that records every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "display/disp_params.h"
#include "display/display.h"
#include "polyscan/bld_scn.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/run_build.h"
#include "polyscan/skeleton.h"

namespace {

// Four bytes in the order in which the sink receives them. FilterFrame::row copies the struct as
// raw bytes, so the order of the members matters.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
// The channels are widened to int because a uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

// Converts pixels to 16.16 and drops what is left: 2.3 becomes 150732, from 150732.8. Whole pixels
// and sixteenths convert exactly.
constexpr Fix1616 fx(double v) { return static_cast<Fix1616>(v * 65536.0); }

struct SinkRun {
  int32_t x, row, count;
  Rgba colour;
};

struct SinkLog {
  std::vector<SinkRun> runs;
  int32_t width = 0, height = 0;
};
// The sink is a plain function without an object of its own, so its log is shared by the whole
// program. Each FilterFrame clears it when made; a test must therefore read the log before making
// the next frame and have only one alive at a time.
SinkLog& sinkLog() {
  static SinkLog log;
  return log;
}
// The pixel's bytes are copied into the log, so the entry does not depend on the caller's buffer
// afterwards.
void recordSink(Frame*, const uint8_t pixel[4], int32_t, int32_t x, int32_t row, int32_t count) {
  sinkLog().runs.push_back({x, row, count, {pixel[0], pixel[1], pixel[2], pixel[3]}});
}

// A piece from x0 to x1 of one colour.
struct Cut {
  // The right end in pixels. The left end is that of the cut before, or 0 for the first, so the
  // ends in a row must not decrease.
  double x1;
  Rgba colour;
};

// One frame of W x H output pixels under a filter type, no real sinks.
class FilterFrame {
 public:
  FilterFrame(int32_t w, int32_t h, int16_t filterType) {
    display_.window.width = w;
    display_.window.height = h;
    params_.filtertype = filterType;
    params_.screenflag = 0;
    params_.diskflag = 0;
    od_ = newOutputDesc();
    takeRef(od_);
    initOutputDesc(od_, &params_, RenderOptions{}, &display_);
    // The recording sink is put in once the descriptor is set up and before any row is built, so
    // that no run can get past it.
    od_->sinkMths[1] = recordSink;
    frame_ = newFrame(od_, RenderOptions{}, FrameScene{});
    sinkLog() = SinkLog{};
    sinkLog().width = w;
    sinkLog().height = h;
  }
  ~FilterFrame() {
    // Finishes the frame only if the test has not done so, which finish marks by clearing od_.
    // Without the check the frame would be freed twice.
    if (od_ != nullptr) finish();
  }
  int32_t internalRows() const { return od_->height; }
  OutputDesc* od() const { return od_; }

  // Internal row r as pieces ending at the given x (the last at W).
  void row(int32_t r, const std::vector<Cut>& cuts) {
    std::vector<PixelShade> pieces;
    Fix1616 x = 0;
    for (const Cut& c : cuts) {
      PixelShade p{};
      std::memcpy(p.colour, &c.colour, 4);
      // The width is the difference of two converted ends, not a converted difference, so rounding
      // does not pile up and the widths add up exactly to the last end. Ends at 2.3 and 2.9 give
      // 190054 - 150732 = 39322.
      p.coverage = fx(c.x1) - x;
      x = fx(c.x1);
      pieces.push_back(p);
    }
    bldScn(frame_, r, static_cast<int32_t>(pieces.size()), 0, pieces.data());
  }
  // Every internal row from the top, each from rowCuts(r).
  template <class F>
  void allRows(F rowCuts) {
    // Rows go in from the highest number down to 0, the order in which the vertical filters fill
    // their windows.
    for (int32_t r = internalRows() - 1; r >= 0; --r) row(r, rowCuts(r));
  }
  // Cleaning up sends what is still pending, so the log is complete only after this. The frame is
  // freed before the reference to its descriptor is given up.
  void finish() {
    cleanOutputDesc(frame_);
    freeFrame(frame_);
    releaseRef(od_);
    od_ = nullptr;
  }

 private:
  Display display_{};
  DispParams params_{};
  OutputDesc* od_ = nullptr;
  Frame* frame_ = nullptr;
};

// The picture the sink saw, row 0 at index 0; fails on a pixel sent twice
// or outside the frame, and on one never sent.
::testing::AssertionResult picture(std::vector<std::vector<Rgba>>* out) {
  const SinkLog& log = sinkLog();
  std::vector<std::vector<int>> seen(log.height, std::vector<int>(log.width, 0));
  // The fill is a placeholder that cannot survive success, since every pixel must then have been
  // covered by a run.
  out->assign(log.height, std::vector<Rgba>(log.width, Rgba{1, 2, 3, 4}));
  for (const SinkRun& run : log.runs) {
    // A run must be checked as a whole before its pixels are touched, as the loop below indexes
    // with it unchecked. An empty run counts as an error too.
    if (run.row < 0 || run.row >= log.height || run.x < 0 || run.count <= 0 || run.x + run.count > log.width)
      return ::testing::AssertionFailure() << "run at " << run.x << ", " << run.row << " of " << run.count;
    for (int32_t i = run.x; i < run.x + run.count; ++i) {
      // The count is raised while it is tested, so the second run to reach a pixel fails, even if
      // it brings the same colour.
      if (seen[run.row][i]++ != 0) return ::testing::AssertionFailure() << "pixel " << i << ", " << run.row << " twice";
      (*out)[run.row][i] = run.colour;
    }
  }
  for (int32_t y = 0; y < log.height; ++y)
    for (int32_t x = 0; x < log.width; ++x)
      if (seen[y][x] == 0) return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " never sent";
  return ::testing::AssertionSuccess();
}

// Black has alpha 0, as the background does, so the alpha of a result shows how much of the pixel
// was drawn on.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 0};

TEST(RunBuildAHNV, HalfRedHalfBluePixel) {
  FilterFrame f(4, 1, 1);
  f.row(0, {{2.0, kBlack}, {2.5, kRed}, {3.0, kBlue}, {4.0, kBlack}});
  f.finish();
  std::vector<std::vector<Rgba>> pic;
  ASSERT_TRUE(picture(&pic));
  // Each half weighs 8 sixteenths: 255 * 8 / 16 is 127.5, cut to 127. Both halves are opaque, so
  // alpha adds up to the full 255.
  EXPECT_EQ(pic[0][2], (Rgba{127, 0, 127, 255}));
  EXPECT_EQ(pic[0][1], kBlack);
  EXPECT_EQ(pic[0][3], kBlack);
}

struct WeightCase {
  std::vector<Cut> cuts;
  // What pixel 2, the one that the cuts divide, must come out as.
  Rgba pixel2;
  const char* why;
};

TEST(RunBuildAHNV, WeightsAreEndsTruncatedToSixteenths) {
  // The first red piece runs from 2.0 to 2.03, both in sixteenth 32, and the green one from 2.5 to
  // 2.52, both in sixteenth 40, so each weighs 0. In the last case 255 * 14 / 16 gives 223 for
  // red, 255 / 16 gives 15 for blue, and alpha has 15 opaque sixteenths, 239.
  const WeightCase cases[] = {
      {{{2.0, kBlack}, {2.03, kRed}, {4.0, kBlue}}, kBlue, "a piece inside one sixteenth gets no weight"},
      {{{2.0, kBlack}, {2.5, kRed}, {2.52, kGreen}, {4.0, kBlue}}, {127, 0, 127, 255},
       "a sliver between two sixteenth boundaries drops out"},
      // 2.07 is sixteenth 33 and 2.99 sixteenth 47: black 1, red 14, blue 1.
      {{{2.07, kBlack}, {2.99, kRed}, {4.0, kBlue}}, {223, 0, 15, 239}, "ends inside sixteenths"},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.why);
    FilterFrame f(4, 1, 1);
    f.row(0, c.cuts);
    f.finish();
    std::vector<std::vector<Rgba>> pic;
    ASSERT_TRUE(picture(&pic));
    EXPECT_EQ(pic[0][2], c.pixel2);
  }
}

// Weight of [xs, xe) in pixel p: its ends in whole sixteenths, clamped to the pixel.
int32_t modelWeight(Fix1616 xs, Fix1616 xe, int32_t p) {
  // A piece wholly to one side has both ends clamped to the same edge and weighs 0. The piece from
  // 2.07 to 2.99 has its ends at 33 and 47: 14 in pixel 2, and 32 - 32 = 0 in pixel 1.
  auto clampTo = [p](int32_t s) { return std::min(std::max(s, 16 * p), 16 * p + 16); };
  return clampTo(xe >> 12) - clampTo(xs >> 12);
}

std::vector<Cut> randomCuts(std::mt19937& rng, int32_t w, int maxPieces, const std::vector<Rgba>& palette) {
  // At least one piece is made. The number drawn includes the last piece, whose end is always the
  // row's width, so only the others get a random end.
  std::uniform_int_distribution<int> nPieces(1, maxPieces);
  std::uniform_int_distribution<Fix1616> pos(1, w * 65536 - 1);
  std::uniform_int_distribution<size_t> pick(0, palette.size() - 1);
  std::vector<Fix1616> ends;
  for (int i = nPieces(rng) - 1; i > 0; --i) ends.push_back(pos(rng));
  ends.push_back(w * 65536);
  // Equal ends may occur and are kept; they make pieces of no width, which the builders must cope
  // with.
  std::sort(ends.begin(), ends.end());
  std::vector<Cut> cuts;
  // Dividing by 65536 is exact in a double, so fx gives back the very same end and the model sees
  // the widths the builder saw. Neighbouring pieces may get the same colour.
  for (Fix1616 e : ends) cuts.push_back({e / 65536.0, palette[pick(rng)]});
  return cuts;
}

std::vector<Rgba> randomPalette(std::mt19937& rng, int n) {
  // The distribution is over int, as the standard does not define it for 8-bit types.
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<Rgba> p;
  for (int i = 0; i < n; ++i)
    p.push_back({static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
                 static_cast<uint8_t>(byte(rng))});
  return p;
}

TEST(RunBuildAHNV, RandomTilingsMatchTheCoverageModel) {
  std::mt19937 rng(7);
  // Up to 30 pieces on 9 pixels often put several ends in one pixel, which is where the weights
  // are put to the test.
  const int32_t w = 9;
  for (int trial = 0; trial < 200; ++trial) {
    const std::vector<Rgba> palette = randomPalette(rng, 4);
    const std::vector<Cut> cuts = randomCuts(rng, w, 30, palette);
    FilterFrame f(w, 1, 1);
    f.row(0, cuts);
    f.finish();
    std::vector<std::vector<Rgba>> pic;
    ASSERT_TRUE(picture(&pic));
    for (int32_t p = 0; p < w; ++p) {
      int32_t sum[4] = {}, total = 0;
      Fix1616 x = 0;
      for (const Cut& c : cuts) {
        const int32_t wt = modelWeight(x, fx(c.x1), p);
        total += wt;
        sum[0] += c.colour.r * wt, sum[1] += c.colour.g * wt, sum[2] += c.colour.b * wt, sum[3] += c.colour.a * wt;
        x = fx(c.x1);
      }
      // Each inner end is truncated once and serves as the end of one piece and the start of the
      // next, so the weights must add up to the whole pixel. A failure here means the model or the
      // cuts are wrong, not the builder.
      ASSERT_EQ(total, 16);
      const Rgba want{static_cast<uint8_t>(sum[0] >> 4), static_cast<uint8_t>(sum[1] >> 4),
                      static_cast<uint8_t>(sum[2] >> 4), static_cast<uint8_t>(sum[3] >> 4)};
      ASSERT_EQ(pic[0][p], want) << "trial " << trial << " pixel " << p;
    }
  }
}

TEST(RunBuildNHNV, PieceShowsOnlyWhereItHoldsARightPixelEdge) {
  FilterFrame f(8, 1, 0);
  f.row(0, {{2.3, kBlack}, {2.9, kRed}, {5.1, kGreen}, {8.0, kBlue}});
  f.finish();
  std::vector<SinkRun> runs = sinkLog().runs;
  // A piece gets as many pixels as there are whole numbers passed from its start to its end. Black
  // passes 1 and 2, red none, green 3 to 5, blue 6 to 8: runs of 2, 3 and 3 pixels.
  ASSERT_EQ(runs.size(), 3u) << "the red piece over [2.3, 2.9) gives no pixel";
  EXPECT_EQ(runs[0].count, 2);
  EXPECT_EQ(runs[1].x, 2);
  EXPECT_EQ(runs[1].count, 3);
  EXPECT_EQ(runs[1].colour, kGreen);
  EXPECT_EQ(runs[2].x, 5);
  EXPECT_EQ(runs[2].count, 3);
  std::vector<std::vector<Rgba>> pic;
  ASSERT_TRUE(picture(&pic));
}

// Vertical weights of each filter type, top internal row first.
struct VerticalCase {
  int16_t filterType;
  std::vector<int32_t> weights;
  // The step is how many internal rows lie between the windows of two output rows, and the shift
  // divides by the sum of the weights: 4, 8 and 16. Each window is longer than its step, so
  // neighbouring output rows share 1, 1 and 3 internal rows.
  int32_t step, shift;
};
const VerticalCase kVertical[] = {
    {2, {1, 2, 1}, 2, 2},
    {3, {1, 3, 3, 1}, 3, 3},
    {4, {1, 2, 3, 4, 3, 2, 1}, 4, 4},
};

// Lights one internal row at a time: output row k must get 255 * weight of
// that row in k's window, shifted, and 0 where the row is outside it.
TEST(RunBuildVertical, EachInternalRowCountsWithItsWeight) {
  for (const VerticalCase& c : kVertical) {
    for (int32_t h : {1, 2, 3}) {
      // The last window needs its full length and each one before it adds a step: type 4 with two
      // output rows takes 4 * 2 + 7 - 4 = 11.
      const int32_t internal = static_cast<int32_t>(c.step * h + c.weights.size() - c.step);
      for (int32_t lit = 0; lit < internal; ++lit) {
        SCOPED_TRACE(testing::Message() << "type " << c.filterType << " H " << h << " lit row " << lit);
        FilterFrame f(3, h, c.filterType);
        ASSERT_EQ(f.internalRows(), internal);
        f.allRows([&](int32_t r) { return std::vector<Cut>{{3.0, r == lit ? kRed : kBlack}}; });
        f.finish();
        std::vector<std::vector<Rgba>> pic;
        ASSERT_TRUE(picture(&pic));
        for (int32_t k = 0; k < h; ++k) {
          // The window of output row k begins at internal row step * k and ends here. For type 2
          // and k = 1 it holds rows 4, 3 and 2, and row 2 is also the top of window 0, so lighting
          // it must show in both output rows.
          const int32_t top = c.step * k + static_cast<int32_t>(c.weights.size()) - 1;
          const int32_t i = top - lit;
          const int32_t w = (i >= 0 && i < static_cast<int32_t>(c.weights.size())) ? c.weights[i] : 0;
          // Type 3 with weight 3 gives 765 >> 3 = 95. Alpha comes out the same as red, because the
          // unlit rows have alpha 0.
          const auto v = static_cast<uint8_t>((255 * w) >> c.shift);
          EXPECT_EQ(pic[k][1], (Rgba{v, 0, 0, v})) << "output row " << k;
        }
      }
    }
  }
}

TEST(RunBuildVertical, OneOutputRowIsSentOnceOnTheLastInternalRow) {
  // AHSV with H = 1: rows 2, 1, 0 with weights 1, 2, 1.
  {
    FilterFrame f(2, 1, 2);
    f.row(2, {{2.0, kRed}});
    f.row(1, {{2.0, kGreen}});
    // Nothing may be sent before the window's last row is in, since that row still changes the
    // result.
    EXPECT_TRUE(sinkLog().runs.empty());
    f.row(0, {{2.0, kBlue}});
    EXPECT_EQ(sinkLog().runs.size(), 1u) << "sent while row 0 is merged";
    f.finish();
    // The count is checked again because finish must not send the completed row a second time.
    ASSERT_EQ(sinkLog().runs.size(), 1u);
    // Red and blue count once and green twice out of 4: 255 / 4 is cut to 63 and 510 / 4 to 127.
    // All three rows are opaque, so alpha stays 255.
    EXPECT_EQ(sinkLog().runs[0].colour, (Rgba{63, 127, 63, 255}));
    EXPECT_EQ(sinkLog().runs[0].count, 2);
  }
  // Type 4 with H = 1: rows 6 down to 0; the output row is sent on row 0.
  {
    FilterFrame f(2, 1, 4);
    const Rgba rows[7] = {{16, 0, 0, 255}, {0, 16, 0, 255}, {0, 0, 16, 255}, {16, 16, 16, 255},
                          {0, 0, 0, 255},  {0, 0, 0, 255},  {0, 0, 0, 255}};
    // The array is indexed by internal row, so its first entry is the one fed last.
    for (int32_t r = 6; r >= 1; --r) f.row(r, {{2.0, rows[r]}});
    EXPECT_TRUE(sinkLog().runs.empty());
    f.row(0, {{2.0, rows[0]}});
    f.finish();
    ASSERT_EQ(sinkLog().runs.size(), 1u);
    // r: rows 0 (w 1) and 3 (w 4); g: rows 1 (2) and 3; b: rows 2 (3) and 3.
    EXPECT_EQ(sinkLog().runs[0].colour, (Rgba{5, 6, 7, 255}));
  }
}

// Random pieces on pixel boundaries, so the horizontal pass is exact and
// only the run splitting of the row sets is under test.
TEST(RunBuildVertical, RunBoundariesThatDifferPerRowMatchAPixelModel) {
  std::mt19937 rng(11);
  for (const VerticalCase& c : kVertical) {
    for (int trial = 0; trial < 30; ++trial) {
      SCOPED_TRACE(testing::Message() << "type " << c.filterType << " trial " << trial);
      const int32_t w = 13, h = 4;
      const std::vector<Rgba> palette = randomPalette(rng, 3);
      FilterFrame f(w, h, c.filterType);
      // The colour of each pixel of each internal row, kept beside what is fed to the builder so
      // that the model needs no runs at all.
      std::vector<std::vector<Rgba>> in(f.internalRows(), std::vector<Rgba>(w));
      std::uniform_int_distribution<int32_t> cut(1, w - 1), count(0, 4);
      std::uniform_int_distribution<size_t> pick(0, palette.size() - 1);
      for (int32_t r = f.internalRows() - 1; r >= 0; --r) {
        std::vector<int32_t> ends;
        // Repeated ends give pieces of no width: the fill below then writes no pixel, but the cut
        // is still passed on.
        for (int i = count(rng); i > 0; --i) ends.push_back(cut(rng));
        ends.push_back(w);
        std::sort(ends.begin(), ends.end());
        std::vector<Cut> cuts;
        int32_t x = 0;
        for (int32_t e : ends) {
          const Rgba col = palette[pick(rng)];
          for (; x < e; ++x) in[r][x] = col;
          cuts.push_back({static_cast<double>(e), col});
        }
        f.row(r, cuts);
      }
      f.finish();
      std::vector<std::vector<Rgba>> pic;
      ASSERT_TRUE(picture(&pic));
      for (int32_t k = 0; k < h; ++k) {
        for (int32_t x = 0; x < w; ++x) {
          int32_t s[4] = {};
          // Counts down from the top row of the window, as the weights are listed top row first.
          const int32_t top = c.step * k + static_cast<int32_t>(c.weights.size()) - 1;
          for (size_t i = 0; i < c.weights.size(); ++i) {
            const Rgba& p = in[top - i][x];
            s[0] += c.weights[i] * p.r, s[1] += c.weights[i] * p.g, s[2] += c.weights[i] * p.b,
                s[3] += c.weights[i] * p.a;
          }
          const Rgba want{static_cast<uint8_t>(s[0] >> c.shift), static_cast<uint8_t>(s[1] >> c.shift),
                          static_cast<uint8_t>(s[2] >> c.shift), static_cast<uint8_t>(s[3] >> c.shift)};
          ASSERT_EQ(pic[k][x], want) << "pixel " << x << ", " << k;
        }
      }
    }
  }
}

// The box filters on random pieces in every internal row: each pixel is the
// sum over its N rows of each piece's colour times its width in whole steps
// of 1/2^bits pixel (ends truncated, clamped to the pixel), divided by
// N 2^bits and rounded to nearest.
struct BoxCase {
  int16_t filterType;
  // n is the number of internal rows to an output row, and bits sets the horizontal step: 4 for
  // sixteenths, 8 for 1/256 pixel.
  int32_t n, bits;
};
constexpr BoxCase kBoxes[] = {{5, 4, 4}, {6, 16, 4}, {7, 4, 8}, {8, 16, 8}};

TEST(RunBuildBox, RandomTilingsMatchTheBoxModel) {
  std::mt19937 rng(5);
  const int32_t w = 9, h = 3;
  for (const BoxCase& c : kBoxes) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(testing::Message() << "type " << c.filterType << " trial " << trial);
      const std::vector<Rgba> palette = randomPalette(rng, 4);
      FilterFrame f(w, h, c.filterType);
      // The boxes do not overlap, so unlike the types in kVertical there are no rows beyond n for
      // each output row.
      ASSERT_EQ(f.internalRows(), c.n * h);
      std::vector<std::vector<Cut>> rows(static_cast<size_t>(c.n * h));
      for (int32_t r = c.n * h - 1; r >= 0; --r) {
        // The rows are kept because the model needs all n of a box, and they are fed from the top
        // down.
        rows[r] = randomCuts(rng, w, 20, palette);
        f.row(r, rows[r]);
      }
      f.finish();
      std::vector<std::vector<Rgba>> pic;
      ASSERT_TRUE(picture(&pic));
      // Taking 16.16 to whole steps shifts out 12 bits for sixteenths and 8 for 1/256 pixel.
      const int32_t step = 1 << c.bits, shift = 16 - c.bits;
      for (int32_t k = 0; k < h; ++k) {
        for (int32_t p = 0; p < w; ++p) {
          int64_t sum[4] = {};
          for (int32_t i = 0; i < c.n; ++i) {
            Fix1616 x = 0;
            int32_t total = 0;
            for (const Cut& cut : rows[static_cast<size_t>(c.n * k + i)]) {
              auto clampTo = [&](int32_t v) { return std::min(std::max(v, step * p), step * p + step); };
              const int32_t wt = clampTo(fx(cut.x1) >> shift) - clampTo(x >> shift);
              total += wt;
              sum[0] += cut.colour.r * wt, sum[1] += cut.colour.g * wt, sum[2] += cut.colour.b * wt,
                  sum[3] += cut.colour.a * wt;
              x = fx(cut.x1);
            }
            ASSERT_EQ(total, step);
          }
          // The divisors are 64, 256, 1024 and 4096. Being powers of two they divide exactly in a
          // double, so only the floor below rounds, and a half goes up.
          const double d = static_cast<double>(c.n) * step;
          auto round = [&](int64_t v) { return static_cast<uint8_t>(std::floor(static_cast<double>(v) / d + 0.5)); };
          const Rgba want{round(sum[0]), round(sum[1]), round(sum[2]), round(sum[3])};
          ASSERT_EQ(pic[k][p], want) << "pixel " << p << ", " << k;
        }
      }
    }
  }
}

// Half red and half blue, across in one pixel and down in one row: 127.5 is
// rounded up; AHNV truncates the same pixel to 127.
TEST(RunBuildBox, HalvesRoundToNearest) {
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(c.filterType);
    FilterFrame f(4, 1, c.filterType);
    // The same row is fed n times, so every row of the box has the same halves and the sum stays
    // at exactly 127.5 whatever n and the step are.
    for (int32_t r = c.n - 1; r >= 0; --r) f.row(r, {{2.0, kBlack}, {2.5, kRed}, {3.0, kBlue}, {4.0, kBlack}});
    f.finish();
    std::vector<std::vector<Rgba>> pic;
    ASSERT_TRUE(picture(&pic));
    EXPECT_EQ(pic[0][2], (Rgba{128, 0, 128, 255}));
    EXPECT_EQ(pic[0][1], kBlack);
  }
}

TEST(RunBuild, UniformColourPassesEveryFilterUnchanged) {
  // Values like 101 and 37 would show a lost fraction at once. Weights that add up to the divisor
  // give the value back exactly, as in 101 * 16 >> 4 = 101.
  const Rgba colour{200, 101, 37, 255};
  std::mt19937 rng(3);
  for (int16_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    FilterFrame f(11, 5, type);
    // The cuts fall anywhere but the pieces share one colour, so only weights that fail to add up
    // could change a pixel.
    f.allRows([&](int32_t) { return randomCuts(rng, 11, 25, {colour}); });
    f.finish();
    std::vector<std::vector<Rgba>> pic;
    ASSERT_TRUE(picture(&pic));
    for (const auto& row : pic)
      for (const Rgba& p : row) ASSERT_EQ(p, colour);
  }
}

TEST(RunBuild, NullFilterRendersButSendsNothing) {
  FilterFrame f(11, 5, -1);
  // Without a filter there is one internal row to each output row, and the rows are still
  // accepted.
  EXPECT_EQ(f.internalRows(), 5);
  f.allRows([&](int32_t) { return std::vector<Cut>{{11.0, kRed}}; });
  f.finish();
  // The log is looked at directly, as picture would fail on the first pixel that was never sent.
  EXPECT_TRUE(sinkLog().runs.empty());
}

TEST(RunBuild, WholePixelRunsStayRunsThroughTheVerticalFilters) {
  for (int16_t type : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    FilterFrame f(640, 3, type);
    // The change of colour is on a pixel boundary; inside a pixel it would give a mixed pixel and
    // a third run.
    f.allRows([&](int32_t) { return std::vector<Cut>{{300.0, kRed}, {640.0, kBlue}}; });
    f.finish();
    // Three output rows of two runs each. Pixels of equal colour must stay joined, or the same
    // picture would arrive as up to 1920 runs.
    EXPECT_EQ(sinkLog().runs.size(), 6u) << "two runs per output row";
  }
}

TEST(RunBuild, RowsMissingAtTheEndAreBackground) {
  FilterFrame f(4, 2, 2);
  // Only row 4 of the five internal rows is fed, so finish has to make up for rows 3 to 0.
  f.row(f.internalRows() - 1, {{4.0, kRed}});
  f.finish();
  std::vector<std::vector<Rgba>> pic;
  ASSERT_TRUE(picture(&pic));
  // Output row 1 takes rows 4, 3 and 2 with weights 1, 2, 1: one red row in four gives 255 >> 2 =
  // 63, in alpha too. Output row 0 has only missing rows and comes out as background.
  EXPECT_EQ(pic[1][0], (Rgba{63, 0, 0, 63}));
  EXPECT_EQ(pic[0][0], kBlack);
}

}  // namespace
