/*
 * Provides what is needed to colour a single vertex: finding a polygon's shader object, following
 * facet links to an attribute index, initialising a shader once, and evaluating it at a vertex.
 * The values are read from the slots that processVertList filled, so vertexColour must run on its
 * output and before those slots are packed away.
 */
#include "litbake/vertex_colour.h"

#include <cstring>

#include "litbake/pre_shade.h"
#include "litbake/vert_values.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "shading/per_pixel.h"

namespace {
inline constexpr int kGourID = 2, kPhongID = 3, kMetalID = 4, kEnvID = 5;

// Three values of vertex v as 16.16.
void fixVector(const VertList* vl, int v, int s0, int s1, int s2, Fix1616 out[3]) {
  const float f[3] = {getVar(vl, v, s0), getVar(vl, v, s1), getVar(vl, v, s2)};
  for (int i = 0; i < 3; ++i) out[i] = fastFix(&f[i]);
}
}  // namespace

Shader* polygonShaderObject(AttrList* al, const HomArray* facetArray, int attrIndex) {
  Attribute* attr = getAttrByIndex(al, facetArray, attrIndex);
  if (attr == nullptr || attr->attrType != ATTR_SHADER) {
    Error("facetShade: polygon attribute is not a shader!\n");
    return nullptr;
  }
  return static_cast<Shader*>(attr);
}

// Index -2 means entry 0, -3 entry 1 and so on: -4 reads entry 2, and if that holds 5 the result
// is 5. An entry may link on, so the steps are bounded against loops. A bad link returns a
// negative index, which callers have to expect.
int resolveAttrIndex(const HomArray* facetArray, int attrIndex) {
  for (int steps = 0; attrIndex <= -2 && facetArray != nullptr && steps <= facetArray->numEntries; ++steps) {
    const int k = -(attrIndex + 2);
    if (k >= facetArray->numEntries || facetArray->entrySize < 2) break;
    attrIndex = le::loadI16(HAEntryPtr(facetArray, k), facet_at::attrIndex);
  }
  return attrIndex;
}

void initShaderOnce(Shader* shader, int parallel, RTLightList* lights, Dictionary* tables, uint8_t* done, int index) {
  // The caller's done array decides, not the INITED flag, so a fresh array initialises the shader
  // again.
  if (done[index] != 0) return;
  if (shader->init == nullptr || shader->init(shader, parallel, lights, 0, tables) != 0) {
    Error("setShade: cannot initialise shader (%d)\n", shader->shaderID);
    ourExit(kShaderErrorExit);
  }
  shader->flags |= INITED;
  done[index] = 1;
}

void vertexColour(Shader* shader, const VertList* vl, int v, uint8_t colour[4]) {
  Fix1616 eye[3];
  fixVector(vl, v, 0, 1, 4, eye);
  // Local lights depend on the position, so this is repeated for each vertex before the shader is
  // evaluated.
  localLights(shader->nLights, shader->lights, eye);
  Fix1616 a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, 0, 0};
  const int id = shader->shaderID;
  // a takes the normal slots for Phong and the intensities for Gouraud. b takes the reflection
  // vector, which lies in 6 to 8 for Phong but in 2, 3 and 5 for metal and environment shaders.
  if (id == kGourID || id == kPhongID) fixVector(vl, v, 2, 3, 5, a);
  if (id == kPhongID) fixVector(vl, v, 6, 7, 8, b);
  if (id == kMetalID || id == kEnvID) fixVector(vl, v, 2, 3, 5, b);
  if (id == kMetalID) {
    // Slot 6 holds the scaled cosine between normal and view, written for this shader alone.
    const float d = getVar(vl, v, 6);
    c[0] = fastFix(&d);
  }
  const bool lit = id == kGourID || id == kPhongID || id == kMetalID || id == kEnvID;
  // Other shaders, and those without a point function, give their own fixed colour.
  if (!lit || shader->point == nullptr) {
    std::memcpy(colour, shader->colour, 4);
    return;
  }
  // Required by the call, but its result is not passed on.
  uint8_t filter[4];
  shader->point(shader, a, b, c, shader->lights, shader->nLights, colour, filter);
}
