/*
 * Appends runs to a pixel buffer and reports completed rows.
 */
#include "polyscan/run2rows.h"

#include <cstring>

#include "polyscan/frame.h"

void run2Rows(Frame* f, const uint8_t pixel[4], int32_t, int32_t, int32_t, int32_t count) {
  RowSink& s = *f->rowSink;
  for (int32_t i = 0; i < count && s.at < s.total; ++i, ++s.at) std::memcpy(s.pixels + 4 * s.at, pixel, 4);
  // Width 100 with 250 pixels stored gives 2; several rows finished by one run make one call.
  const auto rows = static_cast<int32_t>(s.at / size_t(s.width));
  if (rows != s.rowsDone) {
    s.rowsDone = rows;
    if (s.onRow != nullptr) s.onRow(rows, s.height, s.arg);
  }
}
