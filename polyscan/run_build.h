#pragma once
#include <cstdint>

#include "shading/pixel_shade.h"

struct Frame;
struct Span;

// Run builders: turn the pieces of each internal row, [x0, x1) in 16.16
// with the piece's colour, into runs of finished pixels for the sinks.
// NHNV takes each piece's integer pixel range; the AH builders average the
// pieces inside a pixel by their coverage in sixteenths; the SV builders
// blend several internal rows per output row in run-length coded row sets.
void bldRunNHNV(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRunAHNV(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRunAHSV(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRun3(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRun4(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
// Box filters: N internal rows per output row with equal weights, the
// pieces averaged across in sixteenths (BOX4, BOX16) or in 1/256 pixel
// (BOX4F, BOX16F); the sums are kept whole and rounded once per pixel.
void bldRunBox4(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRunBox16(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRunBox4F(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);
void bldRunBox16F(Frame* frame, const PixelShade* piece, int32_t row, Fix1616 xs, Fix1616 xe);

// The fused path (draw_spans_fused.h) into each AH and box builder: draws
// the opaque head span of an interval [x0, x1) straight into the builder.
void fusedAHNV(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fusedAHSV(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fused3(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fused4(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fusedBox4(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fusedBox16(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fusedBox4F(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);
void fusedBox16F(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1);

// Add count pixels of one colour, at x in internal row `row`, to the
// vertical filter: weights 1 2 1 (divisor 4), 1 3 3 1 (8), and
// 1 2 3 4 3 2 1 (16) over two row sets.
void mergeRun(Frame* frame, int32_t row, int32_t x, const uint8_t pixel[4], int32_t count);
void mergeRun3(Frame* frame, int32_t row, int32_t x, const uint8_t pixel[4], int32_t count);
void mergeRun4(Frame* frame, int32_t row, int32_t x, const uint8_t pixel[4], int32_t count);

// Weight of a coverage of 0..16 sixteenths.
inline constexpr uint16_t kCoverWeight[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The builders' frame-long state.
struct RunBuildState {
  int32_t row = -1;         // internal row last seen
  int16_t x = 0;            // output position reached in that row
  uint16_t acc[4] = {};     // r, g, b, a sums of the pixel being averaged
  uint8_t pixel[4] = {};    // the pixel last completed
};

// The vertical filters' frame-long state.
struct MergeState {
  int32_t row = -1;         // internal row last seen
  int16_t p = 0;            // position in the row set(s)
  int16_t cur = 0, next = 1;  // type 4: which set is current and which next
  bool top = false, bottom = false;
};

