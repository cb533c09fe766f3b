/*
 * Gives each frame one orange flat shader, built on the first request and then shared. The frame
 * holds its own reference until freeShadeFrame releases it.
 */
#include <cstring>

#include "scene/attr_desc.h"
#include "shading/shade_span.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"

Shader* getDefaultShader(ShadeFrame* frame) {
  if (frame->defaultShader == nullptr) {
    uint8_t d[kShaderDescBytes] = {};
    initDescHeader(d, ATTR_SHADER, 0, kShaderDescBytes, -1);
    d[sd_at::shaderID] = 1;
    const uint8_t orange[4] = {255, 150, 0, 255};
    std::memcpy(d + sd_at::colour, orange, 4);
    Shader* s = newFlatShader(nullptr, asDesc(d));
    takeRef(s);
    frame->defaultShader = s;
  }
  return frame->defaultShader;
}

void freeShadeFrame(ShadeFrame* frame) {
  if (frame->defaultShader != nullptr) releaseRef(frame->defaultShader);
  // Cleared so that a later getDefaultShader builds a new shader instead of returning the released
  // one.
  frame->defaultShader = nullptr;
  freeShaderCopies(frame);
}
