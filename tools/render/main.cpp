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
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "image/image.h"
#include "importer/camera.h"
#include "importer/import_checks.h"
#include "importer/model_load.h"
#include "importer/project.h"
#include "importer/scene_build.h"
#include "importer/scene_write.h"
#include "polyscan/render_api.h"
#include "render/band_render.h"
#include "render/memory_packets.h"
#include "render/model_files.h"
#include "render/model_render.h"
#include "render/orbit.h"
#include "render/picture_formats.h"
#include "render/progress_bar.h"
#include "render/render_args.h"
#include "render/render_batch.h"
#include "render/shadow_scene.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/stream.h"
#include "tools/common/atomic_file.h"
#include "tools/common/picture_write.h"
#include "render/depth_picture.h"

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
int programCode(int code) {
  return code == kRendererNoImageExit || code == kRendererWriteFailedExit ? kWriteFailedExit : code;
}

void renderExit(int code) {
  freeProgressBar(&gState.bar);
  code = atomicExitCode(programCode(code), kWriteFailedExit);
  removeTables();
  std::fflush(stdout);
  std::exit(code);
}

void renderUsage() {
  Error("usage: tavelle-render [options] model out.png (see --help)\n");
  ourExit(kBadUsageExit);
}

// Ignores case, so out.PNG counts as .png; the length test keeps name + n - m from pointing before
// the start of a short name.
bool endsWith(const char* name, const char* ext) {
  const size_t n = std::strlen(name), m = std::strlen(ext);
  return n >= m && strcasecmp(name + n - m, ext) == 0;
}

// View k of a turntable: out_0007.png beside out.png.
std::string viewName(const char* outName, int frames, int k) {
  if (frames == 0) return outName;
  std::string name = outName;
  const size_t dot = name.find_last_of('.');
  char number[16];
  std::snprintf(number, sizeof number, "_%04d", k);
  return name.substr(0, dot) + number + name.substr(dot);
}

// The eye turned about the axis through target along up.
Vec3 turnAbout(Vec3 eye, Vec3 target, Vec3 up, float angle) {
  // Rodrigues' rotation, which needs k at unit length. With v = (0, 0, 5), up (0, 1, 0) and a
  // quarter turn, c is 0 and s is 1, so the eye lands at target + (5, 0, 0); a part of v along k
  // would stay as it is.
  const Vec3 k = normalise(up), v = eye - target;
  const float c = std::cos(angle), s = std::sin(angle);
  return target + v * c + cross(k, v) * s + k * (dot(k, v) * (1 - c));
}

struct ViewJob {
  const RenderArgs* args;
  Model* model;  // its triangles are let go once a single picture has its packets
  std::vector<std::string> tableNames;
  PictureFormat picture;
  uint64_t identity;
  ViewChoice choice;  // two-sided lighting decided at view 0; the model's own camera
};

// View 0 decides two-sided lighting for every view of the run, so that
// a part of a turntable is what the whole run gives: baked here when it is
// not rendered.
void chooseFacing(ViewJob* job, const CameraSpec& camera) {
  Scene scene;
  MemoryPackets imported, baked;
  const int rc = bakeView(kProgram, *job->args, *job->model, job->tableNames, camera, false, &scene, &imported,
                           &baked, &job->choice);
  if (rc != 0) ourExit(rc);
}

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
    ourExit(kWriteFailedExit);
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
    ourExit(kWriteFailedExit);
}

// The picture is written under a temporary name and renamed when complete:
// by the renderer's own image sink for a native picture, here for the
// others. Standard output ("-") gets the picture as it is made. False when
// a whole picture came out with nothing drawn. identity: the render's,
// which a band carries.
// The depth picture beside the picture, encoded on a thread of its own
// while the picture renders and put in place after it. However the frame
// ends, the thread is joined before its file is let go.
class DepthWriter {
 public:
  DepthWriter(const std::string& name, const DepthPicture& depth) : name_(name), depth_(depth), guard_{&out_} {
    if (beginAtomicFile(kProgram, name_, &out_) != 0) ourExit(kWriteFailedExit);
    auto encode = [this] {
      try {
        failed_ = writeDepthPicture(kProgram, out_.fd(), name_.c_str(), depth_, depthIsPfm(name_.c_str())) != 0;
      } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
      }
    };
    try {
      thread_ = std::thread(encode);
    } catch (const std::system_error&) {
      encode();  // no thread to be had: here and now
    }
  }
  ~DepthWriter() {
    if (thread_.joinable()) thread_.join();
  }
  void finish() {
    if (thread_.joinable()) thread_.join();
    if (outOfMemory_) {
      Error("%s: error allocating memory\n", kProgram);
      ourExit(kOutOfMemoryExit);
    }
    if (failed_ || commitAtomicFile(kProgram, &out_) != 0) ourExit(kWriteFailedExit);
  }

 private:
  std::string name_;
  const DepthPicture& depth_;
  AtomicFile out_;
  AtomicGuard guard_;
  std::thread thread_;
  bool failed_ = false, outOfMemory_ = false;
};

bool renderPackets(Stream* packets, const RenderArgs& args, PictureFormat picture, const std::string& outName,
                   int view, uint64_t identity) {
  const bool toStdout = isStdout(outName);
  const bool sinkWrites = picture == PictureFormat::native && args.bands == 0;
  const std::string diskName = sinkWrites && toStdout ? privateNativeName() : outName;
  const char* shown = toStdout ? "standard output" : outName.c_str();
  AtomicFile out;
  AtomicGuard guard{&out};
  if (!sinkWrites && !toStdout && beginAtomicFile(kProgram, outName, &out) != 0) ourExit(kWriteFailedExit);
  const int fd = toStdout ? 1 : out.fd();
  RenderOptions spec = renderOptionsFor(args);
  spec.diskName = sinkWrites ? diskName.c_str() : nullptr;
  spec.onRow = onRow;
  spec.arg = &view;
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
      ourExit(kWriteFailedExit);
  } else {
    renderToRows(scene, spec, &rgba);
  }
  // A band may rightly be empty, and the NULL filter draws no pixels.
  const bool drawn = anythingDrawn(args, rgba);
  if (args.output.maskName != nullptr) writeMask(viewName(args.output.maskName, args.frames, view), spec.width, rows, rgba);
  if (writePicture(args, picture, fd, shown, spec.width, rows, std::move(rgba)) != 0) ourExit(kWriteFailedExit);
  if (sinkWrites && toStdout && copyToStdout(diskName) != 0) ourExit(kWriteFailedExit);
  if (!sinkWrites && !toStdout && commitAtomicFile(kProgram, &out) != 0) ourExit(kWriteFailedExit);
  return drawn;
}

void renderView(ViewJob& job, const CameraSpec& camera, int view) {
  const RenderArgs& args = *job.args;
  MemoryPackets baked;
  DepthPicture depth;
  int polys = 0;
  double area = 0;
  bool opaque = true;
  {
    // The scene and its unlit packets are let go before the render, and a
    // single picture lets go of the model's triangles too.
    Scene scene;
    MemoryPackets imported;
    const int rc = bakeView(kProgram, args, *job.model, job.tableNames, camera, view == args.firstFrame, &scene,
                             &imported, &baked, &job.choice);
    if (rc != 0) ourExit(rc);
    if (args.output.depthName != nullptr) {
      // The eye's view bakeView used; the depth mapping needs no texture scale.
      View eye;
      if (setupView(camera, job.model->boxMin, job.model->boxMax, &eye) != 0) ourExit(kBadCameraExit);
      depthOfScene(scene, job.model->materials, eye, projectionOf(eye), renderOptionsFor(args).threads, &depth);
      if (args.output.haveDepthRange) {
        depth.nearZ = args.output.depthNear;
        depth.farZ = args.output.depthFar;
      }
    }
    polys = static_cast<int>(scene.polys.size());
    area = scene.area;
    opaque = anythingOpaque(*job.model);
    if (args.frames == 0) std::vector<ModelTri>().swap(job.model->tris);
  }
  Stream* packets = baked.openRead();
  if (packets == nullptr) ourExit(kOutOfMemoryExit);
  std::optional<DepthWriter> depthWriter;
  if (args.output.depthName != nullptr) depthWriter.emplace(viewName(args.output.depthName, args.frames, view), depth);
  const bool drawn =
      renderPackets(packets, args, job.picture, viewName(args.outName, args.frames, view), view, job.identity);
  if (depthWriter) depthWriter->finish();
  if (drawn) return;
  // Nothing drawn: transparency has been warned about; otherwise nothing
  // of the model reached a pixel.
  if (!opaque) return;
  Error("%s: WARNING nothing was drawn of '%s': its %d polygons in view %s%s\n", kProgram, args.modelName, polys,
        area > 0 ? "cover too little of any pixel to show" : "are all seen edge-on", wayOut(args, job.choice));
  ourExit(kNothingInViewExit);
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
    ourExit(kWriteFailedExit);
  return names;
}

// --list-files: each name followed by a NUL, so that any name passes.
void listFiles(const std::vector<std::string>& files) {
  for (const std::string& f : files) std::fwrite(f.c_str(), 1, f.size() + 1, stdout);
  ourExit(std::fflush(stdout) == 0 ? kDoneExit : kWriteFailedExit);
}

// A band carries the identity of its render; other pictures need none.
uint64_t identityFor(const RenderArgs& args, const std::vector<std::string>& files) {
  uint64_t identity = 0;
  if (!args.haveBand) return identity;
  // The sky image's bytes are the render's too.
  std::vector<std::string> all = files;
  if (args.lighting.skyImage != nullptr) all.emplace_back(args.lighting.skyImage);
  if (renderIdentity(kProgram, all, args.optionText, &identity) != 0) ourExit(kBadModelExit);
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
        args.modelLights || args.twoSided || args.oneSided || args.noTextures || args.ambient >= 0 ||
        args.modelCamera || args.flat || args.opaque || args.frames > 0 || args.load.upAxis != 0 ||
        args.orbit.any() || args.look.shadows || args.look.ground.on || c.ortho)
      Error("%s: WARNING '%s' is a packet file, rendered as it stands: camera, light, shading and frame "
            "options do not apply\n",
            kProgram, args.modelName);
    if (args.listFiles) listFiles({args.modelName});
    if (args.output.depthName != nullptr) {
      Error("%s: --depth needs a model: '%s' is a packet file, whose polygons are already projected\n", kProgram,
            args.modelName);
      ourExit(kBadUsageExit);
    }
    const uint64_t identity = identityFor(args, {args.modelName});
    const int fd = ::open(args.modelName, O_RDONLY);
    Stream* packets = fd >= 0 ? fOpenStream(fd, 65536, STREAM_READ) : nullptr;
    if (packets == nullptr) {
      Error("%s: cannot open '%s'\n", kProgram, args.modelName);
      ourExit(kPacketsUnusableExit);
    }
    renderPackets(packets, args, picture, args.outName, 0, identity);
    return;
  }

  Model model;
  std::vector<std::string> opened;
  LoadOptions load = args.load;
  load.filesOpened = &opened;
  load.guessUp = true;
  load.program = kProgram;
  load.progress = args.progress;
  if (loadModel(args.modelName, load, &model) != 0) ourExit(kBadModelExit);
  if (model.upAxis == "guessed") {
    static const char* const kAxes[] = {"-z", "-y", "-x", "", "x", "y", "z"};
    Error("%s: '%s' does not say which way is up: %s is taken as up, as %s (--up-axis y keeps the file's "
          "axes)\n",
          kProgram, args.modelName, kAxes[model.guessedUp + 3], model.upReason.c_str());
  }
  prepareModel(args, &model);
  CameraSpec camera;
  bool stored = false;
  if (firstCamera(args, model, &camera, &stored, kProgram) != 0) ourExit(kBadCameraExit);
  // The camera fits the model; the ground lies under it.
  const Vec3 fitMin = model.boxMin, fitMax = model.boxMax;
  if (args.look.ground.on) addGround(args.look.ground, fitMin, fitMax, &model);
  if (args.lighting.ao && bakeOcclusion(kProgram, args.lighting, occlusionReach(fitMin, fitMax), renderOptionsFor(args).threads,
                                        mayLightBacks(args, model, camera),
                                        args.look.ground.on ? groundTriangles(args.look.ground) : 0, &model) != 0)
    ourExit(kOutOfMemoryExit);
  const std::vector<std::string> files = modelFiles(args.modelName, model, opened);
  if (args.listFiles) listFiles(files);
  const uint64_t identity = identityFor(args, files);
  ViewJob job{&args, &model, makeTables(args, &model), picture, identity, ViewChoice{}};
  job.choice.storedCamera = stored;
  // View 0 decides two-sided lighting: seen here when it is not rendered.
  if (args.firstFrame > 0) chooseFacing(&job, camera);
  const int frames = args.frames > 0 ? args.frames : 1;
  const int last = args.lastFrame >= 0 ? args.lastFrame : frames - 1;
  // The turntable turns the camera about the up axis through the point
  // asked for, else the model's centre, so that the model keeps its place
  // in the picture also under a camera stored in the model.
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
    renderView(job, spec, k);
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
  args.camera.program = kProgram;
  if (parseRenderArgs(argc, argv, &args) != 0) usage();
  if (args.showHelp) {
    printRenderHelp();
    ourExit(kDoneExit);
  }
  if (args.showVersion) {
    std::printf("tavelle-render %s\n", kVersion);
    ourExit(kDoneExit);
  }
  PictureFormat picture;
  if (choosePicture(args, &picture) != 0) usage();
  if (int status = loadSkyImage(kProgram, &args.lighting); status != 0) ourExit(status);
  initProgressBar(&gState.bar, args.progress && !args.listFiles, args.frames);
  if (args.batch.outDir != nullptr) ourExit(runBatch(args, picture, {renderModel, removeTables, programCode}));
  renderModel(args, picture);
  ourExit(kDoneExit);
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
  ourExit(kOutOfMemoryExit);
}
