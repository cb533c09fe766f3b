/*
 * Fills an ImportOptions from the command line and prints the usage text. parseImportArgs walks
 * the words, handing options to parseOption and taking the others as the model and output names.
 * One index is shared by the whole chain: whoever consumes values leaves it on the last word used,
 * and the loop steps past that. The first failure prints its message and ends the parse, leaving
 * the options partly filled.
 */
#include "importer/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "importer/option_values.h"
#include "runtime/error.h"

namespace {
constexpr const char* kProgram = "modelimport";

bool takeRaster(int argc, char** argv, int* i, CameraSpec* camera) {
  float v[2];
  if (!takeFloats(kProgram, argc, argv, i, 2, v)) return false;
  // The range is checked before the casts, since converting a float that int cannot hold is
  // undefined. Fractions are cut off: 640.9 gives 640, while 0.5 is refused.
  if (!(v[0] >= 1 && v[1] >= 1 && v[0] <= 32767 && v[1] <= 32767)) {
    Error("modelimport: -r: raster size must be 1 to 32767 each way\n");
    return false;
  }
  camera->width = static_cast<int>(v[0]);
  camera->height = static_cast<int>(v[1]);
  return true;
}

// Channels are checked and stored one at a time, so 10 20 300 fails with the first two already
// written. Fractions are dropped, 254.9 becoming 254.
bool takeColour(int argc, char** argv, int* i, uint8_t* colour) {
  float v[3];
  if (!takeFloats(kProgram, argc, argv, i, 3, v)) return false;
  for (int k = 0; k < 3; ++k) {
    if (!(v[k] >= 0 && v[k] <= 255)) {
      Error("modelimport: -c: colour values run from 0 to 255\n");
      return false;
    }
    colour[k] = static_cast<uint8_t>(v[k]);
  }
  return true;
}

bool takePositive(int argc, char** argv, int* i, float* out) {
  // Kept before takeFloats moves the index, so that the message names the option and not its
  // value.
  const char* option = argv[*i];
  if (!takeFloats(kProgram, argc, argv, i, 1, out)) return false;
  if (!(*out > 0)) {
    Error("modelimport: %s must be greater than 0\n", option);
    return false;
  }
  return true;
}

// Handles the option at argv[*i] and returns true with *i on the last word it used. Values are
// taken by count and not by look, so in -e -1 0 5 the -1 is read as a number and never as an
// option.
bool parseOption(int argc, char** argv, int* i, ImportOptions* o) {
  const char* arg = argv[*i];
  // The assignment is also the result: the flag becomes true just when all three numbers were
  // read.
  if (std::strcmp(arg, "-e") == 0) return (o->camera.haveEye = takeVec(kProgram, argc, argv, i, &o->camera.eye));
  if (std::strcmp(arg, "-t") == 0) return (o->camera.haveTarget = takeVec(kProgram, argc, argv, i, &o->camera.target));
  if (std::strcmp(arg, "-u") == 0) return takeVec(kProgram, argc, argv, i, &o->camera.up);
  if (std::strcmp(arg, "-v") == 0) return takeFloats(kProgram, argc, argv, i, 1, &o->camera.fovY);
  if (std::strcmp(arg, "-O") == 0) return (o->camera.ortho = true);
  if (std::strcmp(arg, "-r") == 0) return takeRaster(argc, argv, i, &o->camera);
  if (std::strcmp(arg, "-n") == 0) return takePositive(argc, argv, i, &o->camera.nearZ);
  if (std::strcmp(arg, "-f") == 0) return takePositive(argc, argv, i, &o->camera.farZ);
  if (std::strcmp(arg, "-F") == 0) {
    o->write.shaderID = 1;
    return true;
  }
  if (std::strcmp(arg, "-l") == 0) {
    if (!takeVec(kProgram, argc, argv, i, &o->write.lightDir)) return false;
    // parseImportArgs takes a zero length to mean that no direction was given, so an explicit 0 0
    // 0 has to be refused here.
    if (length(o->write.lightDir) <= 0) {
      Error("modelimport: -l: the light direction is zero\n");
      return false;
    }
    return (o->write.haveLight = true);
  }
  if (std::strcmp(arg, "-a") == 0) {
    if (!takeFloats(kProgram, argc, argv, i, 1, &o->load.creaseAngle)) return false;
    if (!(o->load.creaseAngle >= 0 && o->load.creaseAngle <= 180)) {
      Error("modelimport: -a: the crease angle runs from 0 to 180 degrees\n");
      return false;
    }
    return true;
  }
  if (std::strcmp(arg, "-U") == 0) {
    // Looks one word ahead and moves the index only once the axis is known. This lets -x, -y and
    // -z serve as values although they look like options.
    if (*i + 1 >= argc || parseUpAxis(argv[*i + 1], &o->load.upAxis) != 0) {
      Error("modelimport: -U needs one of x, y, z, -x, -y, -z\n");
      return false;
    }
    ++*i;
    return true;
  }
  if (std::strcmp(arg, "-A") == 0) {
    // Goes through a local so that the ambient share changes only when the value is in range.
    float a = 0;
    if (!takeFloats("modelimport", argc, argv, i, 1, &a)) return false;
    if (!(a >= 0 && a <= 1)) {
      Error("modelimport: -A: the ambient share runs from 0 to 1\n");
      return false;
    }
    o->write.ambient = a;
    return true;
  }
  if (std::strcmp(arg, "-2") == 0) {
    o->facing = Facing::twoSided;
    return true;
  }
  if (std::strcmp(arg, "-T") == 0) {
    if (*i + 1 >= argc || argv[*i + 1][0] == '\0') {
      Error("modelimport: -T needs the path the texture table names begin with\n");
      return false;
    }
    o->tablePrefix = argv[++*i];
    return true;
  }
  // A colour switches the light on too, even without -l; parseImportArgs then supplies the
  // direction if there is none.
  if (std::strcmp(arg, "-c") == 0) return (o->write.haveLight = takeColour(argc, argv, i, o->write.lightColour));
  Error("modelimport: unknown option '%s'\n", arg);
  return false;
}

}  // namespace

// Returns 0 on a match, or 1 with *axis untouched. The table is indexed by axis + 3: -z sits at 0
// and gives -3, y sits at 5 and gives 2. The middle slot only keeps that spacing, and a != 0 stops
// empty text from matching it.
int parseUpAxis(const char* text, int* axis) {
  static const char* const kNames[] = {"-z", "-y", "-x", "", "x", "y", "z"};
  for (int a = -3; a <= 3; ++a)
    if (a != 0 && std::strcmp(text, kNames[a + 3]) == 0) {
      *axis = a;
      return 0;
    }
  return 1;
}

// Returns 0, or 1 after a message. Options and file names may be mixed in any order. The names are
// kept as pointers into argv, which must live as long as they are used.
int parseImportArgs(int argc, char** argv, ImportOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone - counts as a file name, which lets it stand for the output.
    if (arg[0] == '-' && arg[1] != '\0') {
      if (!parseOption(argc, argv, &i, options)) return 1;
    } else if (options->modelName == nullptr) {
      options->modelName = arg;
    } else if (options->outName == nullptr) {
      options->outName = arg;
    } else {
      Error("modelimport: too many file names ('%s')\n", arg);
      return 1;
    }
  }
  // The output name is filled only after the model name, so this one test catches either missing.
  if (options->outName == nullptr) {
    Error("modelimport: needs a model file and an output packet file\n");
    return 1;
  }
  // A colour alone lights from the usual direction.
  if (options->write.haveLight && length(options->write.lightDir) <= 0) options->write.lightDir = {1, 1, -1};
  return 0;
}

// The defaults and ranges quoted here are plain text, so a change to the checks above or to a
// default needs its line changed too.
void printImportUsage() {
  Error("usage: modelimport [options] model out.pac\n");
  Error("  Turns a 3D model (OBJ, PLY, STL, glTF, ...) into a packet file for polyscan\n");
  Error("  and litbake: clipped to the view, in device coordinates, one shader per material.\n");
  Error("  -e x y z   eye position (default: in front of the model, far enough to fit it)\n");
  Error("  -t x y z   point looked at (default: the centre of the model's box)\n");
  Error("  -u x y z   up direction (default 0 1 0)\n");
  Error("  -v deg     vertical field of view (default 45)\n");
  Error("  -O         orthographic view: the fitted model fills it, else it spans\n");
  Error("             what the field of view spans at the target\n");
  Error("  -r w h     raster size the picture is meant for; sets the aspect (default 640 480)\n");
  Error("  -n z, -f z near and far plane distances (default: fitted to the model)\n");
  Error("  -F         flat shading instead of gouraud\n");
  Error("  -l x y z   direction towards a parallel light, in view space (x right, y up,\n");
  Error("             z into the screen; default light 1 1 -1)\n");
  Error("  -c r g b   light colour, 0 to 255 (default 255 255 255)\n");
  Error("  -A share   ambient share of the surface colour, 0 to 1, diffuse light taking\n");
  Error("             the rest (default: the shaders' own, 0.375 for gouraud)\n");
  Error("  -a deg     crease angle: made normals stay sharp across sharper edges (default 60)\n");
  Error("  -U axis    the model's up axis, x, y, z, -x, -y or -z (default: from the file)\n");
  Error("  -2         two-sided: light faces whose normals point away from the eye from their other side\n");
  Error("  -T path    texture tables are path0.mip, path1.mip, ... (default: out_tex0.mip,\n");
  Error("             ... next to out.pac; needed for textures when out.pac is -)\n");
  Error("  Textures become mip-map tables: render with STBLPATH set to their directory.\n");
  Error("  Exit codes: 0 written, 1 bad usage, 2 model unreadable, 3 bad camera,\n");
  Error("  4 nothing of the model in view, 5 output not written.\n");
}
