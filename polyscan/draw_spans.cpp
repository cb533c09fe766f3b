#include "polyscan/draw_spans.h"

#include <cstring>

#include "display/filter_kinds.h"
#include "polyscan/bld_scn.h"
#include "polyscan/draw_spans_fused.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/run_build.h"
#include "polyscan/shadow_stack.h"
#include "polyscan/skeleton.h"
#include "shading/span.h"
#include "shading/shade_span.h"
#include "shading/shader.h"

namespace {
bool isSurface(const Span* s) { return (s->flags & SHADOW_VOL) == 0; }
bool isOpaque(const Span* s) { return (s->flags & OPAQUE) != 0; }

// The surfaces to draw: from the front-most to the back-most, which is the
// first opaque one or, without one, the last surface.
struct Surfaces {
  Span* first = nullptr;
  Span* last = nullptr;
};

// What a shadow face hands the stack: its shader's colour, the light named
// by the shader's exponent, and which way the face counts.
void countFace(ShadowStack* stack, void (*op)(ShadowStack*, const uint8_t*, int16_t, int16_t), const Span* s) {
  const Shader* sh = s->shader;
  op(stack, sh->colour, sh->expo, (sh->flags & SHADOW_POLARITY) ? int16_t{-1} : int16_t{1});
}

// The walk counts every shadow face it passes; without an opaque surface it
// passes the whole list, and the faces behind the back-most surface are
// taken away again.
Surfaces classify(ShadowStack* stack, Span* list) {
  Surfaces r;
  clrshadow(stack);
  for (Span* s = list; s != nullptr; s = s->next) {
    if (!isSurface(s)) {
      countFace(stack, strAshadow, s);
      continue;
    }
    if (r.first == nullptr) r.first = s;
    r.last = s;
    if (isOpaque(s)) return r;
  }
  if (r.last == nullptr) return r;
  for (Span* s = r.last->next; s != nullptr; s = s->next)
    if (!isSurface(s)) countFace(stack, strDshadow, s);
  return r;
}

// A face lying on the surface: same ends, depth and slope.
bool liesOn(const Span* face, const Span* surface) {
  return face->xl == surface->xl && face->xr == surface->xr && face->zRight == surface->zRight &&
         face->dz == surface->dz;
}

// The fused path into the frame's run builder, or null (NHNV, NULL, or a
// builder it does not know).
using FusedFn = void (*)(Frame*, Span*, Fix1616, Fix1616);
FusedFn fusedOf(RunStageFn run) {
  struct Entry {
    RunStageFn run;
    FusedFn fused;
  };
  static constexpr Entry kFused[] = {{bldRunAHNV, fusedAHNV},  {bldRunAHSV, fusedAHSV},   {bldRun3, fused3},
                                     {bldRun4, fused4},        {bldRunBox4, fusedBox4},   {bldRunBox16, fusedBox16},
                                     {bldRunBox4F, fusedBox4F}, {bldRunBox16F, fusedBox16F}};
  for (const Entry& e : kFused)
    if (e.run == run) return e.fused;
  return nullptr;
}

void shadeChunk(Frame* f, Span* list, const Surfaces& surf) {
  PieceState& p = f->pieces;
  ShadowStack* stack = &f->shadow;
  if (list == surf.last && isOpaque(surf.last)) {
    p.backknt = static_cast<int16_t>(shadeSpan(&f->shade, surf.last, &p.parts, p.back));
    return;
  }
  RTLightList* lights = f->shade.lights;
  p.back[0] = p.empty;
  p.back[0].coverage = p.parts.width;
  p.backknt = 1;
  initshadow(stack);
  for (Span* s = surf.last;; s = s->prev) {
    if (!isSurface(s)) {
      countFace(stack, delshadow, s);  // behind the surfaces still to come
      continue;
    }
    Span* face = s;
    while (face->prev != nullptr && !isSurface(face->prev) && liesOn(face->prev, s)) {
      face = face->prev;
      countFace(stack, delshadow, face);
    }
    if (tstshadow(stack) != 0) colshadow(stack, lights);
    p.frntknt = static_cast<int16_t>(shadeSpan(&f->shade, s, &p.parts, p.frnt));
    mergeSR(&p);
    resetlits(lights);
    if (s == surf.first) break;
    s = face;
  }
}
}  // namespace

void comb(const PixelShade* f, const PixelShade* b, PixelShade* m, Fix1616 width) {
  const int af = f->colour[3] == 255 ? 256 : f->colour[3];
  for (int c = 0; c < 3; ++c)
    m->colour[c] = static_cast<uint8_t>(((f->colour[c] * af) >> 8) + ((f->filter[c] * (256 - af) * b->colour[c]) >> 16));
  m->colour[3] = static_cast<uint8_t>(((b->colour[3] * (256 - af)) >> 8) + f->colour[3]);
  std::memcpy(m->filter, f->filter, 4);
  m->coverage = width;
}

// The two sequences cover the same interval. Each result piece is the
// overlap of one front and one back piece; with back boundaries among the
// front ones that is one result per front piece.
void mergeSR(PieceState* pieces) {
  PieceState& p = *pieces;
  int fi = 0;
  int bi = 0;
  Fix1616 fLeft = p.frntknt > 0 ? p.frnt[0].coverage : 0;
  Fix1616 bLeft = p.backknt > 0 ? p.back[0].coverage : 0;
  int m = 0;
  while (fi < p.frntknt && bi < p.backknt && m < kMaxPieces) {
    Fix1616 w = fLeft < bLeft ? fLeft : bLeft;
    const bool lastSlot = m == kMaxPieces - 1;
    if (lastSlot) w = fLeft;  // never more pieces than the buffers hold
    comb(&p.frnt[fi], &p.back[bi], &p.midd[m++], w);
    fLeft -= w;
    bLeft -= w;
    while (fLeft <= 0 && ++fi < p.frntknt) fLeft += p.frnt[fi].coverage;
    while (bLeft <= 0 && ++bi < p.backknt) bLeft += p.back[bi].coverage;
    if (lastSlot) {
      while (++fi < p.frntknt) p.midd[m - 1].coverage += p.frnt[fi].coverage;
    }
  }
  std::memcpy(p.back, p.midd, sizeof(PixelShade) * m);
  p.backknt = static_cast<int16_t>(m);
  p.middknt = static_cast<int16_t>(m);
}

void drawSpans(Frame* f, Span* list, Fix1616 x0, Fix1616 x1) {
  // An opaque surface in front hides everything behind it, shadow faces
  // included: nothing to walk, and the stack is not read.
  const Surfaces surf =
      list != nullptr && isSurface(list) && isOpaque(list) ? Surfaces{list, list} : classify(&f->shadow, list);
  if (surf.last == nullptr) return;  // the interval stays background
  PieceState& p = f->pieces;
  if (!p.fusedKnown) {
    p.fused = fusedOf(f->od->runMth);
    p.coverShaded = f->od->kind != nullptr && f->od->kind->coverShaded;
    p.fusedKnown = true;
  }
  if (p.fused != nullptr && list == surf.last && isOpaque(list) && fusedDrawable(f, list)) {
    p.fused(f, list, x0, x1);
    return;
  }
  SpanParts& parts = p.parts;
  shaderSetup(x0, x1, &parts);
  if (p.coverShaded) centreSamples(x0, x1, &parts);
  SpanChunks chunks{};
  firstChunk(&parts, x0, &chunks);
  do {
    shadeChunk(f, list, surf);
    bldScn(f, f->sweep.row, p.backknt, chunks.chunkX, p.back);
  } while (nextChunk(&parts, &chunks));
}
