#include "shading/shade_span.h"

#include <cstring>

#include "polyscan/clip_info.h"
#include "polyscan/skeleton.h"
#include "polyscan/span.h"
#include "polyscan/trunc_float.h"
#include "runtime/error.h"
#include "scene/rt_light_list.h"
#include "shading/per_pixel.h"
#include "shading/shader.h"
#include "shading/span_vars.h"
#include "shading/table.h"
#include "shading/un_do_persp.h"

namespace {
void initOnFirstUse(Skeleton* skeleton, Shader* shader) {
  if (shader->flags & INITED) return;
  // Tables are loaded here, so a scene may name tables it never draws.
  if (shader->init != nullptr) shader->init(shader, skeletonParallel(skeleton) ? 1 : 0, skeleton->rtLightList, 1);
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
}  // namespace

int shadeSpan(Skeleton* skeleton, Span* span, const SpanParts* parts, PixelShade* out) {
  Shader* shader = span->shader;
  initOnFirstUse(skeleton, shader);
  const uint16_t features = shader->features;
  if (shader->point == nullptr && (features & (TEXTURE | ENVMAP)) == 0) return fastPath(span, shader, parts, out);

  if (piecesAskedFor(parts) > kMaxPieces)
    Error("shadeSpan: %d pieces asked for, %d shaded\n", piecesAskedFor(parts), kMaxPieces);

  Fix1616 facetVars[7];
  const Fix1616* a = &span->cur[0];
  const Fix1616* b = &span->cur[3];
  const Fix1616* c = &span->cur[13];
  if (shader->flags & FACET) {
    for (int i = 0; i < 7; ++i)
      facetVars[i] = static_cast<Fix1616>(static_cast<uint32_t>(static_cast<uint16_t>(span->facet[i])) << 16);
    a = &facetVars[0];
    b = &facetVars[3];
    c = &facetVars[6];
  }
  const bool parallel = (features & PARALLEL) != 0;
  Fix1616 uvEye[2] = {0, 0};
  Fix1616 footEye[2] = {0, 0};
  const Fix1616* uv = parallel ? &span->cur[kVarU] : uvEye;
  const Fix1616* foot = parallel ? &span->cur[kVarFootU] : footEye;
  if (shader->point != nullptr || (features & SHADOWS)) linkLights(shader);
  EnvRotation rotation = nullptr;
  if ((shader->flags & ENV_NO_VIEW) == 0 && skeleton->clipInfo != nullptr) rotation = skeleton->clipInfo->viewMatrix;

  const uint16_t mask = shader->varMask;
  int32_t eye[3] = {0, 0, 0};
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
    if (!parallel) {
      if (features & LOCAL_LIGHTS) unDoXYZ(skeleton, &span->cur[kVarX], eye);
      if (features & (TEXTURE | SHADOWS)) {
        if ((features & LOCAL_LIGHTS) == 0) unDoZ(skeleton, &span->cur[kVarX], eye);
        unDoUV(&span->cur[kVarU], uvEye);
        if (features & FOOTPRINT) unDoUV(&span->cur[kVarFootU], footEye);
      }
    } else if (features & LOCAL_LIGHTS) {
      unDoXYZ(skeleton, &span->cur[kVarX], eye);
    }
    if (features & LOCAL_LIGHTS) localLights(shader->nLights, shader->lights, eye);
    if (features & TEXTURE) getTexture(shader, uv, foot);
    if (features & SHADOWS) getShadows(shader, uv, foot, shader->lights, shader->nLights);
    if (features & ENVMAP) getEnvMap(shader, rotation, b);
    if (shader->point != nullptr) {
      shader->point(shader, a, b, c, shader->lights, shader->nLights, out->colour, out->filter);
    } else {
      std::memcpy(out->filter, shader->colour, 4);
      std::memcpy(out->colour, shader->surfColour, 4);
    }
    out->coverage = coverage;
    ++out;
    ++count;
  }
  return count;
}
