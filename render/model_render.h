#pragma once
// The steps from a model to the packets of one view, as tavelle-render
// takes them; the Python module takes the same steps.
#include <string>
#include <vector>

#include "importer/camera.h"
#include "importer/model_load.h"
#include "importer/scene_build.h"
#include "polyscan/render_api.h"
#include "render/memory_packets.h"
#include "render/render_args.h"
#include "scene/light_list.h"

// The camera of the first view: the options, the model's own camera for
// what they leave open where it shows the model (its eye outside the
// model's box, most of the model in its view) or --camera model asks for
// it, else one placed to fit the model, with a line saying why. stored:
// whether the model's camera is used. 0, or 1 after a message.
int firstCamera(const RenderArgs& args, const Model& model, CameraSpec* spec, bool* stored = nullptr,
                const char* program = "tavelle-render");

// The lights of the options (parallel, and point lights turned parallel
// from the model's centre) and, with --model-lights, the model's own, in
// eye space; without any, the default key, fill and top lights.
std::vector<LightSpec> lightsFor(const char* program, const RenderArgs& args, const Model& model, const View& view);

// What the options change in the loaded model before it is placed: with
// --opaque no material lets light through, and with --flat each triangle's
// corners take its own geometric normal (turned to the side its corner
// normals are on), so that a facet is lit as the plane it lies in rather
// than as the mean of its smooth corners.
void prepareModel(const RenderArgs& args, Model* model);

// The renderer's options for a picture of the options' size, filter and
// threads (0: every core).
RenderOptions renderOptionsFor(const RenderArgs& args);

// Clips and projects the model as the camera sees it into scene, writes
// its packets into imported and bakes their lighting into baked. warn: say
// what looks wrong about the scene (once per run). tables are the texture
// tables' names (makeTextureTables). 0, or an exit code after a message:
// kBadCameraExit, kNothingInViewExit or kOutOfMemoryExit.
// What the run has chosen for its views: two-sided lighting for inward
// normals is decided at the first view baked (the caller bakes view 0's
// camera first where later views must agree), and whether the camera is
// the model's own, for the way out of "nothing in view".
struct ViewChoice {
  bool decided = false;
  bool twoSided = false;
  bool storedCamera = false;
};
int bakeView(const char* program, const RenderArgs& args, const Model& model, const std::vector<std::string>& tables,
             const CameraSpec& camera, bool warn, Scene* scene, MemoryPackets* imported, MemoryPackets* baked,
             ViewChoice* choice = nullptr);
// Most of the visible surface faces away from the eye: inward normals.
bool facesAway(const Scene& scene);
// Whether the frames may light faces from their back: asked for, or frame
// 0 (seen by camera) would choose it.
bool mayLightBacks(const RenderArgs& args, const Model& model, const CameraSpec& camera);
// The words that take the user from "nothing in view" to a picture.
const char* wayOut(const RenderArgs& args, const ViewChoice& choice);

// Makes the model's textures into table files in dir, named in names (the
// caller makes the directory and removes it). Reading the textures records
// their sizes in the model, which places the texture coordinates: make the
// tables before the frames. 0, or kWriteFailedExit after a message.
int makeTextureTables(const char* program, Model* model, const std::string& modelDir, const std::string& dir,
                      std::vector<std::string>* names);
// A new private directory for them under TMPDIR (or /tmp); false after a
// warning that the textures are left out.
bool makeTableDir(const char* program, std::string* dir);

// Whether the picture shows anything of the model; a band may rightly be
// empty, and the NULL filter draws no pixels.
bool anythingDrawn(const RenderArgs& args, const std::vector<uint8_t>& rgba);
// After a view with nothing drawn: 0 when the model is wholly transparent
// (warned about already), else kNothingInViewExit after a message.
int nothingDrawn(const char* program, const RenderArgs& args, const Model& model, const Scene& scene);
