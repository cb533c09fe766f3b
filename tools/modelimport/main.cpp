#include <string>
#include <string_view>
#include <vector>

#include "image/picture_name.h"
#include "importer/camera.h"
#include "importer/import_checks.h"
#include "importer/model_load.h"
#include "importer/options.h"
#include "importer/project.h"
#include "importer/scene_build.h"
#include "importer/scene_write.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
// The exit codes, which the usage lists.
constexpr int kDoneExit = 0;           // written
constexpr int kBadUsageExit = 1;       // the command line is wrong
constexpr int kBadModelExit = 2;       // the model cannot be read
constexpr int kBadCameraExit = 3;      // no view can be made of the camera
constexpr int kNothingInViewExit = 4;  // nothing of the model in view
constexpr int kWriteFailedExit = 5;    // the packet file not written

void importUsage() {
  printImportUsage();
  ourExit(kBadUsageExit);
}

// The output is a packet file ("-": standard output, as for litbake); a name
// that promises a picture is a mistake caught before the model is read.
void checkOutName(const char* name) {
  const NamedFormat named = formatNamedBy(name);
  if (named.kind == NamedKind::none) return;
  Error("modelimport: '%s' names a %s file, but modelimport writes a packet file (*.pac) for litbake and "
        "polyscan\n",
        name, named.format);
  ourExit(kWriteFailedExit);
}

// The tables of out.pac are out_tex0.mip, out_tex1.mip ... beside it; -T
// names them: its directory part holds them, its file part begins them.
struct TablePlace {
  std::string dir, prefix;
};
TablePlace tablePlace(const ImportOptions& options) {
  if (options.tablePrefix != nullptr) {
    const std::string path = options.tablePrefix;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
  }
  const std::string outName = options.outName;
  const size_t slash = outName.find_last_of('/');
  std::string base = slash == std::string::npos ? outName : outName.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return {dirOf(outName), base + "_tex"};
}
}  // namespace

int main(int argc, char** argv) {
  setUsageRoutine(importUsage);
  ImportOptions options;
  if (argc == 2 && (argv[1] == std::string_view("-h") || argv[1] == std::string_view("--help"))) usage();
  if (parseImportArgs(argc, argv, &options) != 0) usage();
  checkOutName(options.outName);
  Model model;
  if (loadModel(options.modelName, options.load, &model) != 0) ourExit(kBadModelExit);
  View view;
  if (setupView(options.camera, model.boxMin, model.boxMax, &view) != 0) ourExit(kBadCameraExit);
  const bool toStdout = std::string_view(options.outName) == "-";
  if (toStdout && options.tablePrefix == nullptr && !model.textures.empty()) {
    Error("modelimport: '%s' has textures, whose tables are named after the output file: with '-' as the "
          "output name them with -T path\n",
          options.modelName);
    ourExit(kWriteFailedExit);
  }
  std::vector<TextureImage> images;
  loadTextureImages("modelimport", &model, dirOf(options.modelName), &images);
  const Projection proj = projectionOf(view, maxTexCoord(model));
  Scene scene;
  buildScene(model, view, proj, &scene, options.facing);
  if (scene.polys.empty()) {
    Error("modelimport: none of the %d triangles of '%s' is in view\n", static_cast<int>(model.tris.size()),
          options.modelName);
    ourExit(kNothingInViewExit);
  }
  warnAboutScene("modelimport", options.modelName, model, scene, options.facing == Facing::twoSided);
  if (!(scene.area > 0)) {
    Error("modelimport: WARNING the %d polygons of '%s' in view are all seen edge-on: nothing would be "
          "drawn\n",
          static_cast<int>(scene.polys.size()), options.modelName);
    ourExit(kNothingInViewExit);
  }
  const TablePlace tables = tablePlace(options);
  if (writeTextureTables(model, images, tables.dir, tables.prefix, false, &options.write.tableNames) != 0)
    ourExit(kWriteFailedExit);
  if (writeScene(options.outName, scene, model.materials, proj, options.write) != 0) ourExit(kWriteFailedExit);
  ourExit(kDoneExit);
}
