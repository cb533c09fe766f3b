// Texture lookups in mip maps: clamping and wrapping, bilinear weights,
// level blending, compositing by alpha, level selection and ourLog2.
#include <cmath>

#include <gtest/gtest.h>

#include "shading/tables.h"
#include "tests/shading/shading_rig.h"
#include "tests/shading/table_files.h"

namespace {
using shrig::fx;
using shrig::Rgba;
using tblfile::Level;

// Texels with distinct red values, so that a sample names the texels read.
Level columns(std::initializer_list<uint8_t> reds) {
  Level l{int32_t(reds.size()), 1, {}};
  for (uint8_t r : reds) append(l.texels, rgba(r, 0, 0, 255));
  return l;
}

// Writes each map to a file and loads it back, so the lookups run on tables as the loader builds
// them. sample starts from the colour under and returns what the table's method made of it;
// getting under back unchanged is how a test sees that nothing was drawn.
class MipMapTxtr : public tblfile::TableFiles {
 protected:
  Table* mipMap(const std::vector<Level>& levels, int16_t scale = 0, int32_t bias = 0) {
    // The serial number keeps a second map in one test from overwriting the first one's file.
    const std::string name = "t" + std::to_string(serial_++) + ".mip";
    EXPECT_TRUE(tblfile::writeMipMap(file(name), levels, scale, bias));
    return load(attr(TU_TEXTURE, name), TK_TEXTURE);
  }
  static Rgba sample(Table* t, Fix1616 s, Fix1616 tt, Fix1616 level = 0, int wrap = 0,
                     Rgba under = {1, 2, 3, 4}) {
    uint8_t c[4] = {under.r, under.g, under.b, under.a};
    t->sample(t, s, tt, level, wrap, c);
    return shrig::rgba(c);
  }

 private:
  int serial_ = 0;
};

TEST_F(MipMapTxtr, WithoutWrapTheEdgesHoldAndOutsideIsUntouched) {
  Table* t = mipMap({columns({10, 20, 30, 40})});
  ASSERT_NE(t, nullptr);
  const Rgba under{1, 2, 3, 4};
  struct Case {
    Fix1616 s;
    uint8_t red;  // 0: colour unchanged
    const char* why;
  };
  // Without wrapping, 0 to 1.0 spans the first to the last column, a factor of width - 1 = 3. So
  // 0.5 gives 1.5, column 1 with fx = 8: (20 x 8 + 30 x 8) >> 4 = 25. 0x5556 is just over a third
  // and lands barely past column 1.
  const Case cases[] = {
      {0, 10, "s = 0: the first column"},
      {0x10000, 40, "s = 1.0: the last column, its neighbour held there"},
      {0x5556, 20, "column 1, the fraction below 1/16"},
      {fx(0.5), 25, "between columns 1 and 2, fx = 8"},
      {0x10001, 0, "just past 1.0"},
      {-1, 0, "just below 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Rgba got = sample(t, c.s, 0);
    if (c.red == 0) EXPECT_EQ(got, under);
    else EXPECT_EQ(got, (Rgba{c.red, 0, 0, 255}));
  }
  EXPECT_EQ(sample(t, 0, 0x10001), under) << "t is checked too";
}

TEST_F(MipMapTxtr, WrapRepeatsTheTexture) {
  Table* t = mipMap({columns({0, 64, 128, 192})});
  ASSERT_NE(t, nullptr);
  // 0.75 lands on column 3, its neighbour wrapping to column 0; the
  // fraction here is 8.25/16 so both sides give the same 4-bit weight.
  const Fix1616 d = fx((0.5 + 1.0 / 64) / 4);
  // With wrapping the factor is the full width, 4. The positive side's 8.25/16 is cut to 8; the
  // negative side's -7.75/16 is cut to 7 and mirrored to 15 - 7 = 8. At exactly 8/16 the weights
  // would differ, 8 against 7.
  EXPECT_EQ(sample(t, fx(0.75) + d, 0, 0, 1), sample(t, fx(-0.25) + d, 0, 0, 1));
  EXPECT_EQ(sample(t, fx(0.75) + d, 0, 0, 1).r, 96) << "half of 192, half of 0";
  EXPECT_EQ(sample(t, fx(2.25), 0, 0, 1), sample(t, fx(0.25), 0, 0, 1));
  EXPECT_EQ(sample(t, fx(0.25), fx(-3.0), 0, 1).r, 64) << "one row: every t is row 0";
  // -0.1875 x 4 is -0.75: column 3, with 12 mirrored to fx = 3, so 192 gets the weight 13 and the
  // result is 156.
  EXPECT_EQ(sample(t, fx(-0.25) + 0x1000, 0, 0, 1).r, (192 * 13) >> 4) << "a negative fraction counts down from 15";
}

TEST_F(MipMapTxtr, BilinearWeightsAreFourBits) {
  Level l{2, 2, {}};
  // Top row (texel row 1): 0, 160; bottom row (texel row 0): 32, 255.
  append(l.texels, rgba(0, 0, 0, 255));
  append(l.texels, rgba(160, 0, 0, 255));
  append(l.texels, rgba(32, 0, 0, 255));
  append(l.texels, rgba(255, 0, 0, 255));
  Table* t = mipMap({l});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sample(t, 0, 0).r, 32) << "t = 0 is the file's bottom row";
  EXPECT_EQ(sample(t, 0, 0x10000).r, 0);
  // fx = 4, fy = 12: ((0 x 12 + 32 x 4) x 12 + (160 x 12 + 255 x 4) x 4) >> 8
  EXPECT_EQ(sample(t, fx(0.25), fx(0.75)).r, (((0 * 12 + 32 * 4) * 12 + (160 * 12 + 255 * 4) * 4) >> 8));
  // A weight step is 0x1000 here, so adding 0xFFF leaves fx at 4: 1404 >> 4 = 87.
  EXPECT_EQ(sample(t, fx(0.25) + 0xFFF, 0).r, (32 * 12 + 255 * 4) >> 4) << "fractions truncate";
}

TEST_F(MipMapTxtr, LevelsBlendTowardTheNextAndStopAtTheCoarsestPair) {
  Table* t = mipMap({tblfile::uniformLevel(4, 4, rgba(200, 0, 0, 255)), tblfile::uniformLevel(2, 2, rgba(100, 0, 0, 255)),
                     tblfile::uniformLevel(1, 1, rgba(0, 0, 0, 255))});
  ASSERT_NE(t, nullptr);
  struct Case {
    Fix1616 level;
    uint8_t red;
    const char* why;
  };
  // The whole part of the level picks the finer map and the next 8 bits weigh the coarser one:
  // 0x140 keeps 1/256 and drops the rest, giving 51100 >> 8 = 199.
  const Case cases[] = {
      {0, 200, "level 0"},
      {0x8000, 150, "half way to level 1"},
      {0x10000, 100, "level 1"},
      {0x140, (200 * 255 + 100) >> 8, "a weight of 1/256"},
      {0x18000, 50, "half way from level 1 to level 2"},
      {0x28000, 100, "level 2.5 is past the coarsest pair: level 1 without blend"},
      {0x7FFFFFFF, 100, "no level at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(sample(t, fx(0.5), fx(0.5), c.level).r, c.red);
  }
  Table* single = mipMap({tblfile::uniformLevel(2, 2, rgba(77, 0, 0, 255))});
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(sample(single, 0, 0, 0x28000).r, 77) << "one level: level 0 whatever asked";
}

TEST_F(MipMapTxtr, AlphaCompositesOverTheSurface) {
  struct Case {
    uint8_t alpha;
    Rgba want;
    const char* why;
  };
  const Rgba under{100, 50, 0, 64};
  // Alpha 255 and 0 have to give exact colours, where the mixing formula would lose one to its
  // shift: 200 x 255 >> 8 is 199. At 128, red is 38300 >> 8 = 149, and the transparencies
  // multiply: 255 - (127 x 191 >> 8) = 161.
  const Case cases[] = {
      {255, {200, 10, 250, 255}, "opaque replaces"},
      {0, under, "transparent leaves the surface"},
      {128,
       {uint8_t((200 * 128 + 100 * 127) >> 8), uint8_t((10 * 128 + 50 * 127) >> 8), uint8_t((250 * 128) >> 8),
        uint8_t(255 - ((127 * 191) >> 8))},
       "half mixes about half"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Table* t = mipMap({tblfile::uniformLevel(2, 2, rgba(200, 10, 250, c.alpha))});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(sample(t, fx(0.5), fx(0.5), 0, 0, under), c.want);
  }
}

TEST_F(MipMapTxtr, LevelSelectionScalesTheFootprint) {
  Table* t = mipMap({tblfile::uniformLevel(2, 2, kRed), tblfile::uniformLevel(1, 1, kRed)}, 64);
  Table* biased = mipMap({tblfile::uniformLevel(2, 2, kRed), tblfile::uniformLevel(1, 1, kRed)}, 64, 0x8000);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(biased, nullptr);
  struct Case {
    Fix1616 fu, fv;
    Fix1616 level, biasedLevel;
    const char* why;
  };
  // The footprint is (|fu| + |fv|) x 64, so 0x400 is one texel and two of them make log2(2) =
  // 0x10000. The bias is subtracted afterwards and the level held at 0 or above. The last row is
  // 2048 texels; its 0x7FFFFFFF is a marker that must pass through unbiased.
  const Case cases[] = {
      {0x400, 0, 0, 0, "one texel: level 0"},
      {0x400, 0x400, 0x10000, 0x8000, "two texels"},
      {-0x800, 0, 0x10000, 0x8000, "the footprint's sign does not matter"},
      {0x100, 0x100, 0, 0, "below a texel"},
      {0x200000, 0, 0x7FFFFFFF, 0x7FFFFFFF, "beyond 1024 texels: no bias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(t->filter(t, c.fu, c.fv), c.level);
    EXPECT_EQ(biased->filter(biased, c.fu, c.fv), c.biasedLevel);
  }
}

TEST(OurLog2, PointsAndLimits) {
  struct Case {
    Fix1616 x, want;
  };
  // Up to 1.0 the answer is 0, 1024 gives 10.0, and anything above 1024 gives the marker that the
  // level selection hands on.
  const Case cases[] = {
      {0x20000, 0x10000}, {0x8000, 0}, {0x10000, 0},        {-5, 0},
      {0x4000001, 0x7FFFFFFF}, {0x4000000, 0xA0000}, {0x30000, 0x195C0},
  };
  for (const Case& c : cases) EXPECT_EQ(ourLog2(c.x), c.want) << std::hex << c.x;
}

TEST(OurLog2, TableIsSinglePrecisionLog2) {
  const int32_t* t = logTbl();
  int higher = 0;
  for (int i = 0; i < 1024; ++i) {
    const auto exact = static_cast<int64_t>(65536.0L * std::log2(static_cast<long double>(i + 1)));
    ASSERT_TRUE(t[i] == exact || t[i] == exact + 1) << i;
    if (t[i] == exact + 1) ++higher;
  }
  // The exact count pins the single-precision rounding: a table computed another way could satisfy
  // the loop above and still fail here.
  EXPECT_EQ(higher, 33);
  EXPECT_EQ(t[1024], -1);
}

TEST(OurLog2, InterpolatesBetweenWholeNumbers) {
  // Linear steps under a concave curve: a tenth of a level between 1 and
  // 2, a thousandth from 32 on.
  for (Fix1616 x = 0x10000; x <= 0x4000000; x += 0x3F11) {
    // Between 1 and 2 the straight step falls at most about 0.086 below the curve, some 5640
    // units, hence the wide first tolerance. The upper limit allows 2 units because table entries
    // may themselves be one too high.
    const double want = std::log2(x / 65536.0) * 65536.0;
    EXPECT_NEAR(ourLog2(x), want, x < 0x200000 ? 6554.0 : 66.0) << std::hex << x;
    EXPECT_LE(ourLog2(x), want + 2.0) << std::hex << x;
  }
}

}  // namespace
