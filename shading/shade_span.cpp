/*
 * Shades one chunk of a span into an array of pixel records. shadeSpan readies the shader, then
 * takes the cheapest route its features allow: one flat record, the point method alone, texture
 * with point method, or the full set of stages. On all but the flat route, walkParts moves
 * span->cur from piece to piece and a lambda reads the new values through pointers set up before
 * the walk. The stages hand results on through the shader, its lights and frame->persp, so their
 * order matters.
 */
#include "shading/shade_span.h"

#include <cstring>

#include "runtime/error.h"
#include "scene/rt_light_list.h"
#include "shading/per_pixel.h"
#include "shading/shade_walk.h"
#include "shading/shader.h"
#include "shading/span.h"
#include "shading/span_vars.h"
#include "shading/table.h"
#include "scene/trunc_float.h"
#include "shading/un_do_persp.h"

// INITED is set whatever init returns, so init is not run again for this shader. With shared
// scenes the copy normally comes back from initShaderCopy already marked.
void prepareShader(ShadeFrame* frame, Shader* shader) {
  if (shader->flags & INITED) return;
  if (frame->copies.shared != nullptr) {
    initShaderCopy(frame, shader);
    if (shader->flags & INITED) return;  // else the frame's own default shader
  }
  // Tables are loaded here, so a scene may name tables it never draws.
  if (shader->init != nullptr) shader->init(shader, frame->parallel ? 1 : 0, frame->lights, 1, frame->tables);
  shader->flags |= INITED;
}

// Old links are cleared first, as a light without a shadow map must not keep one from an earlier
// call. If two maps name the same light, the later one in the list wins; an index outside the
// light array is skipped.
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

namespace {
// The single record stands for the whole chunk, so its coverage is the chunk's width and can
// exceed one pixel. The filter is the shader's colour even when the facet supplies the visible
// one.
int fastPath(const Span* span, const Shader* shader, const SpanParts* parts, PixelShade* out) {
  uint8_t facet[4];
  std::memcpy(out->colour, flatColour(span, shader, facet), 4);
  std::memcpy(out->filter, shader->colour, 4);
  out->coverage = parts->width;
  return 1;
}

// nMid is -1 when both ends lie inside one pixel: from 0x14000 to 0x18000 the count is 1 + 0 + 0 =
// 1, which is why negative values are clamped.
int piecesAskedFor(const SpanParts* p) {
  return (p->hasFirst ? 1 : 0) + (p->nMid > 0 ? p->nMid : 0) + (p->hasLast ? 1 : 0);
}

// Records into out: `shade` fills the colours of one at the span's current
// variables.
template <class ShadeFn>
int walkInto(Span* span, uint16_t mask, const SpanParts* parts, PixelShade* out, ShadeFn shade) {
  return walkParts(span, mask, parts, [&](Fix1616 coverage) {
    shade(out);
    out->coverage = coverage;
    ++out;
  });
}

void pointOrSurface(Shader* shader, const PointInputs& in, PixelShade* out) {
  // Without a point method the result is surfColour, so any lookup that writes it has to run
  // before this.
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
    // Local lights already need the full eye point, and computing that under perspective sets the
    // texture scale too. The depth-only step is therefore for shaders without them: TEXTURE alone
    // gives eyeZ, TEXTURE with LOCAL_LIGHTS does not.
    st.eyeZ = !st.local;
    st.uvPersp = true;
    st.footPersp = (features & FOOTPRINT) != 0;
  }
  return st;
}
}  // namespace

int shadeSpan(ShadeFrame* frame, Span* span, const SpanParts* parts, PixelShade* out) {
  Shader* shader = span->shader;
  prepareShader(frame, shader);
  // Read only after prepareShader, which may refresh a copied shader from its original.
  const uint16_t features = shader->features;
  if (shadesFlat(shader)) return fastPath(span, shader, parts, out);

  if (piecesAskedFor(parts) > kMaxPieces && !frame->quiet)
    Error("shadeSpan: %d pieces asked for, %d shaded\n", piecesAskedFor(parts), kMaxPieces);

  PointInputs in;
  pointInputs(span, shader, &in);
  if (shader->point != nullptr || (features & SHADOWS)) linkLights(shader);
  const uint16_t mask = shader->varMask;

  // Lit shaders without lookups: the common case runs the point method alone.
  if ((features & (LOCAL_LIGHTS | TEXTURE | SHADOWS | ENVMAP)) == 0) {
    return walkInto(span, mask, parts, out, [&](PixelShade* o) { pointOrSurface(shader, in, o); });
  }

  const Stages st = chooseStages(frame, features);
  const bool parallel = (features & PARALLEL) != 0;
  Fix1616 uvEye[2] = {0, 0};
  Fix1616 footEye[2] = {0, 0};
  // In a parallel view the lookups read the walk's own variables; under perspective they read
  // scratch values that must be refilled for each piece before getTexture or getShadows.
  const Fix1616* uv = parallel ? &span->cur[kVarU] : uvEye;
  const Fix1616* foot = parallel ? &span->cur[kVarFootU] : footEye;
  EnvRotation rotation = (shader->flags & ENV_NO_VIEW) == 0 ? frame->rotation : nullptr;
  const EyeMap& e = frame->eye;
  PerspState* persp = &frame->persp;
  int32_t eye[3] = {0, 0, 0};

  // Textured shaders without local lights, shadows or environment map.
  if (st.texture && !st.local && !st.shadows && !st.envmap) {
    return walkInto(span, mask, parts, out, [&](PixelShade* o) {
      if (st.uvPersp) {
        unDoZ(e, &span->cur[kVarX], eye, persp);
        unDoUV(*persp, &span->cur[kVarU], uvEye);
        if (st.footPersp) unDoUV(*persp, &span->cur[kVarFootU], footEye);
      }
      getTexture(shader, uv, foot);
      pointOrSurface(shader, in, o);
    });
  }

  return walkInto(span, mask, parts, out, [&](PixelShade* o) {
    if (st.eyeXYZPersp) {
      unDoXYZPersp(e, &span->cur[kVarX], eye, persp);
    } else if (st.eyeXYZ) {
      unDoXYZParallel(e, &span->cur[kVarX], eye);
    }
    if (st.uvPersp) {
      // The texture scale must belong to this piece before unDoUV uses it; with local lights the
      // eye point step above has just set it.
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
