#pragma once
#include <cstdint>

#include "shading/pixel_shade.h"

struct Frame;
struct Span;

// The pieces of one interval: the span being shaded (frnt), the composite
// so far (back) and the result of one compositing step (midd).
struct PieceState {
  PixelShade frnt[kMaxPieces];
  PixelShade back[kMaxPieces];
  PixelShade midd[kMaxPieces];
  PixelShade empty{};  // transparent black, no filter
  int16_t frntknt = 0;
  int16_t middknt = 0;
  int16_t backknt = 0;
  SpanParts parts{};
  // The fused path of the frame's run builder, looked up once.
  bool fusedKnown = false;
  // The filter shades partly covered pixels at the centres of their covered
  // parts; looked up with the fused path.
  bool coverShaded = false;
  void (*fused)(Frame* frame, Span* span, Fix1616 x0, Fix1616 x1) = nullptr;
};

// Draws [x0, x1), over which the depth-sorted list does not change: the
// surfaces from the front-most opaque one forward, composited back to
// front, as pieces to the row builder.
void drawSpans(Frame* frame, Span* list, Fix1616 x0, Fix1616 x1);

// Composites frnt over back into midd, then makes that the new back.
void mergeSR(PieceState* pieces);
// One front piece over one back piece, `width` wide.
void comb(const PixelShade* front, const PixelShade* back, PixelShade* out, Fix1616 width);
