#include <string_view>

#include "image/picture_name.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "tools/modelimport/camera.h"
#include "tools/modelimport/model_load.h"
#include "tools/modelimport/options.h"
#include "tools/modelimport/project.h"
#include "tools/modelimport/scene_build.h"
#include "tools/modelimport/scene_write.h"

namespace {
void importUsage() {
  printImportUsage();
  ourExit(kImportUsage);
}

// The output is a packet file ("-": standard output, as for litbake); a name
// that promises a picture is a mistake caught before the model is read.
void checkOutName(const char* name) {
  const NamedFormat named = formatNamedBy(name);
  if (named.kind == NamedKind::none) return;
  Error("modelimport: '%s' names a %s file, but modelimport writes a packet file (*.pac) for litbake and "
        "polyscan\n",
        name, named.format);
  ourExit(kImportWriteFailed);
}
}  // namespace

int main(int argc, char** argv) {
  setUsageRoutine(importUsage);
  ImportOptions options;
  if (argc == 2 && (argv[1] == std::string_view("-h") || argv[1] == std::string_view("--help"))) usage();
  if (parseImportArgs(argc, argv, &options) != 0) usage();
  checkOutName(options.outName);
  Model model;
  if (loadModel(options.modelName, &model) != 0) ourExit(kImportBadModel);
  View view;
  if (setupView(options.camera, model.boxMin, model.boxMax, &view) != 0) ourExit(kImportBadCamera);
  const Projection proj = projectionOf(view);
  Scene scene;
  buildScene(model, view, proj, &scene);
  if (scene.polys.empty()) {
    Error("modelimport: none of the %d triangles of '%s' is in view\n", static_cast<int>(model.tris.size()),
          options.modelName);
    ourExit(kImportNothingInView);
  }
  if (writeScene(options.outName, scene, model.materials, proj, options.write) != 0) ourExit(kImportWriteFailed);
  ourExit(kImportDone);
}
