#include "shading/shade_span.h"

#include <cstring>

#include "runtime/error.h"
#include "scene/rt_light_list.h"
#include "shading/per_pixel.h"
#include "shading/shader.h"
#include "shading/span.h"
#include "shading/span_vars.h"
#include "shading/table.h"
#include "scene/trunc_float.h"
#include "shading/un_do_persp.h"

namespace {
void initOnFirstUse(ShadeFrame* frame, Shader* shader) {
  if (shader->flags & INITED) return;
  if (frame->copies.shared != nullptr) {
    initShaderCopy(frame, shader);
    if (shader->flags & INITED) return;  // else the frame's own default shader
  }
  // Tables are loaded here, so a scene may name tables it never draws.
  if (shader->init != nullptr) shader->init(shader, frame->parallel ? 1 : 0, frame->lights, 1, frame->tables);
  shader->flags |= INITED;
}

int fastPath(const Span* span, const Shader* shader, const SpanParts* parts, PixelShade* out) {
  if (shader->flags & FACET) {
    facetColour(span->facet, out->colour);
  } else {
    std::memcpy(out->colour, shader->colour, 4);
  }
  std::memcpy(out->filter, shader->colour, 4);
  out->coverage = parts->width;
  return 1;
}

// Every light starts the span with its span colour and no shadow map; each
// shadow map of the shader then darkens the light it names.
void linkLights(Shader* shader) {
  RTLight* lights = shader->lights;
  for (int i = 0; i < shader->nLights; ++i) {
    std::memcpy(lights[i].colour, lights[i].baseColour, 4);
    lights[i].shadowLink = nullptr;
  }
  for (Attribute* a = shader->shadowList; isTableAttr(a); a = static_cast<TableAttr*>(a)->nextInList) {
    auto* attr = static_cast<TableAttr*>(a);
    if (attr->lightIndex >= 0 && attr->lightIndex < shader->nLights) lights[attr->lightIndex].shadowLink = attr;
  }
}

int piecesAskedFor(const SpanParts* p) {
  return (p->hasFirst ? 1 : 0) + (p->nMid > 0 ? p->nMid : 0) + (p->hasLast ? 1 : 0);
}

// The walk over the records of a chunk: the first partial pixel, the whole
// ones (the first placed, the others stepped by their per-pixel change) and
// the last partial pixel. `shade` fills the colours of one record at the
// span's current variables.
template <class ShadeFn>
int walkParts(Span* span, uint16_t mask, const SpanParts* parts, PixelShade* out, ShadeFn shade) {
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
    shade(out);
    out->coverage = coverage;
    ++out;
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
void pointInputs(const Span* span, const Shader* shader, PointInputs* in) {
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

void pointOrSurface(Shader* shader, const PointInputs& in, PixelShade* out) {
  if (shader->point != nullptr) {
    shader->point(shader, in.a, in.b, in.c, shader->lights, shader->nLights, out->colour, out->filter);
  } else {
    std::memcpy(out->filter, shader->colour, 4);
    std::memcpy(out->colour, shader->surfColour, 4);
  }
}

// Which per-pixel stages a span runs, decided when it starts.
struct Stages {
  bool eyeXYZ;       // the eye-space point, for local lights
  bool eyeXYZPersp;  // ... under perspective (sets the texture scale)
  bool eyeZ;         // only the eye depth and texture scale
  bool uvPersp;      // texture coordinates scaled by the texture scale
  bool footPersp;    // and the footprint
  bool local, texture, shadows, envmap;
};
Stages chooseStages(const ShadeFrame* frame, uint16_t features) {
  Stages st{};
  const bool parallel = (features & PARALLEL) != 0;
  st.local = (features & LOCAL_LIGHTS) != 0;
  st.texture = (features & TEXTURE) != 0;
  st.shadows = (features & SHADOWS) != 0;
  st.envmap = (features & ENVMAP) != 0;
  st.eyeXYZ = st.local;
  st.eyeXYZPersp = st.local && !frame->parallel;
  if (!parallel && (st.texture || st.shadows)) {
    st.eyeZ = !st.local;
    st.uvPersp = true;
    st.footPersp = (features & FOOTPRINT) != 0;
  }
  return st;
}
}  // namespace

int shadeSpan(ShadeFrame* frame, Span* span, const SpanParts* parts, PixelShade* out) {
  Shader* shader = span->shader;
  initOnFirstUse(frame, shader);
  const uint16_t features = shader->features;
  if (shader->point == nullptr && (features & (TEXTURE | ENVMAP)) == 0) return fastPath(span, shader, parts, out);

  if (piecesAskedFor(parts) > kMaxPieces && !frame->quiet)
    Error("shadeSpan: %d pieces asked for, %d shaded\n", piecesAskedFor(parts), kMaxPieces);

  PointInputs in;
  pointInputs(span, shader, &in);
  if (shader->point != nullptr || (features & SHADOWS)) linkLights(shader);
  const uint16_t mask = shader->varMask;

  // Lit shaders without lookups: the common case runs the point method alone.
  if ((features & (LOCAL_LIGHTS | TEXTURE | SHADOWS | ENVMAP)) == 0) {
    return walkParts(span, mask, parts, out, [&](PixelShade* o) { pointOrSurface(shader, in, o); });
  }

  const Stages st = chooseStages(frame, features);
  const bool parallel = (features & PARALLEL) != 0;
  Fix1616 uvEye[2] = {0, 0};
  Fix1616 footEye[2] = {0, 0};
  const Fix1616* uv = parallel ? &span->cur[kVarU] : uvEye;
  const Fix1616* foot = parallel ? &span->cur[kVarFootU] : footEye;
  EnvRotation rotation = (shader->flags & ENV_NO_VIEW) == 0 ? frame->rotation : nullptr;
  const EyeMap& e = frame->eye;
  PerspState* persp = &frame->persp;
  int32_t eye[3] = {0, 0, 0};

  // Textured shaders without local lights, shadows or environment map.
  if (st.texture && !st.local && !st.shadows && !st.envmap) {
    return walkParts(span, mask, parts, out, [&](PixelShade* o) {
      if (st.uvPersp) {
        unDoZ(e, &span->cur[kVarX], eye, persp);
        unDoUV(*persp, &span->cur[kVarU], uvEye);
        if (st.footPersp) unDoUV(*persp, &span->cur[kVarFootU], footEye);
      }
      getTexture(shader, uv, foot);
      pointOrSurface(shader, in, o);
    });
  }

  return walkParts(span, mask, parts, out, [&](PixelShade* o) {
    if (st.eyeXYZPersp) {
      unDoXYZPersp(e, &span->cur[kVarX], eye, persp);
    } else if (st.eyeXYZ) {
      unDoXYZParallel(e, &span->cur[kVarX], eye);
    }
    if (st.uvPersp) {
      if (st.eyeZ) unDoZ(e, &span->cur[kVarX], eye, persp);
      unDoUV(*persp, &span->cur[kVarU], uvEye);
      if (st.footPersp) unDoUV(*persp, &span->cur[kVarFootU], footEye);
    }
    if (st.local) localLights(shader->nLights, shader->lights, eye);
    if (st.texture) getTexture(shader, uv, foot);
    if (st.shadows) getShadows(shader, uv, foot, shader->lights, shader->nLights);
    if (st.envmap) getEnvMap(shader, rotation, in.b);
    pointOrSurface(shader, in, o);
  });
}
