#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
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
// directory of texture tables and the progress line. The picture being
// written is a temporary file, removed with every other one.
struct RenderState {
  std::string tableDir;
  pid_t owner = getpid();  // a forked helper leaves the tables alone
  ProgressBar bar;
};
RenderState gState;

void renderExit(int code) {
  freeProgressBar(&gState.bar);
  // Within this program the renderer's image file is the picture: its
  // "cannot be created" and "cannot be written" are "output not written".
  if (code == 11 || code == 14) code = kRenderWriteFailed;
  code = atomicExitCode(code, kRenderWriteFailed);
  if (!gState.tableDir.empty() && getpid() == gState.owner) {
    std::error_code ignored;
    std::filesystem::remove_all(gState.tableDir, ignored);
    unregisterTempDir(gState.tableDir.c_str());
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

// Whether a camera shows the model: its eye outside the model's box and
// most of the model's corners (up to 4096 of them, evenly taken) in its
// view. Null, or why not.
const char* whyNotShown(const View& view, const Model& model) {
  const Vec3 e = view.eye, lo = model.boxMin, hi = model.boxMax;
  if (e.x >= lo.x && e.x <= hi.x && e.y >= lo.y && e.y <= hi.y && e.z >= lo.z && e.z <= hi.z)
    return "has its eye inside the model";
  const size_t step = std::max<size_t>(1, model.tris.size() / 1366);
  size_t seen = 0, inside = 0;
  for (size_t t = 0; t < model.tris.size(); t += step)
    for (const Vec3& p : model.tris[t].p) {
      const Vec3 v = toEye(view, p);
      ++seen;
      inside += v.z > 0 && std::fabs(v.x * view.xScale) <= v.z && std::fabs(v.y * view.yScale) <= v.z;
    }
  return 2 * inside > seen ? nullptr : "leaves most of the model out of view";
}

// The camera of the first frame: the options, the model's own camera for
// what they leave open when it shows the model (or --camera model asks for
// it), else one placed to fit the model. Says whether the stored one is used.
int firstCamera(const RenderArgs& args, const Model& model, CameraSpec* spec, bool* stored) {
  *spec = args.camera;
  *stored = false;
  const bool placed = spec->haveEye || spec->haveTarget;
  if (args.modelCamera && !placed && model.cameras.empty())
    Error("%s: WARNING '%s' holds no camera: one is placed to fit the model\n", kProgram, args.modelName);
  if (!args.autoCamera && !placed && !model.cameras.empty()) {
    const ModelCamera& c = model.cameras.front();
    CameraSpec own = *spec;
    own.haveEye = own.haveTarget = true;
    own.eye = c.eye;
    own.target = c.target;
    if (!args.haveUp) own.up = c.up;
    if (!args.haveFov && c.fovY > 0) own.fovY = c.fovY;
    View view;
    const char* why = nullptr;
    if (!args.modelCamera && setupView(own, model.boxMin, model.boxMax, &view) == 0)
      why = whyNotShown(view, model);
    if (why == nullptr) {
      *spec = own;
      *stored = true;
    } else {
      Error("%s: the camera stored in '%s' %s: the model is framed automatically (--camera model uses the "
            "stored one)\n",
            kProgram, args.modelName, why);
    }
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

// Without lights from the command line or the model: a key light from
// above right of the eye, a softer fill from the left and a light from
// above, so that a white surface facing the eye comes out near white and
// the sides stay apart.
const RenderLight kDefaultRig[] = {
    {{1, 1, -2.5f}, {255, 255, 255}},
    {{-1, 0.2f, -0.6f}, {160, 160, 160}},
    {{0.1f, 1, 0.3f}, {96, 96, 96}},
};

std::vector<LightSpec> lightsFor(const RenderArgs& args, const Model& model, const View& view) {
  std::vector<LightSpec> out;
  auto add = [&](Vec3 dir, const float colour[3]) {
    if (out.size() >= kMaxRenderLights) return;
    LightSpec l{};
    l.index = static_cast<int16_t>(out.size());
    l.lightKind = 0;
    l.dir[0] = dir.x, l.dir[1] = dir.y, l.dir[2] = dir.z;
    for (int c = 0; c < 3; ++c) l.colour[c] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(colour[c], 0.0f), 1.0f) * 255));
    out.push_back(l);
  };
  // The renderer's lights are parallel: a point light shines from where it
  // stands as seen from the model's centre.
  const Vec3 centre = (model.boxMin + model.boxMax) * 0.5f;
  auto addLight = [&](const RenderLight& l) {
    const float colour[3] = {l.colour[0] / 255.0f, l.colour[1] / 255.0f, l.colour[2] / 255.0f};
    const Vec3 v{l.dir[0], l.dir[1], l.dir[2]};
    if (!l.point) return add(v, colour);
    const Vec3 dir = normalise(v - centre);
    if (length(dir) > 0) add(normalToEye(view, dir), colour);
  };
  for (const RenderLight& l : args.lights) addLight(l);
  if (args.modelLights) {
    for (const ModelLight& l : model.lights) {
      const Vec3 dir = l.point ? normalise(l.pos - centre) : l.dir;
      if (length(dir) <= 0) continue;
      add(normalToEye(view, dir), l.colour);
    }
    if (model.lights.empty()) Error("%s: WARNING '%s' holds no lights; the default lights are used\n", kProgram, args.modelName);
  }
  if (out.empty())
    for (const RenderLight& l : kDefaultRig) addLight(l);
  return out;
}

struct FrameJob {
  const RenderArgs* args;
  Model* model;  // its triangles are let go once a single picture has its packets
  std::vector<std::string> tableNames;
  Picture picture;
  uint64_t identity;
  bool storedCamera;  // the first frame's camera is the model's own
  bool twoSided;      // asked for, or chosen at frame 0 for inward normals
};

// What takes the user from "nothing in view" to a picture.
const char* wayOut(const FrameJob& job) {
  if (job.storedCamera) return " (the camera stored in the model; --camera auto frames the model)";
  const CameraSpec& c = job.args->camera;
  if (c.haveEye || c.haveTarget || job.args->haveFov) return " (leave out --eye, --target or --fov to frame the model)";
  return "";
}

// Most of the visible surface facing away from the eye: inward normals.
bool facesAway(const Scene& scene) { return scene.frontFacing > 0 && 2 * scene.backFacing > scene.frontFacing; }

void buildFrameScene(const Model& model, const View& view, const Projection& proj, bool twoSided, Scene* scene) {
  *scene = Scene();
  buildScene(model, view, proj, scene, twoSided ? Facing::twoSided : Facing::keep);
}

void sayTwoSided(const Scene& scene) {
  Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
        "(inward normals?): lit from both sides (--one-sided turns this off)\n",
        kProgram, scene.backFacing, scene.frontFacing);
}

// Frame 0 decides two-sided lighting for every frame of the run, so that
// a part of a turntable is what the whole run gives.
void chooseFacing(FrameJob* job, const CameraSpec& camera) {
  const RenderArgs& args = *job->args;
  job->twoSided = args.twoSided;
  if (args.twoSided) return;
  View view;
  if (setupView(camera, job->model->boxMin, job->model->boxMax, &view) != 0) ourExit(kRenderBadCamera);
  Scene scene;
  buildFrameScene(*job->model, view, projectionOf(view, maxTexCoord(*job->model)), false, &scene);
  if (!facesAway(scene)) return;
  if (args.oneSided) {
    Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
          "(inward normals?): --two-sided lights them from the other side\n",
          kProgram, scene.backFacing, scene.frontFacing);
    return;
  }
  sayTwoSided(scene);
  job->twoSided = true;
}

void onRow(int32_t done, int32_t total, void* arg) {
  drawProgressBar(&gState.bar, *static_cast<int*>(arg), done, total);
}

// The picture is written under a temporary name and renamed when complete:
// by the renderer's own image sink for a native picture, here for the
// others. False when a whole picture came out with nothing drawn.
// identity: the render's, which a band carries.
bool renderPackets(Stream* packets, const RenderArgs& args, Picture picture, const std::string& outName, int frame,
                   uint64_t identity) {
  const bool sinkWrites = picture == Picture::native && args.bands == 0;
  AtomicFile out;
  if (!sinkWrites && beginAtomicFile(kProgram, outName, &out) != 0) ourExit(kRenderWriteFailed);
  RenderOptions spec;
  spec.width = args.camera.width;
  spec.height = args.camera.height;
  spec.filterType = args.filterType;
  spec.diskName = sinkWrites ? outName.c_str() : nullptr;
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
        writeNativeBand(out.tempName(), args.band, args.bands, spec.width, spec.height, identity, rgba) != 0)
      ourExit(kRenderWriteFailed);
  } else {
    renderToRows(scene, spec, &rgba);
  }
  // A band may rightly be empty, and the NULL filter draws no pixels.
  bool drawn = args.bands > 0 || args.filterType < 0;
  for (size_t i = 3; i < rgba.size() && !drawn; i += 4) drawn = rgba[i] != 0;
  if (picture == Picture::png) {
    if (args.haveBackground) compositeOver(&rgba, args.background);
    if (writeRenderPng(kProgram, out.fd(), outName.c_str(), spec.width, rows, std::move(rgba)) != 0)
      ourExit(kRenderWriteFailed);
  }
  if (!sinkWrites && commitAtomicFile(kProgram, &out) != 0) ourExit(kRenderWriteFailed);
  return drawn;
}

void renderFrame(FrameJob& job, const CameraSpec& camera, int frame, bool facingChosen) {
  const RenderArgs& args = *job.args;
  const Model& model = *job.model;
  View view;
  if (setupView(camera, model.boxMin, model.boxMax, &view) != 0) ourExit(kRenderBadCamera);
  const Projection proj = projectionOf(view, maxTexCoord(model));
  Scene scene;
  buildFrameScene(model, view, proj, job.twoSided, &scene);
  if (!facingChosen && !job.twoSided && facesAway(scene)) {
    // Frame 0, seen as it is: lit from both sides unless asked otherwise.
    if (args.oneSided) {
      Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
            "(inward normals?): --two-sided lights them from the other side\n",
            kProgram, scene.backFacing, scene.frontFacing);
    } else {
      sayTwoSided(scene);
      job.twoSided = true;
      buildFrameScene(model, view, proj, true, &scene);
    }
  }
  if (scene.polys.empty()) {
    Error("%s: none of the %d triangles of '%s' is in view%s\n", kProgram, static_cast<int>(model.tris.size()),
          args.modelName, wayOut(job));
    ourExit(kRenderNothingInView);
  }
  if (frame == args.firstFrame) warnAboutScene(kProgram, args.modelName, model, scene, true);
  WriteOptions write;
  write.shaderID = args.flat ? 1 : 2;
  write.lights = lightsFor(args, model, view);
  write.ambient = args.ambient;
  write.tableNames = job.tableNames;

  MemoryPackets baked;
  const int polys = static_cast<int>(scene.polys.size());
  const double area = scene.area;
  bool opaque = true;
  {
    // The scene and its unlit packets are let go before the render.
    MemoryPackets imported;
    Stream* out = imported.openWrite();
    if (out == nullptr || writeSceneTo(out, scene, model.materials, proj, write) != 0 || flushStream(out) != 0) {
      Error("%s: cannot hold the scene's packets in memory\n", kProgram);
      ourExit(1);
    }
    closeStream(out);
    scene = Scene();
    if (args.frames == 0) {
      opaque = anythingOpaque(model);
      std::vector<ModelTri>().swap(job.model->tris);
    }
    bakePackets(&imported, &baked);
  }
  Stream* packets = baked.openRead();
  if (packets == nullptr) ourExit(1);
  if (renderPackets(packets, args, job.picture, frameName(args.outName, args.frames, frame), frame, job.identity))
    return;
  // Nothing drawn: transparency has been warned about; otherwise nothing
  // of the model reached a pixel.
  if (args.frames > 0 ? !anythingOpaque(model) : !opaque) return;
  Error("%s: WARNING nothing was drawn of '%s': its %d polygons in view %s%s\n", kProgram, args.modelName, polys,
        area > 0 ? "cover too little of any pixel to show" : "are all seen edge-on", wayOut(job));
  ourExit(kRenderNothingInView);
}

// Texture tables live in a directory of their own for the run; the
// descriptors name them by full path.
std::vector<std::string> makeTables(const RenderArgs& args, Model* model) {
  std::vector<std::string> names;
  if (args.noTextures) return names;
  if (model->textures.empty()) {
    // What loadTextureImages says of textures without a file name.
    std::vector<TextureImage> none;
    loadTextureImages(kProgram, model, dirOf(args.modelName), &none);
    return names;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavelle-render-XXXXXX";
  // No signal between making the directory and noting it for removal.
  sigset_t cleaned, before;
  sigemptyset(&cleaned);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cleaned, sig);
  sigprocmask(SIG_BLOCK, &cleaned, &before);
  const bool made = mkdtemp(dir.data()) != nullptr;
  if (made) {
    gState.tableDir = dir;
    registerTempDir(dir.c_str());
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!made) {
    Error("%s: WARNING cannot make a directory for the texture tables; textures left out\n", kProgram);
    return names;
  }
  std::vector<TextureImage> images;
  loadTextureImages(kProgram, model, dirOf(args.modelName), &images);
  if (writeTextureTables(*model, images, dir, "tex", true, &names) != 0)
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

[[noreturn]] void runRender(int argc, char** argv) {
  setExitRoutine(renderExit);
  setUsageRoutine(renderUsage);
  // Interrupted, it leaves neither a picture nor its temporary files.
  installTempFileCleanup();
  // Texture tables are written as well as read: the full image library.
  useImageLibrary(ImageLibrary::full);
  RenderArgs args;
  args.camera.program = kProgram;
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
        args.modelLights || args.twoSided || args.oneSided || args.noTextures || args.ambient >= 0 || args.modelCamera || args.flat || args.opaque || args.frames > 0 || args.load.upAxis != 0)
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
  LoadOptions load = args.load;
  load.guessUp = true;
  load.program = kProgram;
  load.progress = args.progress;
  if (loadModel(args.modelName, load, &model) != 0) ourExit(kRenderBadModel);
  if (model.upAxis == "guessed") {
    static const char* const kAxes[] = {"-z", "-y", "-x", "", "x", "y", "z"};
    Error("%s: '%s' does not say which way is up: %s is taken as up, as %s (--up-axis y keeps the file's "
          "axes)\n",
          kProgram, args.modelName, kAxes[model.guessedUp + 3], model.upReason.c_str());
  }
  if (args.opaque)
    for (ModelMaterial& m : model.materials) m.colour[3] = 255;
  CameraSpec camera;
  bool stored = false;
  if (firstCamera(args, model, &camera, &stored) != 0) ourExit(kRenderBadCamera);
  const std::vector<std::string> files = modelFiles(args.modelName, model, opened);
  if (args.listFiles) listFiles(files);
  const uint64_t identity = identityFor(args, files);
  FrameJob job{&args, &model, makeTables(args, &model), picture, identity, stored, args.twoSided};
  // Frame 0 decides two-sided lighting: seen here when it is not rendered.
  if (args.firstFrame > 0) chooseFacing(&job, camera);
  const int frames = args.frames > 0 ? args.frames : 1;
  const int last = args.lastFrame >= 0 ? args.lastFrame : frames - 1;
  // The turntable turns the camera about the up axis through the point
  // asked for, else the model's centre, so that the model keeps its place
  // in the frame also under a camera stored in the model.
  const Vec3 pivot = args.camera.haveTarget ? args.camera.target : (model.boxMin + model.boxMax) * 0.5f;
  const Vec3 axis = args.haveUp ? args.camera.up : Vec3{0, 1, 0};
  for (int k = args.firstFrame; k <= last; ++k) {
    CameraSpec spec = camera;
    if (k > 0) {
      const float angle = 2 * kPi * static_cast<float>(k) / frames;
      spec.eye = turnAbout(camera.eye, pivot, axis, angle);
      spec.target = turnAbout(camera.target, pivot, axis, angle);
      if (length(cross(camera.up, axis)) > 0) spec.up = turnAbout(camera.up, Vec3{0, 0, 0}, axis, angle);
    }
    renderFrame(job, spec, k, k > 0 || args.twoSided);
  }
  ourExit(kRenderDone);
}

}  // namespace

// What the standard library cannot allocate (the picture's rows, the
// model's arrays) ends the run as the renderer's own allocations do.
int main(int argc, char** argv) {
  try {
    runRender(argc, argv);
  } catch (const std::bad_alloc&) {
    Error("%s: error allocating memory\n", kProgram);
  } catch (const std::length_error&) {
    Error("%s: error allocating memory\n", kProgram);
  } catch (const std::exception& e) {
    Error("%s: %s\n", kProgram, e.what());
  }
  ourExit(kRenderOutOfMemory);
}
