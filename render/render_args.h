#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "importer/camera.h"
#include "importer/model_load.h"
#include "render/picture_formats.h"
#include "render/render_exit.h"
#include "render/shadow_scene.h"
#include "render/vertex_light.h"
#include "scene/light_list.h"

inline constexpr int kMaxRenderLights = 10;

struct RenderLight {
  float dir[3];  // view space, towards the light; for a point light its place in the model's space
  uint8_t colour[3];
  bool point = false;
};

// The picture's form: its format, standard output, and a mask beside it.
struct OutputArgs {
  bool haveFormat = false;
  PictureFormat format = PictureFormat::png;  // --format, else from the name
  int quality = 90;                           // -q: JPEG quality, 1 to 100
  const char* maskName = nullptr;             // --mask: the coverage as a grey PNG
  const char* depthName = nullptr;            // --depth: eye depth per pixel, 16-bit PNG or PFM
  bool haveDepthRange = false;  // --depth-range: the 16-bit scaling's planes instead of the view's
  float depthNear = 0, depthFar = 0;
};

// The eye on a sphere about the target: degrees round the up axis from the
// front (azimuth, towards the right), above the horizon (elevation), and
// the distance (unset: fitted to the model, with the margin, over the zoom).
struct OrbitArgs {
  bool haveAzimuth = false, haveElevation = false, haveDistance = false;
  float azimuth = 0, elevation = 0, distance = 0;
  bool haveMargin = false;
  float margin = 0.05f;  // space left about the model's bounding sphere, as a share of its size
  float zoom = 1;
  const char* preset = nullptr;  // --view front, back, left, right (side), top, bottom, iso
  bool any() const { return haveAzimuth || haveElevation || haveDistance || preset != nullptr; }
};

// Many models in one run, their pictures into a directory.
struct BatchArgs {
  std::vector<const char*> models;  // file names after the first, and the list's
  const char* listName = nullptr;   // --model-list: a file of model names, one a line
  const char* outDir = nullptr;     // -o
  int thumbnail = 0;                // --thumbnail N: N x N pictures, the model framed to fill them
};

// Shadows of the first light, and a ground to receive them.
struct LookArgs {
  bool shadows = false;
  GroundSpec ground;
};

// What the command line asks for.
struct RenderArgs {
  const char* modelName = nullptr;
  const char* outName = nullptr;
  CameraSpec camera;        // size, eye, target, up, field of view
  bool haveUp = false, haveFov = false;
  bool autoCamera = false;   // ignore a camera stored in the model
  bool modelCamera = false;  // use a stored camera even when it does not show the model
  int16_t filterType = 7;  // BOX4F
  std::vector<RenderLight> lights;
  bool modelLights = false;
  float ambient = -1;  // the shaders' ambient share, 0 to 1; negative: their own
  bool haveBackground = false;
  uint8_t background[4] = {0, 0, 0, 0};  // straight colour
  LoadOptions load;
  bool twoSided = false;
  bool oneSided = false;  // never two-sided on its own accord
  bool flat = false;
  bool opaque = false;
  bool noTextures = false;  // the materials' colours without their textures
  int threads = 0;  // 0: every core
  int frames = 0;  // 0: one picture; N: a turntable of N numbered pictures
  int firstFrame = 0, lastFrame = -1;  // --frame-range: these frames only (-1: to the end)
  int band = 0, bands = 0;  // --band I N: only the rows of band I of N (0: the whole picture)
  bool haveBand = false;
  bool progress = true;
  OutputArgs output;
  OrbitArgs orbit;
  BatchArgs batch;
  LookArgs look;
  LightingArgs lighting;  // --ao, --sky, --tone-map
  bool listFiles = false;  // --list-files: name the files the model reads instead of rendering
  // The options that shape the pixels, as given (not --band, --frame-range,
  // --threads, --no-progress), each followed by a NUL: with the model's
  // files they make the render's identity.
  std::string optionText;
  bool showHelp = false, showVersion = false;
};

// 0, or 1 after a message naming the bad argument.
int parseRenderArgs(int argc, char** argv, RenderArgs* args);
void printRenderHelp();
