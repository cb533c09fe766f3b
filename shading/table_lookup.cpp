/*
 * Finds what the tables contribute at one pixel: texture colour, shadow on each light, and
 * reflected environment colour. getTexture and getShadows both pass their attributes through
 * usable and then sampleInto, which turns span coordinates into table coordinates and calls the
 * table's own sample method. getEnvMap instead hands the reflection vector to the table's
 * environment method. Nothing here loads a table, so loading and hooking up must come first; an
 * attribute without a table is skipped.
 */
#include <cstring>

#include "scene/trunc_float.h"
#include "scene/light_list.h"
#include "scene/rt_light_list.h"
#include "shading/mul_fix1616.h"
#include "shading/per_pixel.h"

namespace {
// Texture coordinates of the attribute's table: s, t and the mip level.
struct TexCoord {
  Fix1616 s, t, level;
};
// The products carry 8 extra fraction bits, which the shift drops. With a size of 2 (uScale 0.5),
// a uv of 256.0 gives 128.0 and then s = 0.5, before the offset is taken off.
TexCoord texCoord(const TableAttr* attr, const Fix1616 uv[2], const Fix1616 footprint[2]) {
  TexCoord c;
  c.s = wrapSub(mulFix1616(attr->uScale, uv[0]) >> 8, attr->uOffset);
  c.t = wrapSub(mulFix1616(attr->vScale, uv[1]) >> 8, attr->vOffset);
  c.level = 0;
  Table* table = attr->table;
  // The footprint is an extent, not a position, so it is scaled like uv but gets no offset.
  if ((table->tFlags & MIPMAPPED) && table->filter != nullptr)
    c.level = table->filter(table, mulFix1616(attr->uScale, footprint[0]) >> 8,
                            mulFix1616(attr->vScale, footprint[1]) >> 8);
  return c;
}

void sampleInto(const TableAttr* attr, const Fix1616 uv[2], const Fix1616 footprint[2], uint8_t colour[4]) {
  const TexCoord c = texCoord(attr, uv, footprint);
  attr->table->sample(attr->table, c.s, c.t, c.level, attr->tdFlags & WRAP, colour);
}

// Hooked-up tables are loaded and sampleable; anything else is passed by.
bool usable(const Attribute* a) {
  if (!isTableAttr(a)) return false;
  const auto* attr = static_cast<const TableAttr*>(a);
  return (attr->tdFlags & LOAD_FAILED) == 0 && attr->table != nullptr && attr->table->sample != nullptr;
}

// Divides by 256, so 200 at f = 128 becomes 100. The fourth byte is left alone, and out may be the
// same array as in.
void scaleRgb(uint8_t out[4], const uint8_t in[4], int32_t f) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((in[c] * f) >> 8);
}
}  // namespace

void getTexture(Shader* shader, const Fix1616 uv[2], const Fix1616 footprint[2]) {
  std::memcpy(shader->surfColour, shader->colour, 4);
  for (Attribute* a = shader->texList; a != nullptr; a = static_cast<TableAttr*>(a)->nextInList) {
    // nextInList exists only in table attributes, so the walk cannot continue past another type.
    if (!isTableAttr(a)) break;
    if (usable(a)) sampleInto(static_cast<TableAttr*>(a), uv, footprint, shader->surfColour);
  }
}

void getShadows(Shader*, const Fix1616 uv[2], const Fix1616 footprint[2], RTLight* lights, int count) {
  for (int i = 0; i < count; ++i) {
    RTLight* light = &lights[i];
    if (!usable(light->shadowLink)) continue;
    // Starts at alpha 0, so the alpha after sampling is the shadow's coverage; its colour is
    // ignored.
    uint8_t scratch[4] = {0, 0, 0, 0};
    sampleInto(static_cast<TableAttr*>(light->shadowLink), uv, footprint, scratch);
    const int32_t f = 255 - scratch[3];  // 255 lit, 0 fully shadowed
    const bool spot = (light->flags & LT_SPOT) != 0;
    // The two ends are handled apart from the scaling: at f = 255 it would still dim 200 to 199.
    if (f == 0) {
      light->colour[0] = light->colour[1] = light->colour[2] = 0;
    } else if (f < 255) {
      // A spot light's working colour already holds its falloff.
      scaleRgb(light->colour, spot ? light->colour : light->baseColour, f);
    } else if (!spot) {
      // Undoes the darkening an earlier pixel may have left in the working colour.
      std::memcpy(light->colour, light->baseColour, 4);
    }
  }
}

void getEnvMap(Shader* shader, EnvRotation rotation, const Fix1616* vector) {
  const auto* attr = static_cast<const TableAttr*>(shader->envAttr);
  if (attr == nullptr || attr->table == nullptr || attr->table->sampleEnvir == nullptr) return;
  attr->table->sampleEnvir(shader, rotation, vector);
}
