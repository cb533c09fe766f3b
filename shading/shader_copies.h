#pragma once
#include <cstdint>
#include <mutex>

struct Dictionary;
struct RTLight;
struct RTLightList;
struct Shader;
struct ShadeFrame;

// Several frames rendering parts of one scene at the same time: shading
// writes the scratch colours of a shader and of its lights, so each frame
// shades with copies of its own. The originals stay the scene's; they are
// initialised (tables loaded) once, under the lock, by the first frame that
// shades with them.
struct SharedShading {
  std::mutex lock;
  bool parallel = true;
  RTLightList* lights = nullptr;  // the scene's run-time lights
  Dictionary* tables = nullptr;
};

struct ShaderCopy {
  Shader* original;
  Shader* copy;
};

// One frame's copies: of the scene's lights and of each shader it met.
struct ShaderCopies {
  SharedShading* shared = nullptr;
  RTLight* lights = nullptr;  // the frame's own array of the scene's lights
  int16_t nLights = 0;
  RTLightList* lightList = nullptr;  // over that array; the frame's lights
  ShaderCopy* items = nullptr;
  int32_t count = 0, capacity = 0;
  int32_t last = 0;  // the entry found last: edges of one object come together
};

// Readies the frame's copies of the shared scene's lights and makes them the
// frame's lights.
void initShaderCopies(ShadeFrame* frame, SharedShading* shared);
// The frame's copy of a shader of the scene, made on first use.
Shader* shaderCopyOf(ShadeFrame* frame, Shader* original);
// Initialises the original of a copy (once for all frames) and refreshes the
// copy from it.
void initShaderCopy(ShadeFrame* frame, Shader* copy);
void freeShaderCopies(ShadeFrame* frame);
