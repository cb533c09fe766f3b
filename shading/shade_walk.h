#pragma once
// The stepping loop of span shading, shared by shadeSpan (records into an
// array) and the renderer's fused path (pieces straight to the row builder).
#include <cstdint>
#include <cstring>

#include "shading/gour_colour.h"
#include "shading/per_pixel.h"
#include "shading/pixel_shade.h"
#include "shading/shade_frame.h"
#include "shading/shader.h"
#include "shading/shader_methods.h"
#include "shading/span.h"
#include "shading/span_vars.h"
#include "scene/trunc_float.h"
#include "shading/un_do_persp.h"

// Initialises the shader on its first use in the frame (tables are loaded
// here, so a scene may name tables it never draws).
void prepareShader(ShadeFrame* frame, Shader* shader);

// Every light starts a shading call with its span colour and no shadow map;
// each shadow map of the shader then darkens the light it names.
void linkLights(Shader* shader);

// A shader whose colour comes from its point method alone: no local lights,
// textures, shadow maps or environment map.
inline bool shadesByPointAlone(const Shader* shader) {
  return shader->point != nullptr && (shader->features & (LOCAL_LIGHTS | TEXTURE | SHADOWS | ENVMAP)) == 0;
}
// A textured shader without local lights, shadow maps or environment map.
inline bool shadesTexturedAlone(const Shader* shader) {
  return (shader->features & TEXTURE) != 0 && (shader->features & (LOCAL_LIGHTS | SHADOWS | ENVMAP)) == 0;
}
// A shader of one colour over the whole span.
inline bool shadesFlat(const Shader* shader) {
  return shader->point == nullptr && (shader->features & (TEXTURE | ENVMAP)) == 0;
}
// That colour: the facet's or the shader's.
inline const uint8_t* flatColour(const Span* span, const Shader* shader, uint8_t facet[4]) {
  if ((shader->flags & FACET) == 0) return shader->colour;
  facetColour(span->facet, facet);
  return facet;
}

// The walk over the records of a chunk: the first partial pixel, the whole
// ones (the first placed, the others stepped by their per-pixel change) and
// the last partial pixel. `shade` (coverage) makes one record at the span's
// current variables. Returns the number of records.
template <class ShadeFn>
inline int walkParts(Span* span, uint16_t mask, const SpanParts* parts, ShadeFn&& shade) {
  int first = parts->hasFirst;
  int last = parts->hasLast;
  int middle = parts->hasFirst ? 0 : parts->nMid;
  int count = 0;
  while ((middle > 0 || first || last) && count < kMaxPieces) {
    Fix1616 coverage = kOne1616;
    if (middle > 0) {
      if (middle == parts->nMid) {
        adjustVars(span, mask, parts->midX);
      } else {
        // Variables outside the mask step by their unscaled differences,
        // but nothing reads them.
        for (int i = 0; i < kSpanVars; ++i) span->cur[i] = wrapAdd(span->cur[i], span->delta[i]);
      }
      --middle;
    } else if (first) {
      adjustVars(span, mask, parts->firstX);
      coverage = parts->firstCov;
      first = 0;
      middle = parts->nMid;
    } else {
      adjustVars(span, mask, parts->lastX);
      coverage = parts->lastCov;
      last = 0;
    }
    shade(coverage);
    ++count;
  }
  return count;
}

// The point method's inputs: interpolated, or from the facet record.
struct PointInputs {
  Fix1616 facetVars[7];
  const Fix1616* a;
  const Fix1616* b;
  const Fix1616* c;
};
inline void pointInputs(const Span* span, const Shader* shader, PointInputs* in) {
  in->a = &span->cur[0];
  in->b = &span->cur[3];
  in->c = &span->cur[13];
  if ((shader->flags & FACET) == 0) return;
  for (int i = 0; i < 7; ++i)
    in->facetVars[i] = static_cast<Fix1616>(static_cast<uint32_t>(static_cast<uint16_t>(span->facet[i])) << 16);
  in->a = &in->facetVars[0];
  in->b = &in->facetVars[3];
  in->c = &in->facetVars[6];
}

// One chunk of a span whose shader shadesByPointAlone (prepared): what
// shadeSpan gives for it, handed over record by record as emit (colour,
// coverage) instead of written to an array.
template <class EmitFn>
inline void shadePointChunk(Span* span, const SpanParts* parts, EmitFn&& emit) {
  Shader* shader = span->shader;
  PointInputs in;
  pointInputs(span, shader, &in);
  linkLights(shader);
  uint8_t colour[4], filter[4];
  if (shader->point == gourPoint) {
    // The colour depends on the integer parts of the three light terms
    // alone (lights and shader stay as they are over the chunk), which
    // change far more slowly than the pixels.
    int16_t known[3] = {0, 0, 0};
    bool have = false;
    walkParts(span, shader->varMask, parts, [&](Fix1616 coverage) {
      const int16_t terms[3] = {static_cast<int16_t>(in.a[0] >> 16), static_cast<int16_t>(in.a[1] >> 16),
                                static_cast<int16_t>(in.a[2] >> 16)};
      if (!have || terms[0] != known[0] || terms[1] != known[1] || terms[2] != known[2]) {
        gourColour(shader, in.a, shader->lights, shader->nLights, colour);
        known[0] = terms[0];
        known[1] = terms[1];
        known[2] = terms[2];
        have = true;
      }
      emit(colour, coverage);
    });
    return;
  }
  walkParts(span, shader->varMask, parts, [&](Fix1616 coverage) {
    shader->point(shader, in.a, in.b, in.c, shader->lights, shader->nLights, colour, filter);
    emit(colour, coverage);
  });
}

// One chunk of a span whose shader shadesTexturedAlone (prepared), as
// shadeSpan shades it: under perspective the texture coordinates (and the
// footprint) recovered per pixel, the texture looked up, then the point
// method or the surface colour the lookup wrote.
template <class EmitFn>
inline void shadeTexturedChunk(ShadeFrame* frame, Span* span, const SpanParts* parts, EmitFn&& emit) {
  Shader* shader = span->shader;
  const uint16_t features = shader->features;
  PointInputs in;
  pointInputs(span, shader, &in);
  if (shader->point != nullptr) linkLights(shader);
  const bool parallel = (features & PARALLEL) != 0;
  const bool footPersp = !parallel && (features & FOOTPRINT) != 0;
  Fix1616 uvEye[2] = {0, 0};
  Fix1616 footEye[2] = {0, 0};
  const Fix1616* uv = parallel ? &span->cur[kVarU] : uvEye;
  const Fix1616* foot = parallel ? &span->cur[kVarFootU] : footEye;
  const EyeMap& e = frame->eye;
  PerspState* persp = &frame->persp;
  int32_t eye[3] = {0, 0, 0};
  const bool gouraud = shader->point == gourPoint;
  uint8_t colour[4], filter[4];
  walkParts(span, shader->varMask, parts, [&](Fix1616 coverage) {
    if (!parallel) {
      unDoZ(e, &span->cur[kVarX], eye, persp);
      unDoUV(*persp, &span->cur[kVarU], uvEye);
      if (footPersp) unDoUV(*persp, &span->cur[kVarFootU], footEye);
    }
    getTexture(shader, uv, foot);
    if (gouraud) {
      gourColour(shader, in.a, shader->lights, shader->nLights, colour);
    } else if (shader->point != nullptr) {
      shader->point(shader, in.a, in.b, in.c, shader->lights, shader->nLights, colour, filter);
    } else {
      std::memcpy(colour, shader->surfColour, 4);
    }
    emit(colour, coverage);
  });
}
