/*
 * Pins the shaders' fixed-point arithmetic to hand-worked bit patterns, then sweeps it against
 * double-precision models. The parts build on one another: multiplication stands alone, the
 * inverse square root's tables come before INVSQRT, and getDot scales a short vector by a factor
 * that INVSQRT's cases also list. DotState carries that factor from one light to the next, so
 * initGetDot has to run before getDot whenever the vector changes. The exact cases fix rounding
 * and limits; the sweeps use fixed seeds, so a failure repeats with the same inputs.
 */
#include "shading/fast_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "shading/mul_fix1616.h"

namespace {

struct MulCase { int32_t a, b, want; const char* why; };
// The second row traces the rounding: 0x18000 x 0x10001 is 0x180018000, and a 0x10000th of that is
// 0x18001.8, so the result is -0x18001 where an arithmetic shift would give -0x18002. The last
// row's quotient is 0x3FFFFFFF0000, whose low 32 bits read as -0x10000.
constexpr MulCase kMulCases[] = {
    {0x18000, 0x20000, 0x30000, "1.5 * 2"},
    {-0x18000, 0x10001, -0x18001, "negative products truncate toward zero"},
    {-1, 1, 0, "a negative fraction below one unit is 0, not -1"},
    {1, -1, 0, "either operand negative"},
    {-0x10000, -0x10000, 0x10000, "two negatives"},
    {INT32_MAX, INT32_MAX, -0x10000, "only the low 32 bits of the quotient are kept"},
};

TEST(MulFix1616, TruncatesTowardZeroAndKeepsLow32Bits) {
  for (const auto& c : kMulCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(mulFix1616(c.a, c.b), c.want);
  }
}

TEST(MulFix1616, MatchesDoubleModelOverSweep) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> d(-0x3ffffff, 0x3ffffff);  // products below 2^53
  for (int n = 0; n < 20000; ++n) {
    const int32_t a = d(rng), b = d(rng);
    const double model = std::trunc(static_cast<double>(a) * b / 65536.0);
    // Quotients reach about 2^36, past int32_t, where a direct conversion from double is
    // undefined. Going through int64_t keeps the low 32 bits, as mulFix1616 does.
    ASSERT_EQ(mulFix1616(a, b), static_cast<int32_t>(static_cast<int64_t>(model))) << a << " " << b;
  }
}

TEST(InvSqrtTables, HoldTheTangentValues) {
  const InvSqrtTables& t = invSqrtTables();
  EXPECT_EQ(t.t1[16], 16858);
  EXPECT_EQ(t.t2[16], 0x29523u);
  EXPECT_EQ(t.t1[127], 6144);
  EXPECT_EQ(t.t2[127], 0x2000u);
  const uint16_t t3[] = {11585, 16384, 23170, 32768, 46340};
  // t3[k] is 8192 x 2^(k/2), truncated: k = 1 gives 11585.2 and so 11585, k = 2 gives 16384.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(t.t3[k], t3[k - 1]) << k;
  // Every segment is the tangent of g at its right end, truncated.
  for (int i = 16; i < kInvSqrtSegments; ++i) {
    // With g = 2^19 / sqrt(b), the tangent at b1 is 1.5 g - b x g / (2 b1): t1 holds the constant
    // part, t2 the slope with 16 fraction bits. For i = 127, b1 = 16384 and g = 4096, giving the
    // 6144 and 0x2000 above.
    const double b1 = 128.0 * (i + 1), g = 524288.0 / std::sqrt(b1);
    EXPECT_EQ(t.t1[i], static_cast<uint16_t>(1.5 * g)) << i;
    EXPECT_EQ(t.t2[i], static_cast<uint32_t>(65536.0 * g / (2 * b1))) << i;
  }
}

struct InvSqrtCase { uint32_t x; uint16_t want; const char* why; };
// Arguments are 2.30 and results 4.12: the exact answer for 0.25 is 2.0, or 0x2000, and the
// approximation lands 3 units lower. A result of 0 stands for an inverse root too large for 16
// bits.
constexpr InvSqrtCase kInvSqrtCases[] = {
    {0x3FFFFFFF, 0x1001, "just below 1.0"},
    {0x10000000, 0x1FFD, "0.25"},
    {0x400000, 0xFFA2, "2^22: the exact 0x10000 does not fit"},
    {0x3FFFFF, 0, "below 2^22 needs a shift of 6"},
    {0x300000, 0, "shift of 6"},
    {0x100001, 0, "shift of 7"},
    {0x100000, 0, "2^20 and below"},
    {0, 0, "zero"},
};

TEST(InvSqrt, ExactValues) {
  for (const auto& c : kInvSqrtCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(INVSQRT(c.x), c.want);
  }
}

TEST(InvSqrt, StaysWithinTolerancePastTwoToThe22) {
  // Geometric sweep over every shift count, including arguments of 1.0 and
  // more, which must stay inside the tables.
  for (double x = 0x400000; x <= 4294967295.0; x *= 1.00037) {
    const auto xi = static_cast<uint32_t>(x);
    const double exact = 134217728.0 / std::sqrt(static_cast<double>(xi));  // 2^27 / sqrt(x)
    ASSERT_NEAR(INVSQRT(xi), exact, exact * 0.0015) << std::hex << xi;
  }
  // The geometric steps need not land on the largest argument, so it is tried by itself; 2^27 /
  // 2^16 is 2048.
  EXPECT_NEAR(INVSQRT(0xFFFFFFFF), 2048, 3);
}

TEST(GetDot, UnitVectorIsUsedUnchanged) {
  DotState dot{};
  initGetDot(&dot, 0, 0, 0x1000);
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{0x4000}), 0x1000);
  EXPECT_TRUE(dot.unit);
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{-0x4000}), -0x1000);
  EXPECT_EQ(getDot(&dot, Fix214{0x4000}, Fix214{0}, Fix214{0}), 0);
}

TEST(GetDot, ShortVectorIsScaledToUnitLength) {
  DotState dot{};
  initGetDot(&dot, 0, 0, 0x800);
  // 0x800 is 0.5, its square in 2.30 is 0x10000000, and so the factor is 0x1FFD: 0x800 x 0x1FFD >>
  // 12 is 0xFFE. The opposite light below gives -0xFFE, not -0xFFF, so scaling truncates toward
  // zero.
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{0x4000}), 0xFFE);
  EXPECT_FALSE(dot.unit);
  EXPECT_EQ(dot.factor, 0x1FFD);
  // The factor found on the first call serves the later lights.
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{-0x4000}), -0xFFE);
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{0x2000}), 0x7FF);
  // A new vector starts over.
  initGetDot(&dot, 0, 0, 0x1000);
  // The old factor has to be forgotten here, or the unit vector's 0x1000 would come out nearly
  // doubled.
  EXPECT_FALSE(dot.factorKnown);
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{0x4000}), 0x1000);
}

TEST(GetDot, VectorShorterThanASixteenthGivesZero) {
  DotState dot{};
  // 0xFF squared is 65025; six more fraction bits make it 4161600, under the 4194304 that INVSQRT
  // needs for a result other than 0.
  initGetDot(&dot, 0, 0, 0xFF);  // squared length just below 2^22 in 2.30
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{0x4000}), 0);
  EXPECT_EQ(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{-0x4000}), 0);
  initGetDot(&dot, 0, 0, 0x100);  // exactly a sixteenth
  EXPECT_NEAR(getDot(&dot, Fix214{0}, Fix214{0}, Fix214{0x4000}), 0x1000, 8);
}

TEST(GetDot, VectorLongerThanTwoIsUsedUnchanged) {
  DotState dot{};
  // Squared length 4.5: its 2.30 form does not fit 32 bits.
  initGetDot(&dot, 0x1800, 0x1800, 0);
  EXPECT_EQ(getDot(&dot, Fix214{0x4000}, Fix214{0}, Fix214{0}), 0x1800);
  EXPECT_TRUE(dot.unit);
}

TEST(GetDot, MatchesCosineOverSweep) {
  DotState dot{};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), len(0.25, 0.999);
  auto direction = [&](double out[3]) {
    double n;
    do {
      for (int i = 0; i < 3; ++i) out[i] = unit(rng);
      n = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    } while (n < 0.1);
    for (int i = 0; i < 3; ++i) out[i] /= n;
  };
  for (int n = 0; n < 5000; ++n) {
    double v[3], l[3];
    direction(v);
    direction(l);
    const double s = len(rng);
    const auto vx = static_cast<Fix412>(v[0] * s * 4096), vy = static_cast<Fix412>(v[1] * s * 4096),
               vz = static_cast<Fix412>(v[2] * s * 4096);
    const auto lx = static_cast<int16_t>(l[0] * 16383), ly = static_cast<int16_t>(l[1] * 16383),
               lz = static_cast<int16_t>(l[2] * 16383);
    // The model's length comes from the truncated components, the same vector getDot receives, so
    // rounding of the test's own input does not count as error.
    const double vn = std::sqrt(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy + static_cast<double>(vz) * vz);
    const double cosine = (vx * (lx / 16384.0) + vy * (ly / 16384.0) + vz * (lz / 16384.0)) / vn;
    initGetDot(&dot, vx, vy, vz);
    // Each of the three truncated products loses up to one unit before the
    // short vector's scale-up multiplies the loss.
    const double tolerance = 8 + 3 * 4096 / vn;
    ASSERT_NEAR(getDot(&dot, Fix214{lx}, Fix214{ly}, Fix214{lz}), cosine * 4096, tolerance)
        << vx << " " << vy << " " << vz << " / " << lx << " " << ly << " " << lz;
  }
}

struct NormCase { int32_t in[3]; int32_t out[3]; const char* why; };
constexpr NormCase kNormCases[] = {
    {{0x30000, 0, 0x40000}, {0x9984, 0, 0xCCB0}, "3-4-5"},
    {{0x10000, 0, 0}, {0xFFD0, 0, 0}, "unit x, kept below 1.0"},
    {{-0x10000, 0, 0}, {-0xFFD0, 0, 0}, "negative"},
    {{0, 1, 0}, {0, 0xFFD0, 0}, "tiny: shifted up"},
    {{0, 0, INT32_MIN}, {0, 0, -0xFFD0}, "most negative component"},
};

TEST(Normalize1616, ExactValues) {
  for (const auto& c : kNormCases) {
    SCOPED_TRACE(c.why);
    int32_t v[3] = {c.in[0], c.in[1], c.in[2]};
    // The vector is normalised in place and 0 means success, hence the copy of the constant case.
    EXPECT_EQ(Normalize1616(v), 0);
    EXPECT_EQ(v[0], c.out[0]);
    EXPECT_EQ(v[1], c.out[1]);
    EXPECT_EQ(v[2], c.out[2]);
  }
}

TEST(Normalize1616, ZeroVectorFailsAndIsLeftAlone) {
  int32_t v[3] = {0, 0, 0};
  EXPECT_EQ(Normalize1616(v), 1);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);
}

TEST(Normalize1616, MatchesUnitVectorOverSweep) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> exponent(0, 31);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int n = 0; n < 20000; ++n) {
    const double scale = std::ldexp(1.0, exponent(rng));
    int32_t v[3];
    // Small exponents can truncate all three components to 0; such vectors have no direction and
    // are skipped below.
    for (auto& c : v) c = static_cast<int32_t>(std::clamp(unit(rng) * scale, -2147483648.0, 2147483647.0));
    const double len = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]);
    if (len == 0) continue;
    const double want[3] = {v[0] / len, v[1] / len, v[2] / len};
    const int32_t in[3] = {v[0], v[1], v[2]};
    ASSERT_EQ(Normalize1616(v), 0);
    const double got = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]);
    // The square root sees the squared length truncated to 16 bits, which may
    // lift the result by up to 1/2048; no component can pass 1.0.
    ASSERT_LT(got, 65536.0 * 1.0005) << in[0] << " " << in[1] << " " << in[2];
    ASSERT_GT(got, 65536.0 * 0.997) << in[0] << " " << in[1] << " " << in[2];
    for (int32_t c : v) ASSERT_LE(std::abs(c), 0x10000);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(v[i] / 65536.0, want[i], 0.003) << i;
  }
}

}  // namespace
