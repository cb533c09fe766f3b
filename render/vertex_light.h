#pragma once
// Light baked per vertex on top of the pre-shader's: ambient occlusion, a
// sky (hemisphere) light and a tone map. The pre-shader computes each
// vertex's light terms for the smooth (gouraud) shader; a hook then
// rescales them, so that the renderer draws them as it draws every other
// picture and textures, flat shading and shadows work as before.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "importer/camera.h"
#include "importer/model_load.h"
#include "importer/scene_build.h"
#include "importer/scene_write.h"
#include "litbake/vertex_hook.h"
#include "render/environment_light.h"

struct LightingArgs {
  bool ao = false;
  int aoRays = 32;       // per corner
  float aoStrength = 1;  // 0: no darkening, 1: a wholly hidden corner loses all its ambient light
  bool sky = false;
  uint8_t skyColour[3] = {205, 220, 255};
  uint8_t groundColour[3] = {110, 100, 90};
  bool toneMap = false;
  const char* skyImage = nullptr;                       // --sky-image: an equirectangular image lights the model
  float skyExposure = 0;                                // its values times 2^this
  std::shared_ptr<const EnvironmentLight> environment;  // read by loadSkyImage
  // Occlusion and the sky move the ambient light into the vertex terms.
  bool ambientPerVertex() const { return ao || sky || skyImage != nullptr; }
  bool any() const { return ao || sky || skyImage != nullptr || toneMap; }
};

// One of the lighting options at argv[*i]: 1 taken (*i on its last value),
// 0 after a message, -1 not one of them.
int takeLightingOption(int argc, char** argv, int* i, LightingArgs* a);
// With --sky-image, once per run after the options: reads and prefilters
// the image. 0, kBadUsageExit (with --sky) or kBadSkyImageExit after a
// message.
int loadSkyImage(const char* program, LightingArgs* a);
// Their lines of the help text.
extern const char kLightingHelp[];

// How far an occlusion ray looks: half the diagonal of the box.
float occlusionReach(Vec3 boxMin, Vec3 boxMax);

// With --ao, once per model (after its ground is laid): the corners'
// occlusion within reach. Triangles with vertex colours, which are drawn
// unlit, take it in their colours; the others carry it to the frames in
// their (otherwise unused) corner colours. bothSides: the frames may light
// faces from their back (inward normals), for which the occlusion on that
// side is found too. The last keepLast triangles (a ground) are left whole;
// the others' long edges are split first (splitLongEdges). 0, or 1 after a
// message.
int bakeOcclusion(const char* program, const LightingArgs& args, float reach, int threads, bool bothSides,
                  size_t keepLast, Model* model);

// Halves every edge of triangles [0, count) longer than longest, level by
// level (four at most) while the model holds at most `most` triangles: a
// triangle with one, two or three long edges becomes two, three or four.
// An edge is split or not by its length alone and at a middle that does not
// depend on its direction, so neighbours meet without cracks. The
// triangles after count stay last.
void splitLongEdges(Model* model, size_t count, float longest, size_t most);

// The mapping tone: values up to the knee stay, brighter ones approach 1
// smoothly (slope 1 at the knee), so that nothing reaches full strength.
float toneMapped(float y);

// One frame's lighting: set up before the scene's packets are written
// (the lights and ambient share it writes) and handed to the pre-shader as
// its vertex hook.
class FrameLighting {
 public:
  // ambient: the ambient share the options give (negative: the shaders'
  // own). view: the frame's camera. write: its lights as lightsFor gives
  // them, changed here. scene: the frame's projected model, twoSided
  // whether faces turned away were lit from their back.
  FrameLighting(const LightingArgs& args, float ambient, const View& view, const Scene& scene, bool twoSided,
                WriteOptions* write);
  const VertexHook* hook() const { return &hook_; }

  // The hook's work on one list (public for the hook's trampoline).
  void shade(const VertList* in, VertList* out, const uint8_t* vertShader, const AttrDesc* const* vertDesc) const;

 private:
  enum class Term : uint8_t { keep, skyUp, skyDown, imageA, imageB };
  struct Slot {
    Term term = Term::keep;
    float scale = 1;                // of the pre-shader's term
    float ambient = 0;              // ambient light added, in the light's colour units
    bool occluded = false;          // the occlusion attenuates this slot
    float fraction[3] = {1, 1, 1};  // how much of each channel the light gives per unit term
  };
  struct Key {
    float v[6];
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  LightingArgs args_;
  Slot slots_[3];
  int numSlots_ = 0;
  float envStrength_ = 0;
  Vec3 up_;                                            // the world's up in eye space
  Vec3 toWorld_[3];                                    // the eye's axes in the world
  std::unordered_map<Key, float, KeyHash> occlusion_;  // a vertex's values 0..5 -> its occlusion
  VertexHook hook_;
};
