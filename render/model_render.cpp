/*
 * Takes a loaded model to the baked packets of a view and judges the picture afterwards.
 * prepareModel and makeTextureTables change the model, so they come before the views; firstCamera
 * then settles the camera that bakeView uses. bakeView clips and lights the scene, writes it to
 * one memory file and bakes it into another. A ViewChoice shared between calls carries the
 * decision on two-sided lighting from the first view to the later ones. anythingDrawn and
 * nothingDrawn look at the finished pixels and explain an empty picture.
 */
#include "render/model_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "importer/import_checks.h"
#include "importer/project.h"
#include "importer/scene_write.h"
#include "render/orbit.h"
#include "render/shadow_scene.h"
#include "render/vertex_light.h"
#include "runtime/error.h"

namespace {
// Whether a camera shows the model: its eye outside the model's box and
// most of the model's corners (about 4096 of them, evenly taken) in its
// view. Null, or why not.
const char* whyNotShown(const View& view, const Model& model) {
  // The bounds are inclusive, so an eye on a face of the box counts as inside.
  const Vec3 e = view.eye, lo = model.boxMin, hi = model.boxMax;
  if (e.x >= lo.x && e.x <= hi.x && e.y >= lo.y && e.y <= hi.y && e.z >= lo.z && e.z <= hi.z)
    return "has its eye inside the model";
  // 1366 triangles have 4098 corners. A model of 100000 triangles gets a step of 73, which samples
  // 1370 triangles; below 2732 triangles the step is 1 and each corner is tested.
  const size_t step = std::max<size_t>(1, model.tris.size() / 1366);
  size_t seen = 0, inside = 0;
  for (size_t t = 0; t < model.tris.size(); t += step)
    for (const Vec3& p : model.tris[t].p) {
      const Vec3 v = toEye(view, p);
      ++seen;
      const float w = deviceDivisor(view, v.z);
      // Comparing with w avoids a division; the test on v.z keeps out points behind the eye.
      inside += v.z > 0 && std::fabs(v.x * view.xScale) <= w && std::fabs(v.y * view.yScale) <= w;
    }
  // Exactly half in view is not enough, and a model without triangles counts as not shown.
  return 2 * inside > seen ? nullptr : "leaves most of the model out of view";
}

// Without lights from the command line or the model: a key light from
// above right of the eye, a softer fill from the left and a light from
// above, so that a white surface facing the eye comes out near white and
// the sides stay apart.
const RenderLight kDefaultRig[] = {
    {{1, 1, -2.5f}, {255, 255, 255}},
    {{-1, 0.2f, -0.6f}, {160, 160, 160}},
    {{0.1f, 1, 0.3f}, {96, 96, 96}},
};
}  // namespace

// Tries an orbit first, then the model's own camera, then a fitted one. On success spec holds an
// explicit eye and target in the last two cases, so that later frames can build on it.
int firstCamera(const RenderArgs& args, const Model& model, CameraSpec* spec, bool* stored, const char* program) {
  *spec = args.camera;
  if (stored != nullptr) *stored = false;
  // An orbit returns early: the model's camera is not considered and *stored stays false.
  if (args.orbit.any()) {
    const Vec3 target = spec->haveTarget ? spec->target : (model.boxMin + model.boxMax) * 0.5f;
    *spec = orbitCamera(args.camera, args.orbit, target, model.boxMin, model.boxMax, 0);
    View view;
    return setupView(*spec, model.boxMin, model.boxMax, &view);
  }
  const bool placed = spec->haveEye || spec->haveTarget;
  if (args.modelCamera && !placed && model.cameras.empty())
    Error("%s: WARNING '%s' holds no camera: one is placed to fit the model\n", program, args.modelName);
  if (!args.autoCamera && !placed && !model.cameras.empty()) {
    const ModelCamera& c = model.cameras.front();
    CameraSpec own = *spec;
    own.haveEye = own.haveTarget = true;
    own.eye = c.eye;
    own.target = c.target;
    // An up vector or field of view from the command line wins over the stored one, and a stored
    // field of view of 0 or less leaves the default in place.
    if (!args.haveUp) own.up = c.up;
    if (!args.haveFov && c.fovY > 0) own.fovY = c.fovY;
    View view;
    const char* why = nullptr;
    // With --camera model the visibility test is skipped, so the stored camera is taken even if it
    // shows little of the model.
    if (!args.modelCamera && setupView(own, model.boxMin, model.boxMax, &view) == 0) why = whyNotShown(view, model);
    if (why == nullptr) {
      *spec = own;
      if (stored != nullptr) *stored = true;
    } else {
      Error("%s: the camera stored in '%s' %s: the model is framed automatically (--camera model uses the "
            "stored one)\n",
            program, args.modelName, why);
    }
  }
  View view;
  // Read before haveEye is set below, after which a fitted eye could not be told from a given one.
  // A stored camera has set haveEye already, so margin and zoom leave it alone.
  const bool fitted = !spec->haveEye;
  if (setupView(*spec, model.boxMin, model.boxMax, &view) != 0) return 1;
  // Later frames keep this eye distance (and the orthographic view's size)
  // and turn about the target.
  spec->haveEye = true;
  spec->eye = view.eye;
  if (spec->ortho && spec->orthoHalf <= 0) spec->orthoHalf = view.orthoHalf;
  if (!spec->haveTarget) {
    spec->haveTarget = true;
    spec->target = (model.boxMin + model.boxMax) * 0.5f;
  }
  // Seen orthographically, a margin or zoom sizes the view of a fitted eye;
  // in perspective it moves the eye along its line to the target.
  if (fitted && spec->ortho) {
    // Replaces the size just copied from the view, which knew nothing of the margin and zoom.
    spec->orthoHalf = fittedHalf(model.boxMin, model.boxMax, args.orbit.margin, args.orbit.zoom);
    return setupView(*spec, model.boxMin, model.boxMax, &view);
  }
  if (fitted && (args.orbit.haveMargin || args.orbit.zoom != 1)) {
    // The eye's distance is scaled by the ratio of the asked to the default fit: if those are 6
    // and 4, the scale is 1.5 and the eye moves to one and a half times its distance from the
    // target, in the same direction.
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
  // Light directions are in eye space, where negative z points back towards the eye; the view's
  // axes turn them into the world space of the model's triangles.
  const Vec3 world = view.right * dir.x + view.up * dir.y + view.forward * dir.z;
  // A tenth of the box's diagonal; the lower bound keeps the margin above zero for a box without
  // extent.
  const float margin = 0.1f * std::max(length(model.boxMax - model.boxMin), 1e-6f);
  const size_t ground = args.look.ground.on ? groundTriangles(args.look.ground) : 0;
  // Only the leading triangles cast shadows, since the ground's are at the end. The comparison
  // keeps the unsigned subtraction from wrapping.
  const size_t casters = model.tris.size() > ground ? model.tris.size() - ground : 0;
  return writeShadowVolumes(out, model, casters, view, proj, world, margin, kNoLight) < 0 ? 1 : 0;
}
}  // namespace

std::vector<LightSpec> lightsFor(const char* program, const RenderArgs& args, const Model& model, const View& view) {
  std::vector<LightSpec> out;
  auto add = [&](Vec3 dir, const float colour[3]) {
    // Lights past the limit are dropped without a message. Those of the options are added first,
    // so the model's lights are the ones to lose their places.
    if (out.size() >= kMaxRenderLights) return;
    LightSpec l{};
    l.index = static_cast<int16_t>(out.size());
    l.lightKind = 0;
    l.dir[0] = dir.x, l.dir[1] = dir.y, l.dir[2] = dir.z;
    // Clamps before rounding: 1.2 gives 255, 0.5 gives 128, and a NaN gives 0 because fmax returns
    // its other argument.
    for (int c = 0; c < 3; ++c) l.colour[c] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour[c], 0.0f), 1.0f) * 255));
    out.push_back(l);
  };
  // The renderer's lights are parallel: a point light shines from where it
  // stands as seen from the model's centre.
  const Vec3 centre = (model.boxMin + model.boxMax) * 0.5f;
  auto addLight = [&](const RenderLight& l) {
    const float colour[3] = {l.colour[0] / 255.0f, l.colour[1] / 255.0f, l.colour[2] / 255.0f};
    const Vec3 v{l.dir[0], l.dir[1], l.dir[2]};
    // A parallel light from the options is already in eye space and goes in unturned; a point
    // light's direction is found in world space and has to be turned.
    if (!l.point) return add(v, colour);
    const Vec3 dir = normalise(v - centre);
    // A point light at the model's centre has no direction and is left out.
    if (length(dir) > 0) add(normalToEye(view, dir), colour);
  };
  for (const RenderLight& l : args.lights) addLight(l);
  if (args.modelLights) {
    for (const ModelLight& l : model.lights) {
      const Vec3 dir = l.point ? normalise(l.pos - centre) : l.dir;
      if (length(dir) <= 0) continue;
      add(normalToEye(view, dir), l.colour);
    }
    if (model.lights.empty())
      Error("%s: WARNING '%s' holds no lights; the default lights are used\n", program, args.modelName);
  }
  // Also reached when lights were given but none of them had a usable direction.
  if (out.empty())
    for (const RenderLight& l : kDefaultRig) addLight(l);
  return out;
}

// Builds a whole scene only to count its facing samples and then discards it. Facing::keep leaves
// the normals as given, as in bakeView's first build, so that both come to the same decision. A
// camera that cannot be set up gives false.
bool mayLightBacks(const RenderArgs& args, const Model& model, const CameraSpec& camera) {
  if (args.twoSided) return true;
  if (args.oneSided) return false;
  View view;
  if (setupView(camera, model.boxMin, model.boxMax, &view) != 0) return false;
  Scene scene;
  buildScene(model, view, projectionOf(view, maxTexCoord(model)), &scene, Facing::keep);
  return facesAway(scene);
}

// frontFacing serves as the total of the samples: with 100 of them, a backFacing of 51 gives true
// and 50 gives false. The first test rules out a scene without samples.
bool facesAway(const Scene& scene) { return scene.frontFacing > 0 && 2 * scene.backFacing > scene.frontFacing; }

// The text is appended straight to a message, hence the leading space.
const char* wayOut(const RenderArgs& args, const ViewChoice& choice) {
  if (choice.storedCamera) return " (the camera stored in the model; --camera auto frames the model)";
  const CameraSpec& c = args.camera;
  if (c.haveEye || c.haveTarget || args.haveFov) return " (leave out --eye, --target or --fov to frame the model)";
  return "";
}

void prepareModel(const RenderArgs& args, Model* model) {
  if (args.opaque)
    for (ModelMaterial& m : model->materials) m.colour[3] = 255;
  if (!args.flat) return;
  for (ModelTri& t : model->tris) {
    Vec3 n = normalise(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
    if (dot(n, n) == 0) continue;  // a sliver keeps what it has
    // The winding may run either way, so the corner normals choose the side: a face normal of (0,
    // 0, 1) with corner normals summing to (0, 0, -3) has a dot product of -3 and becomes (0, 0,
    // -1).
    if (dot(n, t.n[0] + t.n[1] + t.n[2]) < 0) n = n * -1.0f;
    t.n[0] = t.n[1] = t.n[2] = n;
  }
}

RenderOptions renderOptionsFor(const RenderArgs& args) {
  RenderOptions spec;
  spec.width = args.camera.width;
  spec.height = args.camera.height;
  spec.filterType = args.filterType;
  // hardware_concurrency may return 0 where the number of cores is unknown, and that value is
  // passed on.
  spec.threads = args.threads > 0 ? args.threads : static_cast<int32_t>(std::thread::hardware_concurrency());
  return spec;
}

int bakeView(const char* program, const RenderArgs& args, const Model& model, const std::vector<std::string>& tables,
             const CameraSpec& camera, bool warn, Scene* scene, MemoryPackets* imported, MemoryPackets* baked,
             ViewChoice* choice) {
  View view;
  if (setupView(camera, model.boxMin, model.boxMax, &view) != 0) return kBadCameraExit;
  const Projection proj = projectionOf(view, maxTexCoord(model));
  ViewChoice own;
  // Without a caller's choice a local one is used, so such a call decides the lighting for itself
  // alone.
  if (choice == nullptr) choice = &own;
  const bool twoSided = args.twoSided || choice->twoSided;
  *scene = Scene();
  const int threads = renderOptionsFor(args).threads;
  buildScene(model, view, proj, scene, twoSided ? Facing::twoSided : Facing::keep, threads);
  // Once decided, later views skip this test, so the lighting does not switch from one frame to
  // the next.
  if (!choice->decided && !twoSided && facesAway(*scene)) {
    // Lit from both sides unless asked otherwise.
    if (args.oneSided) {
      Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
            "(inward normals?): --two-sided lights them from the other side\n",
            program, scene->backFacing, scene->frontFacing);
    } else {
      Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
            "(inward normals?): lit from both sides (--one-sided turns this off)\n",
            program, scene->backFacing, scene->frontFacing);
      choice->twoSided = true;
      *scene = Scene();
      // The first build kept the normals as given, so the scene is emptied and built again with
      // both sides lit.
      buildScene(model, view, proj, scene, Facing::twoSided, threads);
    }
  }
  // Set before the check for an empty scene, so a first view that shows nothing settles the choice
  // too.
  choice->decided = true;
  if (scene->polys.empty()) {
    Error("%s: none of the %d triangles of '%s' is in view%s\n", program, static_cast<int>(model.tris.size()),
          args.modelName, wayOut(args, *choice));
    return kNothingInViewExit;
  }
  if (warn) warnAboutScene(program, args.modelName, model, *scene, true);
  WriteOptions write;
  write.shaderID = args.flat ? 1 : 2;
  write.lights = lightsFor(program, args, model, view);
  write.ambient = args.ambient;
  write.tableNames = tables;
  // Occlusion, a sky and the tone map finish the smooth shader's vertex
  // light; under the first two the light is all in the vertices, so that
  // highlights, which the renderer lights per pixel, are left out.
  std::unique_ptr<FrameLighting> lighting;
  std::vector<ModelMaterial> unlit;
  // Constructed once the lights, ambient and tables are in write, which it gets a pointer to, and
  // before writeSceneTo reads write. The local twoSided dates from before the decision above, so
  // choice is asked again.
  if (args.lighting.any()) lighting = std::make_unique<FrameLighting>(args.lighting, args.ambient, view, *scene, twoSided || choice->twoSided, &write);
  if (args.lighting.ambientPerVertex()) {
    // The model is const and shared between views, so the highlights are removed in a copy.
    unlit = model.materials;
    for (ModelMaterial& m : unlit) m.specular = 0;
  }
  const std::vector<ModelMaterial>& materials = unlit.empty() ? model.materials : unlit;

  // The shadow volumes follow the scene in the same stream, and the flush is part of the condition
  // so that a failed write is noticed before the stream is closed.
  Stream* out = imported->openWrite();
  if (out == nullptr || writeSceneTo(out, *scene, materials, proj, write) != 0 ||
      (args.look.shadows && writeShadows(out, args, model, view, proj, write) != 0) || flushStream(out) != 0) {
    if (out != nullptr) closeStream(out);
    Error("%s: cannot hold the scene's packets in memory\n", program);
    return kOutOfMemoryExit;
  }
  closeStream(out);
  // The hook comes from lighting, which lives until this function returns and so outlasts the
  // bake.
  bakePackets(imported, baked, lighting ? lighting->hook() : nullptr);
  return 0;
}

int makeTextureTables(const char* program, Model* model, const std::string& modelDir, const std::string& dir,
                      std::vector<std::string>* names) {
  // Cleared so that a repeated call does not add to the names of an earlier one.
  names->clear();
  std::vector<TextureImage> images;
  loadTextureImages(program, model, modelDir, &images);
  return writeTextureTables(*model, images, dir, "tex", true, names) != 0 ? kWriteFailedExit : 0;
}

bool makeTableDir(const char* program, std::string* dir) {
  const char* tmp = std::getenv("TMPDIR");
  *dir = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavelle-render-XXXXXX";
  // mkdtemp replaces the X characters in place, so dir then holds the real name. On failure it is
  // emptied, which leaves the caller no path to use or remove.
  if (mkdtemp(dir->data()) != nullptr) return true;
  dir->clear();
  Error("%s: WARNING cannot make a directory for the texture tables; textures left out\n", program);
  return false;
}

bool anythingDrawn(const RenderArgs& args, const std::vector<uint8_t>& rgba) {
  bool drawn = args.bands > 0 || args.filterType < 0;
  // Looks at the alpha bytes only, at 3, 7, 11 and so on, and stops at the first that is not 0.
  // With bands or a negative filter type drawn is already true and the scan is skipped.
  for (size_t i = 3; i < rgba.size() && !drawn; i += 4) drawn = rgba[i] != 0;
  return drawn;
}

int nothingDrawn(const char* program, const RenderArgs& args, const Model& model, const Scene& scene) {
  // Transparency has been warned about; otherwise nothing of the model
  // reached a pixel.
  if (!anythingOpaque(model)) return 0;
  // The area tells two causes apart: polygons with some area were too small to reach a pixel,
  // while a total of zero means they are seen edge-on.
  Error("%s: WARNING nothing was drawn of '%s': its %d polygons in view %s\n", program, args.modelName,
        static_cast<int>(scene.polys.size()),
        scene.area > 0 ? "cover too little of any pixel to show" : "are all seen edge-on");
  return kNothingInViewExit;
}
