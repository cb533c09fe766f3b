#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "polyscan/render_api.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/stream.h"
#include "tools/modelimport/camera.h"
#include "tools/modelimport/import_checks.h"
#include "tools/modelimport/model_load.h"
#include "tools/modelimport/project.h"
#include "tools/modelimport/scene_build.h"
#include "tools/modelimport/scene_write.h"
#include "tools/render/band_render.h"
#include "tools/render/memory_packets.h"
#include "tools/render/model_files.h"
#include "tools/render/picture_write.h"
#include "tools/render/progress_bar.h"
#include "tools/render/render_args.h"
#include "tools/stitch/atomic_file.h"

namespace {

constexpr const char* kProgram = "tavelle-render";
constexpr const char* kVersion = "3.27";
constexpr float kPi = 3.14159265358979f;

// The program's state that its exit routine cleans up: the temporary
// directory of texture tables, the picture being written and the progress
// line.
struct RenderState {
  std::string tableDir;
  std::string tempPicture;
  ProgressBar bar;
};
RenderState gState;

void renderExit(int code) {
  freeProgressBar(&gState.bar);
  if (!gState.tempPicture.empty()) std::remove(gState.tempPicture.c_str());
  if (!gState.tableDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(gState.tableDir, ignored);
    gState.tableDir.clear();
  }
  std::fflush(stdout);
  std::exit(code);
}

void renderUsage() {
  Error("usage: tavelle-render [options] model out.png (see --help)\n");
  ourExit(kRenderUsage);
}

bool endsWith(const char* name, const char* ext) {
  const size_t n = std::strlen(name), m = std::strlen(ext);
  return n >= m && strcasecmp(name + n - m, ext) == 0;
}

enum class Picture { png, native };

// Frame k of a turntable: out_0007.png beside out.png.
std::string frameName(const char* outName, int frames, int k) {
  if (frames == 0) return outName;
  std::string name = outName;
  const size_t dot = name.find_last_of('.');
  char number[16];
  std::snprintf(number, sizeof number, "_%04d", k);
  return name.substr(0, dot) + number + name.substr(dot);
}

// The eye turned about the axis through target along up.
Vec3 turnAbout(Vec3 eye, Vec3 target, Vec3 up, float angle) {
  const Vec3 k = normalise(up), v = eye - target;
  const float c = std::cos(angle), s = std::sin(angle);
  return target + v * c + cross(k, v) * s + k * (dot(k, v) * (1 - c));
}

// The camera of the first frame: the options, the model's own camera for
// what they leave open, else one placed to fit the model.
int firstCamera(const RenderArgs& args, const Model& model, CameraSpec* spec) {
  *spec = args.camera;
  const bool placed = spec->haveEye || spec->haveTarget;
  if (!args.autoCamera && !placed && !model.cameras.empty()) {
    const ModelCamera& c = model.cameras.front();
    spec->haveEye = spec->haveTarget = true;
    spec->eye = c.eye;
    spec->target = c.target;
    if (!args.haveUp) spec->up = c.up;
    if (!args.haveFov && c.fovY > 0) spec->fovY = c.fovY;
  }
  View view;
  if (setupView(*spec, model.boxMin, model.boxMax, &view) != 0) return 1;
  // Later frames keep this eye distance and turn about the target.
  spec->haveEye = true;
  spec->eye = view.eye;
  if (!spec->haveTarget) {
    spec->haveTarget = true;
    spec->target = (model.boxMin + model.boxMax) * 0.5f;
  }
  return 0;
}

std::vector<LightSpec> lightsFor(const RenderArgs& args, const Model& model, const View& view) {
  std::vector<LightSpec> out;
  auto add = [&](Vec3 dir, const float colour[3]) {
    LightSpec l{};
    l.index = static_cast<int16_t>(out.size());
    l.lightKind = 0;
    l.dir[0] = dir.x, l.dir[1] = dir.y, l.dir[2] = dir.z;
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
      if (length(dir) <= 0) continue;
      add(normalToEye(view, dir), l.colour);
    }
    if (model.lights.empty()) Error("%s: WARNING '%s' holds no lights; the default light is used\n", kProgram, args.modelName);
  }
  return out;
}

struct FrameJob {
  const RenderArgs* args;
  const Model* model;
  std::vector<std::string> tableNames;
  Picture picture;
  uint64_t identity;
};

void onRow(int32_t done, int32_t total, void* arg) {
  drawProgressBar(&gState.bar, *static_cast<int*>(arg), done, total);
}

// The picture is written under a temporary name and renamed when complete.
// identity: the render's, which a band carries.
void renderPackets(Stream* packets, const RenderArgs& args, Picture picture, const std::string& outName, int frame,
                   uint64_t identity) {
  if (probeWritable(kProgram, outName) != 0) ourExit(kRenderWriteFailed);
  const std::string temp = tempNameFor(outName);
  gState.tempPicture = temp;
  RenderOptions spec;
  spec.width = args.camera.width;
  spec.height = args.camera.height;
  spec.filterType = args.filterType;
  spec.diskName = picture == Picture::native && args.bands == 0 ? temp.c_str() : nullptr;
  spec.onRow = onRow;
  spec.arg = &frame;
  spec.threads = args.threads > 0 ? args.threads : static_cast<int32_t>(std::thread::hardware_concurrency());
  SceneInput scene;
  scene.stream = packets;
  std::vector<uint8_t> rgba;
  int32_t rows = spec.height;
  if (args.bands > 0) {
    const BandRows band = bandRows(args.band, args.bands, spec.height);
    renderBandRows(packets, spec, band, &rgba);
    rows = band.y1 - band.y0;
    if (picture == Picture::native &&
        writeNativeBand(temp, args.band, args.bands, spec.width, spec.height, identity, rgba) != 0)
      ourExit(kRenderWriteFailed);
  } else {
    renderToRows(scene, spec, &rgba);
  }
  if (picture == Picture::png) {
    if (args.haveBackground) compositeOver(&rgba, args.background);
    if (writeRenderPng(temp.c_str(), spec.width, rows, std::move(rgba)) != 0) ourExit(kRenderWriteFailed);
  }
  if (commitFile(kProgram, temp, outName) != 0) ourExit(kRenderWriteFailed);
  gState.tempPicture.clear();
}

void renderFrame(const FrameJob& job, const CameraSpec& camera, int frame) {
  const RenderArgs& args = *job.args;
  const Model& model = *job.model;
  View view;
  if (setupView(camera, model.boxMin, model.boxMax, &view) != 0) ourExit(kRenderBadCamera);
  const Projection proj = projectionOf(view, maxTexCoord(model));
  Scene scene;
  buildScene(model, view, proj, &scene, args.twoSided ? Facing::twoSided : Facing::keep);
  if (scene.polys.empty()) {
    Error("%s: none of the %d triangles of '%s' is in view\n", kProgram, static_cast<int>(model.tris.size()),
          args.modelName);
    ourExit(kRenderNothingInView);
  }
  if (frame == args.firstFrame) warnAboutScene(kProgram, args.modelName, model, scene, args.twoSided);
  WriteOptions write;
  write.shaderID = args.flat ? 1 : 2;
  write.lights = lightsFor(args, model, view);
  write.tableNames = job.tableNames;

  MemoryPackets imported, baked;
  Stream* out = imported.openWrite();
  if (out == nullptr || writeSceneTo(out, scene, model.materials, proj, write) != 0 || flushStream(out) != 0) {
    Error("%s: cannot hold the scene's packets in memory\n", kProgram);
    ourExit(1);
  }
  closeStream(out);
  bakePackets(&imported, &baked);
  Stream* packets = baked.openRead();
  if (packets == nullptr) ourExit(1);
  renderPackets(packets, args, job.picture, frameName(args.outName, args.frames, frame), frame, job.identity);
}

// Texture tables live in a directory of their own for the run; the
// descriptors name them by full path.
std::vector<std::string> makeTables(const RenderArgs& args, const Model& model) {
  std::vector<std::string> names;
  if (model.textures.empty()) return names;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavelle-render-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    Error("%s: WARNING cannot make a directory for the texture tables; textures left out\n", kProgram);
    return names;
  }
  gState.tableDir = dir;
  if (writeTextureTables(kProgram, model, dirOf(args.modelName), dir, "tex", true, &names) != 0)
    ourExit(kRenderWriteFailed);
  return names;
}

// --list-files: each name followed by a NUL, so that any name passes.
void listFiles(const std::vector<std::string>& files) {
  for (const std::string& f : files) std::fwrite(f.c_str(), 1, f.size() + 1, stdout);
  ourExit(std::fflush(stdout) == 0 ? kRenderDone : kRenderWriteFailed);
}

// A band carries the identity of its render; other pictures need none.
uint64_t identityFor(const RenderArgs& args, const std::vector<std::string>& files) {
  uint64_t identity = 0;
  if (args.haveBand && renderIdentity(kProgram, files, args.optionText, &identity) != 0) ourExit(kRenderBadModel);
  return identity;
}

}  // namespace

int main(int argc, char** argv) {
  setExitRoutine(renderExit);
  setUsageRoutine(renderUsage);
  // Texture tables are written as well as read: the full image library.
  useImageLibrary(ImageLibrary::full);
  RenderArgs args;
  if (parseRenderArgs(argc, argv, &args) != 0) usage();
  if (args.showHelp) {
    printRenderHelp();
    ourExit(0);
  }
  if (args.showVersion) {
    std::printf("tavelle-render %s\n", kVersion);
    ourExit(0);
  }
  Picture picture;
  if (endsWith(args.outName, ".png")) {
    picture = Picture::png;
  } else if (endsWith(args.outName, ".6tv")) {
    picture = Picture::native;
    if (args.haveBackground) {
      Error("%s: --background applies to PNG pictures; a native image keeps the renderer's alpha\n", kProgram);
      usage();
    }
  } else {
    Error("%s: '%s': name the picture .png (PNG) or .6tv (native image)\n", kProgram, args.outName);
    usage();
  }
  initProgressBar(&gState.bar, args.progress && !args.listFiles, args.frames);

  if (endsWith(args.modelName, ".pac")) {
    // A packet file is rendered as it stands, as polyscan renders it.
    const CameraSpec& c = args.camera;
    if (c.haveEye || c.haveTarget || args.haveUp || args.haveFov || args.autoCamera || !args.lights.empty() ||
        args.modelLights || args.twoSided || args.flat || args.opaque || args.frames > 0 || args.load.upAxis != 0)
      Error("%s: WARNING '%s' is a packet file, rendered as it stands: camera, light, shading and frame "
            "options do not apply\n",
            kProgram, args.modelName);
    if (args.listFiles) listFiles({args.modelName});
    const uint64_t identity = identityFor(args, {args.modelName});
    const int fd = ::open(args.modelName, O_RDONLY);
    Stream* packets = fd >= 0 ? fOpenStream(fd, 65536, STREAM_READ) : nullptr;
    if (packets == nullptr) {
      Error("%s: cannot open '%s'\n", kProgram, args.modelName);
      ourExit(34);
    }
    renderPackets(packets, args, picture, args.outName, 0, identity);
    ourExit(kRenderDone);
  }

  Model model;
  std::vector<std::string> opened;
  args.load.filesOpened = &opened;
  if (loadModel(args.modelName, args.load, &model) != 0) ourExit(kRenderBadModel);
  if (args.opaque)
    for (ModelMaterial& m : model.materials) m.colour[3] = 255;
  CameraSpec camera;
  if (firstCamera(args, model, &camera) != 0) ourExit(kRenderBadCamera);
  const std::vector<std::string> files = modelFiles(args.modelName, model, opened);
  if (args.listFiles) listFiles(files);
  const uint64_t identity = identityFor(args, files);
  FrameJob job{&args, &model, makeTables(args, model), picture, identity};
  const int frames = args.frames > 0 ? args.frames : 1;
  const int last = args.lastFrame >= 0 ? args.lastFrame : frames - 1;
  for (int k = args.firstFrame; k <= last; ++k) {
    CameraSpec spec = camera;
    if (k > 0) spec.eye = turnAbout(camera.eye, camera.target, camera.up, 2 * kPi * static_cast<float>(k) / frames);
    renderFrame(job, spec, k);
  }
  ourExit(kRenderDone);
}
