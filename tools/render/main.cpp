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
#include "tools/render/model_render.h"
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

struct FrameJob {
  const RenderArgs* args;
  Model* model;  // its triangles are let go once a single picture has its packets
  std::vector<std::string> tableNames;
  Picture picture;
  uint64_t identity;
  FrameChoice choice;  // two-sided lighting decided at frame 0; the model's own camera
};

// Frame 0 decides two-sided lighting for every frame of the run, so that
// a part of a turntable is what the whole run gives: baked here when it is
// not rendered.
void chooseFacing(FrameJob* job, const CameraSpec& camera) {
  Scene scene;
  MemoryPackets imported, baked;
  const int rc = bakeFrame(kProgram, *job->args, *job->model, job->tableNames, camera, false, &scene, &imported,
                           &baked, &job->choice);
  if (rc != 0) ourExit(rc);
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
  RenderOptions spec = renderOptionsFor(args);
  spec.diskName = sinkWrites ? outName.c_str() : nullptr;
  spec.onRow = onRow;
  spec.arg = &frame;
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
  const bool drawn = anythingDrawn(args, rgba);
  if (picture == Picture::png) {
    if (args.haveBackground) compositeOver(&rgba, args.background);
    if (writeRenderPng(kProgram, out.fd(), outName.c_str(), spec.width, rows, std::move(rgba)) != 0)
      ourExit(kRenderWriteFailed);
  }
  if (!sinkWrites && commitAtomicFile(kProgram, &out) != 0) ourExit(kRenderWriteFailed);
  return drawn;
}

void renderFrame(FrameJob& job, const CameraSpec& camera, int frame) {
  const RenderArgs& args = *job.args;
  MemoryPackets baked;
  int polys = 0;
  double area = 0;
  bool opaque = true;
  {
    // The scene and its unlit packets are let go before the render, and a
    // single picture lets go of the model's triangles too.
    Scene scene;
    MemoryPackets imported;
    const int rc = bakeFrame(kProgram, args, *job.model, job.tableNames, camera, frame == args.firstFrame, &scene,
                             &imported, &baked, &job.choice);
    if (rc != 0) ourExit(rc);
    polys = static_cast<int>(scene.polys.size());
    area = scene.area;
    opaque = anythingOpaque(*job.model);
    if (args.frames == 0) std::vector<ModelTri>().swap(job.model->tris);
  }
  Stream* packets = baked.openRead();
  if (packets == nullptr) ourExit(1);
  if (renderPackets(packets, args, job.picture, frameName(args.outName, args.frames, frame), frame, job.identity))
    return;
  // Nothing drawn: transparency has been warned about; otherwise nothing
  // of the model reached a pixel.
  if (!opaque) return;
  Error("%s: WARNING nothing was drawn of '%s': its %d polygons in view %s%s\n", kProgram, args.modelName, polys,
        area > 0 ? "cover too little of any pixel to show" : "are all seen edge-on", wayOut(args, job.choice));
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
  std::string dir;
  // No signal between making the directory and noting it for removal.
  sigset_t cleaned, before;
  sigemptyset(&cleaned);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&cleaned, sig);
  sigprocmask(SIG_BLOCK, &cleaned, &before);
  const bool made = makeTableDir(kProgram, &dir);
  if (made) {
    gState.tableDir = dir;
    registerTempDir(dir.c_str());
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!made) return names;
  if (makeTextureTables(kProgram, model, dirOf(args.modelName), dir, &names) != 0)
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
  if (firstCamera(args, model, &camera, &stored, kProgram) != 0) ourExit(kRenderBadCamera);
  const std::vector<std::string> files = modelFiles(args.modelName, model, opened);
  if (args.listFiles) listFiles(files);
  const uint64_t identity = identityFor(args, files);
  FrameJob job{&args, &model, makeTables(args, &model), picture, identity, FrameChoice{}};
  job.choice.storedCamera = stored;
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
    renderFrame(job, spec, k);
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
