/*
 * Runs the renderer as a function: options and a model go in, and pixels, or an exit code with its
 * messages, come out. Each public render or camera call wraps its work in caughtCall and has the
 * program's own parser read the options. A model is then lit, baked into packets held in memory
 * and drawn from them, while a packet file goes straight to the drawing step. Clean-up hangs on
 * destructors, because an exit deep in the renderer unwinds through these functions as an
 * exception.
 */
#include "render/render_call.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "image/image.h"
#include "importer/import_checks.h"
#include "polyscan/render_api.h"
#include "render/memory_packets.h"
#include "render/model_render.h"
#include "render/render_args.h"
#include "render/shadow_scene.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/object.h"
#include "scene/stream.h"
#include "tools/common/picture_write.h"
#include "tools/common/straight_alpha.h"
#include "render/depth_picture.h"

namespace {
constexpr const char* kProgram = "tavelle";

// Ignores case, so "A.PAC" matches ".pac". The length test comes first, as a name shorter than ext
// would put the pointer before the string's start.
bool endsWith(const std::string& name, const char* ext) {
  const size_t m = std::strlen(ext);
  return name.size() >= m && strcasecmp(name.c_str() + name.size() - m, ext) == 0;
}

void keepMessage(void* arg, const char* text) { static_cast<std::string*>(arg)->append(text); }

// The body runs with the exits of this thread caught and its messages kept
// (the render's threads report theirs on this one): an exit becomes the
// status's code. What the body holds goes as the exit unwinds it.
}  // namespace

// Both settings belong to the thread and are put back to what they were, so a call made inside
// another caughtCall leaves the outer one's catching and capture working.
RenderStatus caughtCall(const std::function<int()>& body) {
  RenderStatus status;
  const MessageCapture wasCapture = captureThreadMessages({keepMessage, &status.messages});
  const bool wasCatching = catchExitsOnThisThread(true);
  try {
    status.code = body();
  } catch (const CaughtExit& e) {
    // An exit with code 0 still cut the body short, so it is reported as 1 and can't pass for a
    // finished call.
    status.code = e.code != 0 ? e.code : 1;
  } catch (const std::bad_alloc&) {
    // Capture is still on here, so this text lands in status.messages too.
    Error("%s: out of memory\n", kProgram);
    status.code = 1;
  }
  catchExitsOnThisThread(wasCatching);
  // Must come before the return: the capture holds the address of the local status.messages.
  captureThreadMessages(wasCapture);
  return status;
}

namespace {

// argv for the option parser: the program, the options, the model and a
// picture name standing for memory.
int parseOptions(const std::vector<std::string>& options, const std::string& modelName, RenderArgs* args,
                 std::vector<std::string>* words) {
  *words = {kProgram};
  words->insert(words->end(), options.begin(), options.end());
  words->push_back(modelName);
  words->push_back("memory.png");
  std::vector<char*> argv;
  // Pointers are taken once words is complete, since a later push_back could move the strings. The
  // caller owns words because args keeps plain char pointers, such as modelName, that are read
  // after this function returns.
  for (std::string& w : *words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (parseRenderArgs(static_cast<int>(words->size()), argv.data(), args) != 0) return kBadUsageExit;
  // The parser accepts these options, so they are turned away afterwards, by the marks they leave
  // in args.
  if (args->showHelp || args->showVersion || args->frames > 0 || args->bands > 0 || !args->progress ||
      args->listFiles || args->batch.outDir != nullptr || args->output.maskName != nullptr ||
      args->output.depthName != nullptr || args->output.haveFormat) {
    Error("%s: --help, --version, --frames, --frame-range, --band, --list-files, --no-progress, -o, --mask, "
          "--depth and --format are options of the program, not of a picture in memory\n",
          kProgram);
    return kBadUsageExit;
  }
  return loadSkyImage(kProgram, &args->lighting);
}

struct RowFrameDeleter {
  void operator()(RowFrame* frame) const { freeRowFrame(frame); }
};

// The texture tables' directory, removed however the call ends.
struct TableDir {
  std::string dir;
  std::vector<std::string> names;
  // An empty dir means no directory was made. The error_code form of remove_all reports a failure
  // without throwing, which matters in a destructor that may run while an exit unwinds.
  ~TableDir() {
    if (dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// Renders the packets (the caller's reference kept) into the picture.
int renderStream(const RenderArgs& args, Stream* packets, RenderedPicture* picture) {
  const RenderOptions spec = renderOptionsFor(args);
  SceneInput scene;
  scene.stream = packets;
  std::vector<uint8_t> rgba;
  {
    // The frame is given the address of rgba, so this inner scope frees it before the buffer is
    // changed and moved out below.
    std::unique_ptr<RowFrame, RowFrameDeleter> frame(newRowFrame(scene, spec, &rgba));
    renderRowFrame(frame.get());
  }
  // The background goes in before the conversion to straight alpha, which has to be the last
  // change to the pixels. The count passed there is in pixels of four bytes: a 2 x 2 picture has
  // 16 bytes, so 4.
  if (args.haveBackground) compositeOver(&rgba, args.background);
  toStraightAlpha(rgba.data(), rgba.size() / 4);
  picture->width = spec.width;
  picture->height = spec.height;
  picture->rgba = std::move(rgba);
  return 0;
}

// Changes the caller's model on the way: prepareModel, the ground, the occlusion and the texture
// tables all work on it in place.
int renderModel(const RenderArgs& args, const std::string& modelDir, Model* model, RenderedPicture* picture) {
  prepareModel(args, model);
  CameraSpec camera;
  if (firstCamera(args, *model, &camera) != 0) return kBadCameraExit;
  // The camera fits the model; the ground lies under it.
  const float reach = occlusionReach(model->boxMin, model->boxMax);
  // Camera and reach are already taken from the box of the model alone, so adding the ground can't
  // shift the view or lengthen the reach.
  if (args.look.ground.on) addGround(args.look.ground, model->boxMin, model->boxMax, model);
  if (args.lighting.ao && bakeOcclusion(kProgram, args.lighting, reach, renderOptionsFor(args).threads,
                                        mayLightBacks(args, *model, camera),
                                        args.look.ground.on ? groundTriangles(args.look.ground) : 0, model) != 0)
    return kOutOfMemoryExit;
  // Declared ahead of the scene and the packets, so it is destroyed after them and the table files
  // last until drawing is over.
  TableDir tables;
  int rc = 0;
  if (!model->textures.empty() && makeTableDir(kProgram, &tables.dir))
    rc = makeTextureTables(kProgram, model, modelDir, tables.dir, &tables.names);
  if (rc != 0) return rc;
  Scene scene;
  MemoryPackets imported, baked;
  rc = bakeView(kProgram, args, *model, tables.names, camera, true, &scene, &imported, &baked);
  if (rc != 0) return rc;
  if (picture->wantDepth) {
    View view;
    if (setupView(camera, model->boxMin, model->boxMax, &view) != 0) return kBadCameraExit;
    DepthPicture depth;
    depthOfScene(scene, model->materials, view, projectionOf(view), renderOptionsFor(args).threads, &depth);
    picture->depth = std::move(depth.z);
  }
  const Ref<Stream> packets(baked.openRead());
  if (packets.get() == nullptr) return 1;
  rc = renderStream(args, packets.get(), picture);
  // A picture with nothing in it is not a success by itself: nothingDrawn supplies the code to
  // return.
  if (rc == 0 && !anythingDrawn(args, picture->rgba)) rc = nothingDrawn(kProgram, args, *model, scene);
  // Empties the picture but keeps wantDepth, which is the caller's request and not a result.
  if (rc != 0) *picture = RenderedPicture{0, 0, {}, picture->wantDepth, {}};
  return rc;
}

}  // namespace

void initRenderCalls() {
  // Threads that arrive during the first call wait until it has finished, so none goes on with the
  // set-up half done.
  static std::once_flag once;
  std::call_once(once, [] {
    useImageLibrary(ImageLibrary::full);
    initRenderAttrTypes();
  });
}

RenderStatus renderFileCall(const std::vector<std::string>& options, const std::string& modelName,
                            RenderedPicture* picture) {
  *picture = RenderedPicture{0, 0, {}, picture->wantDepth, {}};
  return caughtCall([&] {
    RenderArgs args;
    std::vector<std::string> words;
    if (const int rc = parseOptions(options, modelName, &args, &words); rc != 0) return rc;
    if (endsWith(modelName, ".pac")) {
      const int fd = ::open(modelName.c_str(), O_RDONLY | O_CLOEXEC);
      const Ref<Stream> packets(fd >= 0 ? fOpenStream(fd, 65536, STREAM_READ) : nullptr);
      if (packets.get() == nullptr) {
        // A descriptor that opened but gave no stream has no other owner, so it is closed here.
        if (fd >= 0) ::close(fd);
        Error("%s: cannot open '%s'\n", kProgram, modelName.c_str());
        return kPacketsUnusableExit;
      }
      if (picture->wantDepth) {
        Error("%s: a depth picture needs a model: '%s' is a packet file, whose polygons are already projected\n",
              kProgram, modelName.c_str());
        return kBadUsageExit;
      }
      // Packets are drawn as they are: no camera is chosen and no light, texture or ground is
      // worked out for them.
      return renderStream(args, packets.get(), picture);
    }
    Model model;
    if (loadModel(args.modelName, args.load, &model) != 0) return kBadModelExit;
    return renderModel(args, dirOf(modelName), &model, picture);
  });
}

RenderStatus renderModelCall(const std::vector<std::string>& options, const std::string& name, Model* model,
                             RenderedPicture* picture) {
  *picture = RenderedPicture{0, 0, {}, picture->wantDepth, {}};
  return caughtCall([&] {
    RenderArgs args;
    std::vector<std::string> words;
    if (const int rc = parseOptions(options, name, &args, &words); rc != 0) return rc;
    // There is no model file to take a directory from, so "." stands in for it.
    return renderModel(args, ".", model, picture);
  });
}

RenderStatus cameraCall(const std::vector<std::string>& options, const std::string& modelName, Model* model,
                        CameraSpec* camera) {
  return caughtCall([&] {
    RenderArgs args;
    std::vector<std::string> words;
    if (const int rc = parseOptions(options, modelName, &args, &words); rc != 0) return rc;
    // Declared outside the if because model may point at it until firstCamera has run.
    Model loaded;
    if (model == nullptr) {
      if (loadModel(args.modelName, args.load, &loaded) != 0) return kBadModelExit;
      model = &loaded;
    }
    return firstCamera(args, *model, camera) != 0 ? kBadCameraExit : 0;
  });
}
