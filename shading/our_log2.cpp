#include <array>
#include <cmath>

#include "shading/tables.h"

namespace {
// Single precision makes 33 entries one above the exact truncation; the
// levels chosen depend on them.
std::array<int32_t, kLogTblEntries> makeLogTbl() {
  std::array<int32_t, kLogTblEntries> t{};
  for (int i = 0; i < kLogTblEntries - 1; ++i) t[size_t(i)] = int32_t(float(65536.0 * std::log2(double(i + 1))));
  t[kLogTblEntries - 1] = -1;  // read only with weight 0
  return t;
}
}  // namespace

const int32_t* logTbl() {
  static const std::array<int32_t, kLogTblEntries> table = makeLogTbl();
  return table.data();
}

Fix1616 ourLog2(Fix1616 x) {
  if (x > 0x4000000) return 0x7FFFFFFF;
  if (x < 0x10000) return 0;
  const int32_t* t = logTbl();
  const int32_t i = (x - 0x10000) >> 16, f = ((x - 0x10000) >> 8) & 0xFF;
  return t[i] + (((t[i + 1] - t[i]) * f) >> 8);
}
