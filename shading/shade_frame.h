#pragma once
#include <cstdint>

#include "runtime/dictionary.h"
#include "shading/eye_map.h"
#include "shading/shader_copies.h"
#include "shading/table.h"

struct RTLightList;
struct Shader;

// The texture scale of the pixel being shaded: texDepthScale times its eye
// depth, set by unDoXYZ and unDoZ under perspective and read by unDoUV.
struct PerspState {
  float texScale = 0.0f;
};

// What span shading needs of the frame: the projection and its screen-to-eye
// values, the view rotation, the lights, the table dictionary and the
// scratch values of the pixel being shaded. One per frame; the renderer
// fills it once the scene is read.
struct ShadeFrame {
  EyeMap eye{};
  bool parallel = true;            // projection 0.0, or no clipping record
  EnvRotation rotation = nullptr;  // view rotation of the clipping record, or null
  RTLightList* lights = nullptr;   // the frame's run-time lights, or null
  Dictionary* tables = nullptr;    // tables loaded so far, or null: every load reads its file
  PerspState persp;
  Shader* defaultShader = nullptr;  // one reference, made on first use
  ShaderCopies copies;              // when the frame shares its scene with others
  bool quiet = false;               // a row another band reports on
};

// Lets go of what the context holds (the default shader).
void freeShadeFrame(ShadeFrame* frame);
