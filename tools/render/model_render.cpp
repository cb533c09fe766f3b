/*
 * Takes a model from render settings to baked packets in memory. firstCamera settles the view of
 * the first frame, and makeTableDir and makeTextureTables put the textures into table files on
 * disk. bakeFrame then projects the triangles into a scene, writes it with its lights and optional
 * shadow volumes as packets, and bakes those. anythingDrawn and nothingDrawn judge the finished
 * picture. The int results are 0 for success, otherwise 1 or one of the kRender codes.
 */
#include "tools/render/model_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "runtime/error.h"
#include "tools/modelimport/import_checks.h"
#include "tools/modelimport/project.h"
#include "tools/modelimport/scene_write.h"
#include "tools/render/orbit.h"
#include "tools/render/shadow_scene.h"

// Orbit settings outrank everything else and yield the orbit's frame 0. Without them, a successful
// call leaves both eye and target set in spec, whatever the caller had given. A non-zero result
// means setupView refused the camera.
int firstCamera(const RenderArgs& args, const Model& model, CameraSpec* spec) {
  *spec = args.camera;
  if (args.orbit.any()) {
    const Vec3 target = spec->haveTarget ? spec->target : (model.boxMin + model.boxMax) * 0.5f;
    *spec = orbitCamera(args.camera, args.orbit, target, model.boxMin, model.boxMax, 0);
    View view;
    return setupView(*spec, model.boxMin, model.boxMax, &view);
  }
  // Either point given by the caller keeps the model's own camera out, so an eye from one source
  // is not paired with a target from another.
  const bool placed = spec->haveEye || spec->haveTarget;
  if (!args.autoCamera && !placed && !model.cameras.empty()) {
    const ModelCamera& c = model.cameras.front();
    spec->haveEye = spec->haveTarget = true;
    spec->eye = c.eye;
    spec->target = c.target;
    // An up vector or field of view the caller gave wins over the model camera's. A fovY of zero
    // or less counts as not given.
    if (!args.haveUp) spec->up = c.up;
    if (!args.haveFov && c.fovY > 0) spec->fovY = c.fovY;
  }
  View view;
  // This has to be noted now, because haveEye is set to true below for fitted and given eyes
  // alike.
  const bool fitted = !spec->haveEye;
  if (setupView(*spec, model.boxMin, model.boxMax, &view) != 0) return 1;
  // Later frames keep this eye distance and turn about the target.
  spec->haveEye = true;
  spec->eye = view.eye;
  if (!spec->haveTarget) {
    spec->haveTarget = true;
    spec->target = (model.boxMin + model.boxMax) * 0.5f;
  }
  // A margin or zoom moves a fitted eye along its line to the target.
  if (fitted && (args.orbit.haveMargin || args.orbit.zoom != 1)) {
    // The divisor is the distance for the default margin and zoom 1, so scale is the wanted
    // distance relative to that one. With distances 15 and 10, scale is 1.5, and an eye 10 units
    // from the target moves to 15 units along the same line. setupView then checks the moved eye.
    const float scale = fittedDistance(*spec, model.boxMin, model.boxMax, args.orbit.margin, args.orbit.zoom) /
                        fittedDistance(*spec, model.boxMin, model.boxMax, OrbitArgs{}.margin, 1);
    spec->eye = spec->target + (spec->eye - spec->target) * scale;
    return setupView(*spec, model.boxMin, model.boxMax, &view);
  }
  return 0;
}

namespace {
// The shadow volumes of the first light, from the model's own triangles
// (the ground's come last), reaching past everything the box holds.
int writeShadows(Stream* out, const RenderArgs& args, const Model& model, const View& view, const Projection& proj,
                 const WriteOptions& write) {
  static const uint8_t kNoLight[4] = {0, 0, 0, 255};
  Vec3 dir{1, 1, -1};  // the default light's
  if (!write.lights.empty()) dir = {write.lights[0].dir[0], write.lights[0].dir[1], write.lights[0].dir[2]};
  // Light directions are in eye space and point towards the light, so the view's axes turn them
  // into world space. The default {1, 1, -1} becomes right + up - forward: above, to the right and
  // behind the viewer.
  const Vec3 world = view.right * dir.x + view.up * dir.y + view.forward * dir.z;
  // A tenth of the box's diagonal, so a diagonal of 20 gives 2. The lower bound keeps the margin
  // above zero for a box shrunk to one point.
  const float margin = 0.1f * std::max(length(model.boxMax - model.boxMin), 1e-6f);
  const size_t ground = args.look.ground.on ? groundTriangles(args.look.ground) : 0;
  // The sizes are unsigned: 5 triangles less 12 for the ground would wrap to a huge count, so that
  // case gives no casters.
  const size_t casters = model.tris.size() > ground ? model.tris.size() - ground : 0;
  return writeShadowVolumes(out, model, casters, view, proj, world, margin, kNoLight) < 0 ? 1 : 0;
}
}  // namespace

// Lights from the arguments come first and go in unchanged, already in eye space. The model's own
// follow if asked for, turned into eye space. The order matters, since writeShadows uses entry 0.
// An empty result is allowed.
std::vector<LightSpec> lightsFor(const char* program, const RenderArgs& args, const Model& model, const View& view) {
  std::vector<LightSpec> out;
  auto add = [&](Vec3 dir, const float colour[3]) {
    LightSpec l{};
    l.index = static_cast<int16_t>(out.size());
    l.lightKind = 0;
    l.dir[0] = dir.x, l.dir[1] = dir.y, l.dir[2] = dir.z;
    // Clamping comes before the conversion to a byte: 1.7 gives 255, -0.2 gives 0, and 0.5 gives
    // 127.5, which rounds to 128.
    for (int c = 0; c < 3; ++c) l.colour[c] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour[c], 0.0f), 1.0f) * 255));
    out.push_back(l);
  };
  for (const RenderLight& l : args.lights) {
    const float colour[3] = {l.colour[0] / 255.0f, l.colour[1] / 255.0f, l.colour[2] / 255.0f};
    add({l.dir[0], l.dir[1], l.dir[2]}, colour);
  }
  if (args.modelLights) {
    // The renderer's lights are parallel: a point light shines from where it
    // stands as seen from the model's centre.
    const Vec3 centre = (model.boxMin + model.boxMax) * 0.5f;
    for (const ModelLight& l : model.lights) {
      if (out.size() >= kMaxRenderLights) break;
      const Vec3 dir = l.point ? normalise(l.pos - centre) : l.dir;
      // A direction of length zero cannot light anything, so the light is left out and uses up no
      // index.
      if (length(dir) <= 0) continue;
      add(normalToEye(view, dir), l.colour);
    }
    if (model.lights.empty()) Error("%s: WARNING '%s' holds no lights; the default light is used\n", program, args.modelName);
  }
  return out;
}

RenderOptions renderOptionsFor(const RenderArgs& args) {
  RenderOptions spec;
  spec.width = args.camera.width;
  spec.height = args.camera.height;
  spec.filterType = args.filterType;
  // A thread count of zero or less asks for as many threads as the hardware reports.
  spec.threads = args.threads > 0 ? args.threads : static_cast<int32_t>(std::thread::hardware_concurrency());
  return spec;
}

// Clearing warn silences only the scene warnings; errors are still printed. The scene stays filled
// afterwards, so the caller can pass it to nothingDrawn.
int bakeFrame(const char* program, const RenderArgs& args, const Model& model, const std::vector<std::string>& tables,
              const CameraSpec& camera, bool warn, Scene* scene, MemoryPackets* imported, MemoryPackets* baked) {
  View view;
  if (setupView(camera, model.boxMin, model.boxMax, &view) != 0) return kRenderBadCamera;
  const Projection proj = projectionOf(view, maxTexCoord(model));
  buildScene(model, view, proj, scene, args.twoSided ? Facing::twoSided : Facing::keep);
  if (scene->polys.empty()) {
    Error("%s: none of the %d triangles of '%s' is in view\n", program, static_cast<int>(model.tris.size()),
          args.modelName);
    return kRenderNothingInView;
  }
  if (warn) warnAboutScene(program, args.modelName, model, *scene, args.twoSided);
  WriteOptions write;
  write.shaderID = args.flat ? 1 : 2;
  write.lights = lightsFor(program, args, model, view);
  write.tableNames = tables;

  Stream* out = imported->openWrite();
  // The order is that of the packets: the scene first, then the shadow volumes in the same stream.
  // The flush belongs to the test because a buffered write may fail only there.
  if (out == nullptr || writeSceneTo(out, *scene, model.materials, proj, write) != 0 ||
      (args.look.shadows && writeShadows(out, args, model, view, proj, write) != 0) || flushStream(out) != 0) {
    if (out != nullptr) closeStream(out);
    Error("%s: cannot hold the scene's packets in memory\n", program);
    return 1;
  }
  closeStream(out);
  bakePackets(imported, baked);
  return 0;
}

// Clearing names first means a repeated call leaves no entries of an earlier one.
int makeTextureTables(const char* program, Model* model, const std::string& modelDir, const std::string& dir,
                      std::vector<std::string>* names) {
  names->clear();
  std::vector<TextureImage> images;
  loadTextureImages(program, model, modelDir, &images);
  return writeTextureTables(*model, images, dir, "tex", true, names) != 0 ? kRenderWriteFailed : 0;
}

// mkdtemp replaces the X's in place, so dir ends up holding the real path. An empty TMPDIR counts
// as unset. On failure dir is empty. Removing the directory is left to the caller.
bool makeTableDir(const char* program, std::string* dir) {
  const char* tmp = std::getenv("TMPDIR");
  *dir = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavelle-render-XXXXXX";
  if (mkdtemp(dir->data()) != nullptr) return true;
  dir->clear();
  Error("%s: WARNING cannot make a directory for the texture tables; textures left out\n", program);
  return false;
}

bool anythingDrawn(const RenderArgs& args, const std::vector<uint8_t>& rgba) {
  // With bands or a negative filterType the pixels are not examined and the answer is true.
  // Otherwise one non-zero alpha byte, the fourth of a pixel, is enough.
  bool drawn = args.bands > 0 || args.filterType < 0;
  for (size_t i = 3; i < rgba.size() && !drawn; i += 4) drawn = rgba[i] != 0;
  return drawn;
}

int nothingDrawn(const char* program, const RenderArgs& args, const Model& model, const Scene& scene) {
  // Transparency has been warned about; otherwise nothing of the model
  // reached a pixel.
  if (!anythingOpaque(model)) return 0;
  Error("%s: WARNING nothing was drawn of '%s': its %d polygons in view %s\n", program, args.modelName,
        static_cast<int>(scene.polys.size()),
        scene.area > 0 ? "cover too little of any pixel to show" : "are all seen edge-on");
  return kRenderNothingInView;
}
