#include "shading/fast_math.h"

#include <cstdlib>

namespace {
constexpr uint64_t isqrtFloor(uint64_t n) {
  uint64_t r = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// Built in integers, so no rounding of sqrt can move a truncated entry. With
// b1 = 128(i + 1):  trunc(1.5 g(b1)) = isqrt(9 * 2^29 / (i + 1)) and
// trunc(65536 g(b1) / (2 b1)) = isqrt(2^47 / (i + 1)^3), floor(sqrt(floor(y)))
// being floor(sqrt(y)). The segments past 127 (arguments of 1.0 and more)
// follow the same rule, so that no argument reads outside the tables.
constexpr InvSqrtTables buildInvSqrtTables() {
  InvSqrtTables t{};
  for (int i = 16; i < kInvSqrtSegments; ++i) {
    const uint64_t n = static_cast<uint64_t>(i) + 1;
    t.t1[i] = static_cast<uint16_t>(isqrtFloor((uint64_t{9} << 29) / n));
    t.t2[i] = static_cast<uint32_t>(isqrtFloor((uint64_t{1} << 47) / (n * n * n)));
  }
  for (int k = 1; k <= 5; ++k) t.t3[k] = static_cast<uint16_t>(isqrtFloor(uint64_t{1} << (26 + k)));
  return t;
}

constexpr InvSqrtTables kTables = buildInvSqrtTables();
static_assert(kTables.t1[16] == 16858 && kTables.t2[16] == 0x29523);
static_assert(kTables.t1[127] == 6144 && kTables.t2[127] == 0x2000);
static_assert(kTables.t3[1] == 11585 && kTables.t3[2] == 16384 && kTables.t3[3] == 23170 &&
              kTables.t3[4] == 32768 && kTables.t3[5] == 46340);

int16_t hi16(int16_t a, int16_t b) { return static_cast<int16_t>((int32_t{a} * b) >> 16); }
int32_t absI32(int32_t v) { return v < 0 ? -v : v; }
}  // namespace

const InvSqrtTables& invSqrtTables() { return kTables; }

uint16_t INVSQRT(Fix230 x) {
  if (x <= 0x100000) return 0;
  int k = 0;
  while (x < 0x8000000) {
    x <<= 1;
    ++k;
  }
  if (k >= 6) return 0;  // below 2^22: no compensation for such shifts
  const uint32_t b = x >> 16;
  const uint32_t i = b >> 7;
  const uint32_t slope = kTables.t2[i];
  uint16_t r = static_cast<uint16_t>(kTables.t1[i] - (((slope & 0xffff) * b) >> 16) -
                                     (((slope >> 16) * b) & 0xffff));
  if (k > 0) r = static_cast<uint16_t>((uint32_t{r} * kTables.t3[k]) >> 13);
  return r;
}

void initGetDot(DotState* dot, Fix412 vx, Fix412 vy, Fix412 vz) {
  dot->v[0] = static_cast<int16_t>(vx << 2);
  dot->v[1] = static_cast<int16_t>(vy << 2);
  dot->v[2] = static_cast<int16_t>(vz << 2);
  dot->factor = 0;
  dot->factorKnown = false;
  dot->unit = false;
  dot->negative = false;
}

int32_t getDot(DotState* st, Fix214 lx, Fix214 ly, Fix214 lz) {
  const int16_t dot = static_cast<int16_t>(hi16(raw(lx), st->v[0]) + hi16(raw(ly), st->v[1]) +
                                           hi16(raw(lz), st->v[2]));
  if (st->unit) return dot;
  st->negative = dot <= 0;
  const int32_t magnitude = st->negative ? -int32_t{dot} : dot;
  if (!st->factorKnown) {
    st->factorKnown = true;
    uint32_t q = 0;
    for (int16_t c : st->v) q += static_cast<uint32_t>(int32_t{c} * c);
    // Compared before the shift into 2.30: a squared length of 4.0 or more
    // would wrap there and pass for a short vector.
    if (q >= (kOne230 >> 2)) {
      st->unit = true;
      return dot;
    }
    st->factor = INVSQRT(q << 2);
  }
  const uint32_t scaled = (uint32_t{st->factor} * static_cast<uint16_t>(magnitude << 4)) >> 16;
  const int16_t result = static_cast<int16_t>(st->negative ? -static_cast<int32_t>(scaled)
                                                            : static_cast<int32_t>(scaled));
  return result;
}

int Normalize1616(int32_t v[3]) {
  int32_t x = v[0], y = v[1], z = v[2];
  constexpr int64_t kMaxPart = 0x2AAAAAAA;  // three of them still sum below 2^31
  if (std::llabs(x) > kMaxPart || std::llabs(y) > kMaxPart || std::llabs(z) > kMaxPart) {
    x >>= 2;
    y >>= 2;
    z >>= 2;
  }
  int32_t m = absI32(x) + absI32(y) + absI32(z);
  if (m == 0) return 1;
  while (m < 0x4000) {
    m <<= 1;
    x <<= 1;
    y <<= 1;
    z <<= 1;
  }
  while (m >= 0x8000) {
    m >>= 1;
    x >>= 1;
    y >>= 1;
    z >>= 1;
  }
  const uint32_t q = static_cast<uint32_t>(x * x) + static_cast<uint32_t>(y * y) +
                     static_cast<uint32_t>(z * z);
  const int32_t f = int32_t{INVSQRT(q)} - 3;
  v[0] = (f * x) >> 11;
  v[1] = (f * y) >> 11;
  v[2] = (f * z) >> 11;
  return 0;
}
