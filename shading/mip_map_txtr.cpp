/*
 * Picks a mip level for a texture footprint and composites the filtered texel over a colour the
 * caller passes in. filterMipMapTxtr turns the footprint into a 16.16 level. sampleMipMapTxtr
 * splits that into a whole level and a blend weight, runs bilinear on one or two levels and mixes
 * the result in by its alpha.
 */
#include "scene/trunc_float.h"
#include "shading/tables.h"

namespace {
// 32-bit products wrap as they always did.
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t wrapAbs(int32_t a) { return a < 0 ? wrapSub(0, a) : a; }

// The 4-bit fraction of a 16.16 texel coordinate.
int32_t fraction4(int32_t x) {
  // The magnitude's fraction is mirrored for negative x, to go with a texel index rounded down:
  // -0x800 lies in texel -1 and gives 15.
  return x >= 0 ? (x >> 12) & 15 : 15 - ((static_cast<int32_t>(0u - static_cast<uint32_t>(x)) >> 12) & 15);
}

struct Footprint {
  int32_t x0, x1, y0, y1, fx, fy;
};

int32_t wrapIndex(int32_t texel, int32_t n) {
  if (n < 2) return 0;
  if (static_cast<uint32_t>(texel) < static_cast<uint32_t>(n)) return texel;  // mostly inside already
  // The remainder keeps the sign of texel: -1 with n = 4 leaves -1, which becomes 3.
  int32_t i = texel % n;
  return i < 0 ? i + n : i;
}

Footprint footprintAt(int32_t w, int32_t h, Fix1616 s, Fix1616 t, bool wrap) {
  Footprint f;
  if (!wrap) {
    // Scaling by w - 1 puts 1.0 exactly on the last texel: w = 4 and s = 0x10000 give x0 = 3 with
    // fraction 0.
    const int32_t X = s * (w - 1), Y = t * (h - 1);  // s, t within 0..1: no overflow
    f.x0 = X >> 16;
    f.y0 = Y >> 16;
    f.x1 = f.x0 + 1 < w - 1 ? f.x0 + 1 : w - 1;
    f.y1 = f.y0 + 1 < h - 1 ? f.y0 + 1 : h - 1;
    f.fx = fraction4(X);
    f.fy = fraction4(Y);
    return f;
  }
  // Here the whole width is one period, so with w = 4 an s of 0x10000 reaches texel 4, which wraps
  // to 0.
  const int32_t X = wrapMul(s, w), Y = wrapMul(t, h);
  f.x0 = wrapIndex(X >> 16, w);
  f.y0 = wrapIndex(Y >> 16, h);
  f.x1 = f.x0 == w - 1 ? 0 : f.x0 + 1;
  f.y1 = f.y0 == h - 1 ? 0 : f.y0 + 1;
  f.fx = fraction4(X);
  f.fy = fraction4(Y);
  return f;
}

// A texel's four bytes in four 16-bit lanes, R in the lowest.
uint64_t lanes(const uint8_t* p) {
  uint64_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  v = (v | v << 16) & 0x0000FFFF0000FFFFull;
  return (v | v << 8) & 0x00FF00FF00FF00FFull;
}
constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;

// Bilinear with 4-bit weights, the four channels at once: every sum fits
// its 16-bit lane, so no lane carries into the next.
uint64_t bilinear(const RGBA8MipMap* mm, int32_t level, Fix1616 s, Fix1616 t, bool wrap) {
  const Footprint f = footprintAt(mipWidth(mm->mipTable, level), mipHeight(mm->mipTable, level), s, t, wrap);
  const uint64_t p00 = lanes(mipPixel(level, f.x0, f.y0, mm));
  const uint64_t p01 = lanes(mipPixel(level, f.x0, f.y1, mm));
  const uint64_t p10 = lanes(mipPixel(level, f.x1, f.y0, mm));
  const uint64_t p11 = lanes(mipPixel(level, f.x1, f.y1, mm));
  const uint64_t fy = static_cast<uint64_t>(f.fy), fx = static_cast<uint64_t>(f.fx);
  const uint64_t left = p01 * fy + p00 * (16 - fy);
  const uint64_t right = p11 * fy + p10 * (16 - fy);
  // The weights total 256. The shift drops each lane's low byte into the lane below, and the mask
  // clears it there.
  return ((left * (16 - fx) + right * fx) >> 8) & kLowBytes;
}
uint16_t lane(uint64_t v, int c) { return static_cast<uint16_t>((v >> (16 * c)) & 0xFFFF); }
}  // namespace

Fix1616 filterMipMapTxtr(Table* table, Fix1616 fu, Fix1616 fv) {
  const auto* mm = static_cast<const RGBA8MipMap*>(table);
  const int32_t scale = mipScale(mm->mipTable);
  const int32_t a = wrapAbs(wrapMul(fu, scale)), b = wrapAbs(wrapMul(fv, scale));
  Fix1616 level = ourLog2(wrapAdd(a, b));
  // 0x7FFFFFFF marks a footprint beyond the log table and must skip the bias to stay the largest
  // level.
  if (level != 0x7FFFFFFF) {
    level = wrapSub(level, mipBias(mm->mipTable));
    if (level < 0) level = 0;
  }
  return level;
}

void sampleMipMapTxtr(Table* table, Fix1616 s, Fix1616 t, Fix1616 level, int wrap, uint8_t colour[4]) {
  const auto* mm = static_cast<const RGBA8MipMap*>(table);
  // The unwrapped branch of footprintAt relies on this range check; outside it colour stays
  // untouched.
  if (!wrap && (s < 0 || s > kOne1616 || t < 0 || t > kOne1616)) return;
  const int32_t count = mipCount(mm->mipTable);
  int32_t l = 0, blend = 0;
  if (count >= 2 && level >= 0) {
    l = level >> 16;
    if (l > count - 2) {
      l = count - 2;
    } else {
      // The top 8 fraction bits weight level l + 1: 0x18000 gives l = 1 and blend = 128, an even
      // mix.
      blend = (level >> 8) & 0xFF;
    }
  }
  uint64_t v = bilinear(mm, l, s, t, wrap != 0);
  if (blend != 0) {
    const uint64_t next = bilinear(mm, l + 1, s, t, wrap != 0);
    const uint64_t b = static_cast<uint64_t>(blend);
    v = ((v * (256 - b) + next * b) >> 8) & kLowBytes;
  }
  const uint16_t c[4] = {lane(v, 0), lane(v, 1), lane(v, 2), lane(v, 3)};
  const int32_t a = c[3];
  if (a == 255) {
    colour[0] = static_cast<uint8_t>(c[0]);
    colour[1] = static_cast<uint8_t>(c[1]);
    colour[2] = static_cast<uint8_t>(c[2]);
    colour[3] = 255;
  } else if (a != 0) {
    for (int i = 0; i < 3; ++i) colour[i] = static_cast<uint8_t>((c[i] * a + colour[i] * (255 - a)) >> 8);
    // Opacities combine through what each lets pass: a = 128 over an opacity of 0 gives 255 - 126
    // = 129.
    colour[3] = static_cast<uint8_t>(255 - (((255 - a) * (255 - colour[3])) >> 8));
  }
}
