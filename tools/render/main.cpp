#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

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
#include "tools/render/orbit.h"
#include "tools/render/picture_formats.h"
#include "tools/render/picture_write.h"
#include "tools/render/progress_bar.h"
#include "tools/render/render_args.h"
#include "tools/render/render_batch.h"
#include "tools/render/shadow_scene.h"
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

// The run's texture tables, once a model is done with them.
void removeTables() {
  if (!gState.tableDir.empty() && getpid() == gState.owner) {
    std::error_code ignored;
    std::filesystem::remove_all(gState.tableDir, ignored);
    unregisterTempDir(gState.tableDir.c_str());
    gState.tableDir.clear();
  }
}

// Within this program the renderer's image file is the picture: its
// "cannot be created" and "cannot be written" are "output not written".
int programCode(int code) { return code == 11 || code == 14 ? kRenderWriteFailed : code; }

void renderExit(int code) {
  freeProgressBar(&gState.bar);
  code = atomicExitCode(programCode(code), kRenderWriteFailed);
  removeTables();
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
  if (args.orbit.any()) {
    const Vec3 target = spec->haveTarget ? spec->target : (model.boxMin + model.boxMax) * 0.5f;
    *spec = orbitCamera(args.camera, args.orbit, target, model.boxMin, model.boxMax, 0);
    View view;
    return setupView(*spec, model.boxMin, model.boxMax, &view);
  }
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
    const float scale = fittedDistance(*spec, model.boxMin, model.boxMax, args.orbit.margin, args.orbit.zoom) /
                        fittedDistance(*spec, model.boxMin, model.boxMax, OrbitArgs{}.margin, 1);
    spec->eye = spec->target + (spec->eye - spec->target) * scale;
    return setupView(*spec, model.boxMin, model.boxMax, &view);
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
  PictureFormat picture;
  uint64_t identity;
  size_t casters;  // the model's own triangles, before the ground's
};

void onRow(int32_t done, int32_t total, void* arg) {
  drawProgressBar(&gState.bar, *static_cast<int*>(arg), done, total);
}

// A temporary file that is removed should the picture not be finished.
struct AtomicGuard {
  AtomicFile* file;
  ~AtomicGuard() {
    if (file->fd() >= 0) abandonAtomicFile(file);
  }
};

bool isStdout(const std::string& name) { return name == "-"; }

// Writes a finished picture's file (named shown in messages) to the open
// descriptor fd in its format: 0, or 1 after a message.
int writePicture(const RenderArgs& args, PictureFormat format, int fd, const char* shown, int width, int rows,
                 std::vector<uint8_t> rgba) {
  static const uint8_t kBlack[3] = {0, 0, 0};
  switch (format) {
    case PictureFormat::png:
      if (args.haveBackground) compositeOver(&rgba, args.background);
      return writeRenderPng(kProgram, fd, shown, width, rows, std::move(rgba));
    case PictureFormat::jpeg:
      return writeRenderJpeg(kProgram, fd, shown, width, rows,
                             flattenOver(rgba, args.haveBackground ? args.background : kBlack), args.output.quality);
    case PictureFormat::ppm:
      return writeRenderPpm(kProgram, fd, shown, width, rows,
                            flattenOver(rgba, args.haveBackground ? args.background : kBlack));
    case PictureFormat::native:
      break;
  }
  return 0;
}

// A native picture for standard output is made in a directory of the
// run's own and copied out.
std::string privateNativeName() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavelle-render-XXXXXX";
  sigset_t cleaned, before;
  sigemptyset(&cleaned);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cleaned, sig);
  sigprocmask(SIG_BLOCK, &cleaned, &before);
  const bool made = mkdtemp(dir.data()) != nullptr;
  if (made) registerTempDir(dir.c_str());
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!made) {
    Error("%s: cannot make a directory for the native picture: %s\n", kProgram, std::strerror(errno));
    ourExit(kRenderWriteFailed);
  }
  return dir + "/picture.6tv";
}

int copyToStdout(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0;
  char buffer[65536];
  for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    ok = n > 0;
    for (ssize_t at = 0; ok && at < n;) {
      const ssize_t w = ::write(1, buffer + at, static_cast<size_t>(n - at));
      ok = w > 0;
      at += ok ? w : 0;
    }
  }
  if (!ok) Error("%s: cannot write the picture to standard output: %s\n", kProgram, std::strerror(errno));
  if (fd >= 0) ::close(fd);
  const std::string dir = std::filesystem::path(name).parent_path().string();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  unregisterTempDir(dir.c_str());
  return ok ? 0 : 1;
}

// The coverage of the picture as a grey PNG beside it.
void writeMask(const std::string& name, int width, int rows, const std::vector<uint8_t>& rgba) {
  AtomicFile out;
  AtomicGuard guard{&out};
  if (beginAtomicFile(kProgram, name, &out) != 0 ||
      writeRenderMask(kProgram, out.fd(), name.c_str(), width, rows, rgba) != 0 ||
      commitAtomicFile(kProgram, &out) != 0)
    ourExit(kRenderWriteFailed);
}

// The picture is written under a temporary name and renamed when complete:
// by the renderer's own image sink for a native picture, here for the
// others. Standard output ("-") gets the picture as it is made. False when
// a whole picture came out with nothing drawn. identity: the render's,
// which a band carries.
bool renderPackets(Stream* packets, const RenderArgs& args, PictureFormat picture, const std::string& outName,
                   int frame, uint64_t identity) {
  const bool toStdout = isStdout(outName);
  const bool sinkWrites = picture == PictureFormat::native && args.bands == 0;
  const std::string diskName = sinkWrites && toStdout ? privateNativeName() : outName;
  const char* shown = toStdout ? "standard output" : outName.c_str();
  AtomicFile out;
  AtomicGuard guard{&out};
  if (!sinkWrites && !toStdout && beginAtomicFile(kProgram, outName, &out) != 0) ourExit(kRenderWriteFailed);
  const int fd = toStdout ? 1 : out.fd();
  RenderOptions spec;
  spec.width = args.camera.width;
  spec.height = args.camera.height;
  spec.filterType = args.filterType;
  spec.diskName = sinkWrites ? diskName.c_str() : nullptr;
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
    if (picture == PictureFormat::native &&
        writeNativeBand(out.tempName(), args.band, args.bands, spec.width, spec.height, identity, rgba) != 0)
      ourExit(kRenderWriteFailed);
  } else {
    renderToRows(scene, spec, &rgba);
  }
  // A band may rightly be empty, and the NULL filter draws no pixels.
  bool drawn = args.bands > 0 || args.filterType < 0;
  for (size_t i = 3; i < rgba.size() && !drawn; i += 4) drawn = rgba[i] != 0;
  if (args.output.maskName != nullptr) writeMask(frameName(args.output.maskName, args.frames, frame), spec.width, rows, rgba);
  if (writePicture(args, picture, fd, shown, spec.width, rows, std::move(rgba)) != 0) ourExit(kRenderWriteFailed);
  if (sinkWrites && toStdout && copyToStdout(diskName) != 0) ourExit(kRenderWriteFailed);
  if (!sinkWrites && !toStdout && commitAtomicFile(kProgram, &out) != 0) ourExit(kRenderWriteFailed);
  return drawn;
}

// The shadow volumes of the first light, reaching well past everything
// the box holds (the ground too).
int writeShadows(Stream* out, const Model& model, size_t casters, const View& view, const Projection& proj,
                 const WriteOptions& write) {
  static const uint8_t kNoLight[4] = {0, 0, 0, 255};
  Vec3 dir{1, 1, -1};  // the default light's
  if (!write.lights.empty()) dir = {write.lights[0].dir[0], write.lights[0].dir[1], write.lights[0].dir[2]};
  const Vec3 world = view.right * dir.x + view.up * dir.y + view.forward * dir.z;
  const float margin = 0.1f * std::max(length(model.boxMax - model.boxMin), 1e-6f);
  return writeShadowVolumes(out, model, casters, view, proj, world, margin, kNoLight) < 0 ? 1 : 0;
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
  if (out == nullptr || writeSceneTo(out, scene, model.materials, proj, write) != 0 ||
      (args.look.shadows && writeShadows(out, model, job.casters, view, proj, write) != 0) || flushStream(out) != 0) {
    Error("%s: cannot hold the scene's packets in memory\n", kProgram);
    ourExit(1);
  }
  closeStream(out);
  bakePackets(&imported, &baked);
  Stream* packets = baked.openRead();
  if (packets == nullptr) ourExit(1);
  if (renderPackets(packets, args, job.picture, frameName(args.outName, args.frames, frame), frame, job.identity)) return;
  // Nothing drawn: transparency has been warned about; otherwise nothing
  // of the model reached a pixel.
  if (!anythingOpaque(model)) return;
  Error("%s: WARNING nothing was drawn of '%s': its %d polygons in view %s\n", kProgram, args.modelName,
        static_cast<int>(scene.polys.size()),
        scene.area > 0 ? "cover too little of any pixel to show" : "are all seen edge-on");
  ourExit(kRenderNothingInView);
}

// Texture tables live in a directory of their own for the run; the
// descriptors name them by full path.
std::vector<std::string> makeTables(const RenderArgs& args, Model* model) {
  std::vector<std::string> names;
  if (model->textures.empty()) return names;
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

// The format of the picture: --format, else the name's extension; standard
// output needs --format. 0, or 1 after a message.
int choosePicture(const RenderArgs& args, PictureFormat* picture) {
  const OutputArgs& o = args.output;
  if (args.batch.outDir != nullptr) {
    *picture = o.haveFormat ? o.format : PictureFormat::png;
  } else if (isStdout(args.outName)) {
    if (!o.haveFormat) {
      Error("%s: '-' writes the picture to standard output: say its format with --format\n", kProgram);
      return 1;
    }
    if (args.frames > 0) {
      Error("%s: a turntable writes many pictures: name a file, not standard output\n", kProgram);
      return 1;
    }
    if (o.format == PictureFormat::native && args.bands > 0) {
      Error("%s: a native band is a file for tavelle-stitch: name one, not standard output\n", kProgram);
      return 1;
    }
    *picture = o.format;
  } else if (o.haveFormat) {
    *picture = o.format;
  } else if (!formatOfName(args.outName, picture)) {
    Error("%s: '%s': name the picture .png, .jpg, .ppm or .6tv (native image), or give --format\n", kProgram,
          args.outName);
    return 1;
  }
  if (*picture == PictureFormat::native && args.haveBackground) {
    Error("%s: --background applies to PNG, JPEG and PPM pictures; a native image keeps the renderer's alpha\n",
          kProgram);
    return 1;
  }
  return 0;
}

// One model (or packet file) to its picture or turntable. Failures end
// the run through ourExit (caught per model in a batch).
void renderModel(const RenderArgs& args, PictureFormat picture) {
  if (endsWith(args.modelName, ".pac")) {
    // A packet file is rendered as it stands, as polyscan renders it.
    const CameraSpec& c = args.camera;
    if (c.haveEye || c.haveTarget || args.haveUp || args.haveFov || args.autoCamera || !args.lights.empty() ||
        args.modelLights || args.twoSided || args.flat || args.opaque || args.frames > 0 || args.load.upAxis != 0 ||
        args.orbit.any() || args.look.shadows || args.look.ground.on)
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
    return;
  }

  Model model;
  std::vector<std::string> opened;
  LoadOptions load = args.load;
  load.filesOpened = &opened;
  if (loadModel(args.modelName, load, &model) != 0) ourExit(kRenderBadModel);
  if (args.opaque)
    for (ModelMaterial& m : model.materials) m.colour[3] = 255;
  CameraSpec camera;
  if (firstCamera(args, model, &camera) != 0) ourExit(kRenderBadCamera);
  // The camera fits the model; the ground lies under it.
  const Vec3 fitMin = model.boxMin, fitMax = model.boxMax;
  const size_t casters = model.tris.size();
  if (args.look.ground.on) addGround(args.look.ground, fitMin, fitMax, &model);
  const std::vector<std::string> files = modelFiles(args.modelName, model, opened);
  if (args.listFiles) listFiles(files);
  const uint64_t identity = identityFor(args, files);
  FrameJob job{&args, &model, makeTables(args, &model), picture, identity, casters};
  const int frames = args.frames > 0 ? args.frames : 1;
  const int last = args.lastFrame >= 0 ? args.lastFrame : frames - 1;
  // The turntable turns the camera about the up axis through the point
  // asked for, else the model's centre, so that the model keeps its place
  // in the frame also under a camera stored in the model.
  const Vec3 pivot = args.camera.haveTarget ? args.camera.target : (fitMin + fitMax) * 0.5f;
  const Vec3 axis = args.haveUp ? args.camera.up : Vec3{0, 1, 0};
  for (int k = args.firstFrame; k <= last; ++k) {
    CameraSpec spec = camera;
    if (args.orbit.any()) {
      // The turntable goes round the same orbit.
      spec = orbitCamera(args.camera, args.orbit, camera.target, fitMin, fitMax, 360.0f * k / frames);
    } else if (k > 0) {
      const float angle = 2 * kPi * static_cast<float>(k) / frames;
      spec.eye = turnAbout(camera.eye, pivot, axis, angle);
      spec.target = turnAbout(camera.target, pivot, axis, angle);
      if (length(cross(camera.up, axis)) > 0) spec.up = turnAbout(camera.up, Vec3{0, 0, 0}, axis, angle);
    }
    renderFrame(job, spec, k);
  }
}


[[noreturn]] void runRender(int argc, char** argv) {
  setExitRoutine(renderExit);
  setUsageRoutine(renderUsage);
  // Interrupted, it leaves neither a picture nor its temporary files.
  installTempFileCleanup();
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
  PictureFormat picture;
  if (choosePicture(args, &picture) != 0) usage();
  initProgressBar(&gState.bar, args.progress && !args.listFiles, args.frames);
  if (args.batch.outDir != nullptr) ourExit(runBatch(args, picture, {renderModel, removeTables, programCode}));
  renderModel(args, picture);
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
