#pragma once
// The fused path from span to row: an opaque span in front of everything
// else over the interval, whose shader needs nothing but its point method
// and perhaps a texture (or is flat), is shaded in one stepping loop and its pieces go straight
// to the horizontal half of the run builder, neighbouring pieces of one
// colour joined, without the piece arrays, the compositing step or a call
// through the descriptor per piece. The pixels are those of the general
// path: the same chunks, sample positions and steps, and the builders weigh
// coverage linearly, so joining pieces changes no sum.
#include <cstdint>
#include <cstring>

#include "polyscan/bld_scn.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "shading/shade_span.h"
#include "shading/shade_walk.h"

// A builder's horizontal half for one piece of colour c over [xs, xe).
using ColourPieceFn = void (*)(Frame* frame, const uint8_t* c, int32_t row, Fix1616 xs, Fix1616 xe);

// Joins neighbouring pieces of one colour and hands each joined piece,
// kept inside [0, W) as bldScn keeps its pieces, to Piece.
template <ColourPieceFn Piece>
class JoinedPieces {
 public:
  JoinedPieces(Frame* f, int32_t row, Fix1616 x) : f_(f), row_(row), start_(x), end_(x) {}
  void add(const uint8_t* c, Fix1616 coverage) {
    uint32_t colour;
    std::memcpy(&colour, c, 4);
    if (pending_ && colour == colour_) {
      end_ += coverage;
      return;
    }
    flush();
    colour_ = colour;
    pending_ = true;
    start_ = end_;
    end_ += coverage;
  }
  // Hands over the last piece; returns where the pieces end.
  Fix1616 finish() {
    flush();
    return end_;
  }

 private:
  void flush() {
    if (!pending_) return;
    pending_ = false;
    const Fix1616 rowEnd = static_cast<Fix1616>(f_->od->width) * kOne1616;
    const Fix1616 x0 = start_ < 0 ? 0 : start_;
    const Fix1616 x1 = end_ > rowEnd ? rowEnd : end_;
    if (x1 <= x0) return;
    uint8_t c[4];
    std::memcpy(c, &colour_, 4);
    Piece(f_, c, row_, x0, x1);
  }
  Frame* f_;
  int32_t row_;
  Fix1616 start_, end_;
  uint32_t colour_ = 0;
  bool pending_ = false;
};

// Whether the fused path can draw span s (the head of the interval's list,
// opaque): its shader, prepared here, is flat or needs only its point method
// and perhaps a texture.
inline bool fusedDrawable(Frame* f, Span* s) {
  Shader* sh = s->shader;
  if ((sh->flags & INITED) == 0) prepareShader(&f->shade, sh);
  return shadesFlat(sh) || shadesByPointAlone(sh) || shadesTexturedAlone(sh);
}

// Centred: the partly covered pixels shaded at the centres of their covered
// parts (the box filters).
template <ColourPieceFn Piece, bool Centred = false>
void drawFused(Frame* f, Span* s, Fix1616 x0, Fix1616 x1) {
  const int32_t row = f->sweep.row;
  bldScnStart(f, row, x0);
  JoinedPieces<Piece> pieces(f, row, x0);
  Shader* sh = s->shader;
  if (shadesFlat(sh)) {
    uint8_t facet[4];
    pieces.add(flatColour(s, sh, facet), wrapSub(x1, x0));
  } else {
    SpanParts parts;
    shaderSetup(x0, x1, &parts);
    if constexpr (Centred) centreSamples(x0, x1, &parts);
    SpanChunks chunks{};
    firstChunk(&parts, x0, &chunks);
    auto add = [&](const uint8_t* c, Fix1616 coverage) { pieces.add(c, coverage); };
    const bool textured = !shadesByPointAlone(sh);
    do {
      if (textured) {
        shadeTexturedChunk(&f->shade, s, &parts, add);
      } else {
        shadePointChunk(s, &parts, add);
      }
    } while (nextChunk(&parts, &chunks));
  }
  const Fix1616 end = pieces.finish();
  if (end > f->row.x) f->row.x = end;
}
