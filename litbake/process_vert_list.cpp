/*
 * Computes the new values of each vertex from its position and normal, as its shader number asks:
 * a normal, up to three light intensities, or a reflection vector. Light data is gathered once
 * before the vertex loop, and a light that cannot be supplied counts as zero intensity. The light
 * vertices must already be floats with unit parallel directions, and out must start zeroed,
 * because slots that a shader does not use are not written.
 */
#include <cmath>

#include "litbake/pre_shade.h"
#include "litbake/vec3.h"
#include "litbake/vert_values.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/camera.h"
#include "scene/camera_packets.h"
#include "scene/light_list_packets.h"

namespace {
inline constexpr int kLitSlots[3] = {2, 3, 5};
inline constexpr int kMaxVertexLights = 3;  // one output slot each
inline constexpr float kIntensityScale = 256.0f;
inline constexpr float kVectorScale = 4096.0f;  // 4.12 once the renderer reads it as 16.16
inline constexpr float kCosineScale = 256.0f;

// The z components sit apart: x and y of the position are in slots 0 and 1 and its z in 4, while
// the normal has 2, 3 and 5.
Vec3 position(const VertList* vl, int v) { return {getVar(vl, v, 0), getVar(vl, v, 1), getVar(vl, v, 4)}; }
Vec3 normal(const VertList* vl, int v) { return {getVar(vl, v, 2), getVar(vl, v, 3), getVar(vl, v, 5)}; }
void putVec(VertList* out, int v, const int slots[3], Vec3 a) {
  setVar(out, v, slots[0], a.x);
  setVar(out, v, slots[1], a.y);
  setVar(out, v, slots[2], a.z);
}

// One light as the vertex lighting sees it.
struct VertexLight {
  bool present;
  uint16_t kind;  // LT_LOCAL and LT_SPOT bits
  Vec3 pos;
  Vec3 dir;
};

// The light's vertex, or absent when the light list cannot supply it.
VertexLight vertexLight(const LightList* ll, int i) {
  VertexLight light{};
  const VertList* lv = ll->vertList;
  if (i >= ll->numLights || lv == nullptr || lv->varType != VL_FLOAT || lv->numVars < kLightVertVars) return light;
  const LightEntry& e = ll->lights[i];
  if (e.firstVert < 0 || e.firstVert >= lv->numVerts) return light;
  light.present = true;
  light.kind = e.lightFlags & (LT_LOCAL | LT_SPOT);
  light.pos = position(lv, e.firstVert);
  light.dir = normal(lv, e.firstVert);
  return light;
}

// Diffuse term of one light: the signed square of the cosine, so that a
// surface facing away stays distinguishable from an unlit one.
float intensity(const VertexLight& light, Vec3 p, Vec3 n) {
  if (!light.present) return 0.0f;
  // A parallel light's stored direction points from the surface to the light; the other kinds get
  // theirs from the two positions.
  const Vec3 l = normalise(light.kind == 0 ? light.dir : sub(light.pos, p));
  const float c = dot(n, l);
  // A cosine of 0.5 gives 0.25 and -0.5 gives -0.25, which the caller scales to 64 and -64.
  float i = c >= 0.0f ? c * c : -(c * c);
  if (light.kind & LT_SPOT) {
    // A spot's direction points away from the light, so it is negated to compare with l. Surfaces
    // behind the spot get zero.
    const float s = dot(l, neg(light.dir));
    i = i * (s > 0.0f ? s : 0.0f);
  }
  return i;
}
}  // namespace

void processVertList(const PacketContext* ctx, const VertList* vl, VertList* out, const uint8_t* vertShader, const ShadeOptions* options,
                     int n, int extra) {
  const LightList* ll = getCurrLL(ctx);
  VertexLight lights[kMaxVertexLights];
  for (int i = 0; i < kMaxVertexLights; ++i) lights[i] = vertexLight(ll, i);
  const bool perspective = getCurrCAM(ctx)->camType == CAM_PERSPECTIVE;
  static constexpr int kPosSlots[3] = {0, 1, 4};
  static constexpr int kPhongR[3] = {6, 7, 8};

  for (int v = 0; v < vl->numVerts; ++v) {
    const Vec3 p = position(vl, v);
    Vec3 nv = normal(vl, v);
    if (options->flipNormals) nv = neg(nv);
    if (options->normalize) nv = normalise(nv);
    putVec(out, v, kPosSlots, p);
    // setShade makes n at least the largest output count plus extra, so these end slots do not
    // collide with those the shader fills.
    for (int k = 1; k <= extra; ++k) setVar(out, v, n - k, getVar(vl, v, vl->numVars - k));

    switch (vertShader[v]) {
      case 0:
      case 6:
        break;
      case 1:
      case 103:
        putVec(out, v, kLitSlots, nv);
        break;
      case 2:
      case 101:
        for (int i = 0; i < kMaxVertexLights; ++i)
          setVar(out, v, kLitSlots[i], intensity(lights[i], p, nv) * kIntensityScale);
        break;
      case 3:
      case 4:
      case 5: {
        // The eye is at the origin in perspective; otherwise one view direction serves all
        // vertices.
        const Vec3 view = perspective ? normalise(neg(p)) : Vec3{0.0f, 0.0f, -1.0f};
        const float d = dot(nv, view);
        Vec3 r = neg(view);
        // This is the mirrored view 2d*n - view divided by d, which normalising undoes. It holds
        // only for d > 0, as a negative d would reverse it. With n = (0.6, 0, -0.8) and view = (0,
        // 0, -1), d is 0.8 and r is (0.96, 0, -0.28).
        if (d > 0.0f) r = normalise(sub(scale(nv, 2.0f), divide(view, d)));
        if (vertShader[v] == 3) {
          putVec(out, v, kLitSlots, scale(nv, kVectorScale));
          putVec(out, v, kPhongR, scale(r, kVectorScale));
        } else {
          putVec(out, v, kLitSlots, scale(r, kVectorScale));
          if (vertShader[v] == 4) setVar(out, v, 6, d * kCosineScale);
        }
        break;
      }
      case 7:
        // The input keeps these four values behind the normal; they move into the slots it would
        // have taken.
        setVar(out, v, 2, getVar(vl, v, 6));
        setVar(out, v, 3, getVar(vl, v, 7));
        setVar(out, v, 5, getVar(vl, v, 8));
        setVar(out, v, 6, getVar(vl, v, 9));
        break;
      case 102:
        // The length of the normal's x and y part: (0.6, 0, -0.8) gives 0.6.
        setVar(out, v, 2, std::sqrt(nv.x * nv.x + nv.y * nv.y));
        break;
      default:
        Error("setShade: Illegal shader type (%d)\n", vertShader[v]);
        ourExit(kShaderErrorExit);
    }
  }
}
