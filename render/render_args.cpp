/*
 * Turns the command line into a RenderArgs and prints the help. parseRenderArgs walks the words,
 * collecting plain ones as file names and handing options to parseOption, which deals with some
 * itself and offers the rest to one group parser after another. They all share the index i:
 * whoever takes values leaves it on the last word used, and the loop steps on from there. Only
 * when every word is read do checkNames and then checkParts judge combinations, so the order of
 * options does not matter to those checks. A failure prints its message where it is found and
 * travels up as a plain result.
 */
#include "render/render_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "display/filter_kinds.h"
#include "importer/option_values.h"
#include "importer/options.h"
#include "polyscan/render_api.h"
#include "runtime/error.h"

namespace {
constexpr const char* kProgram = "tavelle-render";

// The filter kinds -f takes, in the order of their types.
const FilterKind& filterKindAt(int i) { return *filterKindOf(int16_t(kFirstFilterType + i)); }

// "NULL, NHNV, ..., BOX16F, 0 to 8": the names, then the numbers' range.
std::string filterNames() {
  std::string names;
  int lowest = 0, highest = 0;
  bool numbered = false;
  for (int i = 0; i < kFilterKindCount; ++i) {
    const FilterKind& k = filterKindAt(i);
    // A kind whose name starts with a digit is left out of the list of names and shows up only
    // through the range at the end. A named kind that also has a number counts in both.
    const bool digits = k.name[0] >= '0' && k.name[0] <= '9';
    if (!digits) names += std::string(names.empty() ? "" : ", ") + k.name;
    if (digits || k.number != nullptr) {
      // The first numbered kind sets both bounds. Comparing with the initial zeros instead would
      // pull 0 into a range that does not contain it.
      lowest = numbered ? std::min(lowest, int(k.type)) : k.type;
      highest = numbered ? std::max(highest, int(k.type)) : k.type;
      numbered = true;
    }
  }
  if (numbered) names += ", " + std::to_string(lowest) + " to " + std::to_string(highest);
  return names;
}

// The help's -f lines: each name with its number, filled to the help's width.
void printFilterChoices() {
  constexpr size_t kWidth = 84;
  // As wide as the option column, so that continued lines start under the first line's
  // description.
  const std::string indent(26, ' ');
  std::string line = "  -f, --filter TYPE       anti-aliasing filter:";
  for (int i = 0; i < kFilterKindCount; ++i) {
    const FilterKind& k = filterKindAt(i);
    std::string item = k.name;
    if (k.number != nullptr) item += std::string(" (") + k.number + ")";
    // The last kind but one gets " or", the earlier ones a comma and the last nothing, which reads
    // as "A, B or C".
    item += i + 2 == kFilterKindCount ? " or" : i + 1 < kFilterKindCount ? "," : "";
    // The 1 is the space that would join the item to the line. An item that does not fit moves
    // down whole, so a name stays together with its number.
    if (line.size() + 1 + item.size() > kWidth) {
      std::printf("%s\n", line.c_str());
      line = indent + item;
    } else {
      line += " " + item;
    }
  }
  std::printf("%s\n", line.c_str());
}

// Reads a float and insists that it is whole: 90 passes, 90.5 does not. The ranges asked for here
// end at 32767 or below, well inside what a float holds exactly. *out is written only on success.
bool takeInt(int argc, char** argv, int* i, int lo, int hi, int* out) {
  float v;
  // Kept for the message, because takeFloats moves *i on to the value.
  const char* option = argv[*i];
  if (!takeFloats(kProgram, argc, argv, i, 1, &v)) return false;
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // as well.
  if (!(v >= lo && v <= hi) || v != std::floor(v)) {
    Error("tavelle-render: %s takes a whole number from %d to %d\n", option, lo, hi);
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

// Checks each value against the same limits and stores neither unless both pass. How the two
// relate to each other, such as first frame to last, is left to checkParts.
bool takeIntPair(int argc, char** argv, int* i, int lo, int hi, int* first, int* second) {
  float v[2];
  const char* option = argv[*i];
  if (!takeFloats(kProgram, argc, argv, i, 2, v)) return false;
  for (float x : v)
    if (!(x >= lo && x <= hi) || x != std::floor(x)) {
      Error("tavelle-render: %s takes two whole numbers from %d to %d\n", option, lo, hi);
      return false;
    }
  *first = static_cast<int>(v[0]);
  *second = static_cast<int>(v[1]);
  return true;
}

// A look ahead that takes nothing: callers use it to decide whether optional values follow an
// option or the next word belongs to something else.
bool isNumber(const char* text) {
  float v;
  return parseFloat(text, &v);
}

// Rounds to the nearest whole value, so 127.6 becomes 128. On a bad value the entries before it
// are already in out; the callers then give up the whole parse, so that partial colour is not
// used.
bool takeColour(const char* option, const float* v, int n, uint8_t* out) {
  for (int k = 0; k < n; ++k) {
    if (!(v[k] >= 0 && v[k] <= 255)) {
      Error("tavelle-render: %s: colour values run from 0 to 255\n", option);
      return false;
    }
    out[k] = static_cast<uint8_t>(std::lround(v[k]));
  }
  return true;
}

// --light dx dy dz [r g b], --point-light x y z [r g b]
bool takeLight(int argc, char** argv, int* i, RenderArgs* a, bool point) {
  const char* option = argv[*i];
  // The last three values are the default colour, white, which stays when no colour follows.
  float v[6] = {0, 0, 0, 255, 255, 255};
  if (!takeFloats(kProgram, argc, argv, i, 3, v)) return false;
  // *i now stands on the third coordinate. A colour is read only if three more words exist and the
  // next is a number: in "-l 1 1 -2.5 model.obj out.png" the next word is a name, so the light
  // stays white. Once the first is a number, all three must be readable.
  if (*i + 3 < argc && isNumber(argv[*i + 1]) && !takeFloats(kProgram, argc, argv, i, 3, v + 3)) return false;
  // Only a parallel light needs a length, since zero gives no direction. For a point light the
  // same values are a position, the origin, and are accepted.
  if (!point && std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) <= 0) {
    Error("tavelle-render: %s: the light direction is zero\n", option);
    return false;
  }
  // Parallel and point lights share this one limit, tested before the push so that the list does
  // not grow beyond it.
  if (a->lights.size() >= kMaxRenderLights) {
    Error("tavelle-render: at most %d lights\n", kMaxRenderLights);
    return false;
  }
  RenderLight l{{v[0], v[1], v[2]}, {}, point};
  if (!takeColour(option, v + 3, 3, l.colour)) return false;
  a->lights.push_back(l);
  return true;
}

// --background r g b [a]
bool takeBackground(int argc, char** argv, int* i, RenderArgs* a) {
  const char* option = argv[*i];
  // Alpha starts at 255, so a background given as three values is opaque.
  float v[4] = {0, 0, 0, 255};
  if (!takeFloats(kProgram, argc, argv, i, 3, v)) return false;
  if (*i + 1 < argc && isNumber(argv[*i + 1]) && !takeFloats(kProgram, argc, argv, i, 1, v + 3)) return false;
  // The flag takes the result of the check and is thus set only when all four values are in range.
  return (a->haveBackground = takeColour(option, v, 4, a->background));
}

// Takes the next word whatever it looks like, even one that begins with a dash, which is how "-"
// can be given as a name. The result points into argv rather than to a copy.
bool takeText(int argc, char** argv, int* i, const char** out) {
  if (*i + 1 >= argc) {
    Error("tavelle-render: %s needs a value\n", argv[*i]);
    return false;
  }
  *out = argv[++*i];
  return true;
}

bool is(const char* arg, const char* shortName, const char* longName) {
  return (shortName != nullptr && std::strcmp(arg, shortName) == 0) || std::strcmp(arg, longName) == 0;
}

// -s W H, or -s WxH in one word.
bool takeSize(int argc, char** argv, int* i, float v[2]) {
  if (*i + 1 < argc) {
    const char* word = argv[*i + 1];
    const char* x = std::strpbrk(word, "xX");
    // An x at the very start leaves no width, so such a word is not read as WxH and goes on to
    // takeFloats. For "640x480" the split gives "640" and "480".
    if (x != nullptr && x != word) {
      const std::string w(word, x), h(x + 1);
      if (!parseFloat(w.c_str(), &v[0]) || !parseFloat(h.c_str(), &v[1])) {
        Error("tavelle-render: %s: '%s' is not a size (W H, or WxH)\n", argv[*i], word);
        return false;
      }
      // Steps over the single word by hand, as takeFloats was not called on this path. The limits
      // and the whole-number test are applied by parseOption to both spellings.
      ++*i;
      return true;
    }
  }
  return takeFloats(kProgram, argc, argv, i, 2, v);
}

// The text in range only completes the message and must be kept in step with lo and hi by hand.
// *out already holds the value when the range test refuses it, so callers must not use it after
// false.
bool takeFloatIn(int argc, char** argv, int* i, float lo, float hi, const char* range, float* out) {
  const char* option = argv[*i];
  if (!takeFloats(kProgram, argc, argv, i, 1, out)) return false;
  if (!(*out >= lo && *out <= hi)) {
    Error("tavelle-render: %s takes %s\n", option, range);
    return false;
  }
  return true;
}

// The options of the picture's form. -1 when arg is none of them, else 1
// taken, 0 after a message.
int takeOutputOption(int argc, char** argv, int* i, OutputArgs* out) {
  const char* arg = argv[*i];
  const char* text = nullptr;
  if (is(arg, nullptr, "--format")) {
    if (!takeText(argc, argv, i, &text)) return 0;
    if (!formatByWord(text, &out->format)) {
      Error("tavelle-render: --format takes png, jpeg, ppm or 6tv (native), not '%s'\n", text);
      return 0;
    }
    out->haveFormat = true;
    return 1;
  }
  if (is(arg, "-q", "--quality")) return takeInt(argc, argv, i, 1, 100, &out->quality) ? 1 : 0;
  if (is(arg, nullptr, "--mask")) return takeText(argc, argv, i, &out->maskName) ? 1 : 0;
  if (is(arg, nullptr, "--depth-range")) {
    const char* option = argv[*i];
    float v[2];
    if (!takeFloats(kProgram, argc, argv, i, 2, v)) return 0;
    // 2 10 passes; 10 2 and 5 5 do not. Testing FAR for being finite covers NEAR too, as NEAR must
    // be smaller, and NaN fails the comparisons.
    if (!(v[0] >= 0 && v[1] > v[0] && std::isfinite(v[1]))) {
      Error("tavelle-render: %s takes NEAR FAR, 0 <= NEAR < FAR\n", option);
      return 0;
    }
    out->depthNear = v[0];
    out->depthFar = v[1];
    return (out->haveDepthRange = true), 1;
  }
  if (is(arg, nullptr, "--depth")) {
    if (!takeText(argc, argv, i, &out->depthName)) return 0;
    if (std::strcmp(out->depthName, "-") == 0) {
      Error("tavelle-render: --depth names a file (.png, or .pfm for floats), not standard output\n");
      return 0;
    }
    return 1;
  }
  return -1;
}

// The orbit camera's options, as takeOutputOption.
int takeOrbitOption(int argc, char** argv, int* i, OrbitArgs* o) {
  const char* arg = argv[*i];
  if (is(arg, nullptr, "--azimuth"))
    return (o->haveAzimuth = takeFloatIn(argc, argv, i, -3600, 3600, "degrees from -3600 to 3600", &o->azimuth));
  // The bool becomes this function's result, 1 for taken or 0 after a message, and at the same
  // time tells orbitCamera to let the angle replace the preset's. Thus --view iso --elevation 10
  // keeps azimuth 45 but uses elevation 10, in whichever order they are given.
  if (is(arg, nullptr, "--elevation"))
    return (o->haveElevation = takeFloatIn(argc, argv, i, -90, 90, "degrees from -90 to 90", &o->elevation));
  if (is(arg, nullptr, "--orbit")) {
    // The option's own position, needed for the second message after *i has moved over both
    // values.
    const int at = *i;
    if (!takeFloatIn(argc, argv, i, -3600, 3600, "an azimuth from -3600 to 3600 degrees", &o->azimuth)) return 0;
    float el;
    if (!takeFloats(kProgram, argc, argv, i, 1, &el)) return 0;
    if (!(el >= -90 && el <= 90)) {
      Error("tavelle-render: %s: the elevation runs from -90 to 90 degrees\n", argv[at]);
      return 0;
    }
    o->elevation = el;
    // Set only once both angles have passed, unlike the single options, which set their flag from
    // one value.
    o->haveAzimuth = o->haveElevation = true;
    return 1;
  }
  // The lower limit keeps the eye off the target, where there would be no direction to look in.
  if (is(arg, nullptr, "--distance"))
    return (o->haveDistance = takeFloatIn(argc, argv, i, 1e-6f, 1e30f, "a distance above 0", &o->distance));
  if (is(arg, nullptr, "--margin"))
    return (o->haveMargin = takeFloatIn(argc, argv, i, 0, 10, "a share of the model's size from 0 to 10", &o->margin));
  // fittedDistance and fittedHalf divide by the zoom, so the range has to leave out 0.
  if (is(arg, nullptr, "--zoom")) return takeFloatIn(argc, argv, i, 0.01f, 100, "a factor from 0.01 to 100", &o->zoom);
  if (is(arg, nullptr, "--view")) {
    const char* text = nullptr;
    if (!takeText(argc, argv, i, &text)) return 0;
    // Must hold the same names as the table in presetAngles, which leaves the angles unchanged for
    // a name it does not know. The preset stored is the pointer from this static table, not the
    // word in argv.
    static const char* const kPresets[] = {"front", "back", "left", "right", "side", "top", "bottom", "iso"};
    for (const char* p : kPresets)
      if (std::strcmp(text, p) == 0) return (o->preset = p), 1;
    Error("tavelle-render: --view takes front, back, left, right, side, top, bottom or iso\n");
    return 0;
  }
  return -1;
}

// --shadows; --ground [R G B | checker [R G B [R G B]]], as takeOutputOption.
int takeLookOption(int argc, char** argv, int* i, LookArgs* look) {
  const char* arg = argv[*i];
  if (is(arg, nullptr, "--shadows")) return (look->shadows = true), 1;
  if (!is(arg, nullptr, "--ground")) return -1;
  GroundSpec& g = look->ground;
  // The ground is on even if nothing follows the option; any colour not given keeps the value it
  // had in GroundSpec.
  g.on = true;
  if (*i + 1 < argc && std::strcmp(argv[*i + 1], "checker") == 0) {
    g.checker = true;
    ++*i;
  }
  // Fills the main colour first, then the second one, which only a checker reaches. "--ground
  // checker 255 255 255 0 0 0" sets both; without "checker" the loop ends after one colour. A next
  // word that is not a number, or fewer than three words left, ends it without an error.
  for (uint8_t* colour : {g.colour, g.second}) {
    if (!(*i + 3 < argc && isNumber(argv[*i + 1]))) break;
    float v[3];
    if (!takeFloats(kProgram, argc, argv, i, 3, v) || !takeColour(arg, v, 3, colour)) return 0;
    if (!g.checker) break;
  }
  return 1;
}

// The options of a run over many models, as takeOutputOption.
int takeBatchOption(int argc, char** argv, int* i, BatchArgs* b) {
  const char* arg = argv[*i];
  // Only noted here. Whether the name is a directory or a single picture depends on how many
  // models there are, which checkNames decides at the end.
  if (is(arg, "-o", "--output-dir")) return takeText(argc, argv, i, &b->outDir) ? 1 : 0;
  if (is(arg, nullptr, "--model-list")) return takeText(argc, argv, i, &b->listName) ? 1 : 0;
  if (is(arg, nullptr, "--thumbnail")) return takeInt(argc, argv, i, 1, 32767, &b->thumbnail) ? 1 : 0;
  return -1;
}

// Takes the option at argv[*i] with its values and leaves *i on the last word used. Returns false
// after a message. Many flags are set and returned in one expression, so the value assigned is
// also the result.
bool parseOption(int argc, char** argv, int* i, RenderArgs* a) {
  const char* arg = argv[*i];
  CameraSpec& cam = a->camera;
  const char* text = nullptr;
  if (is(arg, "-h", "--help")) return (a->showHelp = true);
  if (is(arg, "-V", "--version")) return (a->showVersion = true);
  if (is(arg, "-s", "--size")) {
    float v[2];
    if (!takeSize(argc, argv, i, v)) return false;
    // The size arrives as floats from takeSize; 0, fractions and NaN are all refused before the
    // conversion to int.
    if (!(v[0] >= 1 && v[1] >= 1 && v[0] <= 32767 && v[1] <= 32767) || v[0] != std::floor(v[0]) ||
        v[1] != std::floor(v[1])) {
      Error("tavelle-render: %s: the size is 1 to 32767 whole pixels each way\n", arg);
      return false;
    }
    cam.width = static_cast<int>(v[0]);
    cam.height = static_cast<int>(v[1]);
    return true;
  }
  if (is(arg, "-f", "--filter")) {
    if (!takeText(argc, argv, i, &text)) return false;
    if (!filterTypeByName(text, &a->filterType)) {
      Error("tavelle-render: unknown filter '%s' (%s)\n", text, filterNames().c_str());
      return false;
    }
    return true;
  }
  if (is(arg, nullptr, "--eye")) return (cam.haveEye = takeVec(kProgram, argc, argv, i, &cam.eye));
  if (is(arg, nullptr, "--target")) return (cam.haveTarget = takeVec(kProgram, argc, argv, i, &cam.target));
  if (is(arg, nullptr, "--up")) return (a->haveUp = takeVec(kProgram, argc, argv, i, &cam.up));
  if (is(arg, nullptr, "--fov")) return (a->haveFov = takeFloats(kProgram, argc, argv, i, 1, &cam.fovY));
  if (is(arg, nullptr, "--ortho")) return (cam.ortho = true);
  if (is(arg, nullptr, "--camera")) {
    if (!takeText(argc, argv, i, &text)) return false;
    if (std::strcmp(text, "auto") != 0 && std::strcmp(text, "model") != 0) {
      Error("tavelle-render: --camera takes 'auto' or 'model'\n");
      return false;
    }
    // Both flags are set each time, so when the option is repeated the last one decides and the
    // two cannot both be true.
    a->autoCamera = std::strcmp(text, "auto") == 0;
    a->modelCamera = !a->autoCamera;
    return true;
  }
  if (is(arg, "-l", "--light")) return takeLight(argc, argv, i, a, false);
  if (is(arg, nullptr, "--point-light")) return takeLight(argc, argv, i, a, true);
  if (is(arg, nullptr, "--ambient")) {
    if (!takeFloats(kProgram, argc, argv, i, 1, &a->ambient)) return false;
    if (!(a->ambient >= 0 && a->ambient <= 1)) {
      Error("tavelle-render: --ambient: the ambient share runs from 0 to 1\n");
      return false;
    }
    return true;
  }
  if (is(arg, nullptr, "--model-lights")) return (a->modelLights = true);
  if (is(arg, "-b", "--background")) return takeBackground(argc, argv, i, a);
  if (is(arg, nullptr, "--crease")) {
    if (!takeFloats(kProgram, argc, argv, i, 1, &a->load.creaseAngle)) return false;
    if (!(a->load.creaseAngle >= 0 && a->load.creaseAngle <= 180)) {
      Error("tavelle-render: --crease runs from 0 to 180 degrees\n");
      return false;
    }
    return true;
  }
  if (is(arg, nullptr, "--up-axis")) {
    if (!takeText(argc, argv, i, &text)) return false;
    if (parseUpAxis(text, &a->load.upAxis) != 0) {
      Error("tavelle-render: --up-axis takes x, y, z, -x, -y or -z\n");
      return false;
    }
    return true;
  }
  if (is(arg, nullptr, "--two-sided")) return (a->twoSided = true);
  if (is(arg, nullptr, "--one-sided")) return (a->oneSided = true);
  if (is(arg, nullptr, "--flat")) return (a->flat = true);
  if (is(arg, nullptr, "--opaque")) return (a->opaque = true);
  if (is(arg, nullptr, "--no-textures")) return (a->noTextures = true);
  if (is(arg, "-j", "--threads")) return takeInt(argc, argv, i, 1, 256, &a->threads);
  if (is(arg, nullptr, "--frames")) return takeInt(argc, argv, i, 1, 9999, &a->frames);
  // The upper limit is the last frame of the longest turntable, 9999 frames counted from 0.
  // Whether the range fits the --frames actually given is tested in checkParts.
  if (is(arg, nullptr, "--frame-range")) return takeIntPair(argc, argv, i, 0, 9998, &a->firstFrame, &a->lastFrame);
  if (is(arg, nullptr, "--band") || is(arg, nullptr, "--slab")) return (a->haveBand = takeIntPair(argc, argv, i, 0, 32767, &a->band, &a->bands));
  if (is(arg, nullptr, "--list-files")) return (a->listFiles = true);
  if (is(arg, nullptr, "--no-progress")) {
    // Needs its own return: the assign-and-return form of the other flags would yield false here
    // and look like a failure.
    a->progress = false;
    return true;
  }
  // In these groups -1 passes the option on to the next parser, while 0 and 1 end the search here.
  // A 0 becomes false without another message, since the group has already printed one. The
  // unknown option message is reached only when every group has declined.
  if (int taken = takeOutputOption(argc, argv, i, &a->output); taken >= 0) return taken == 1;
  if (int taken = takeOrbitOption(argc, argv, i, &a->orbit); taken >= 0) return taken == 1;
  if (int taken = takeBatchOption(argc, argv, i, &a->batch); taken >= 0) return taken == 1;
  if (int taken = takeLightingOption(argc, argv, i, &a->lighting); taken >= 0) return taken == 1;
  if (int taken = takeLookOption(argc, argv, i, &a->look); taken >= 0) return taken == 1;
  Error("tavelle-render: unknown option '%s' (see --help)\n", arg);
  return false;
}

// --frame-range and --band name parts of what the other options ask for.
int checkParts(const RenderArgs& a) {
  if (a.output.haveDepthRange && a.output.depthName == nullptr) {
    Error("tavelle-render: --depth-range scales the depth picture: give --depth FILE too\n");
    return 1;
  }
  // takeIntPair lets no negative number through, so a last frame of 0 or more shows that the
  // option was given.
  if (a.lastFrame >= 0) {
    // --frames accepts nothing below 1, which leaves 0 to mean that no turntable was asked for.
    if (a.frames == 0) {
      Error("tavelle-render: --frame-range picks frames of a turntable: give --frames too\n");
      return 1;
    }
    // With --frames 36, the range 0 35 passes and 35 36 does not. The first frame needs no lower
    // test, as the option's own limits keep it at 0 or more.
    if (a.firstFrame > a.lastFrame || a.lastFrame >= a.frames) {
      Error("tavelle-render: --frame-range %d %d: the frames of --frames %d are 0 to %d, first to last\n",
            a.firstFrame, a.lastFrame, a.frames, a.frames - 1);
      return 1;
    }
  }
  if (a.haveBand) {
    // The option's limits allow 0 for either number because the band itself counts from 0, so the
    // number of bands is tested separately.
    if (a.bands < 1) {
      Error("tavelle-render: --band %d %d: N is the number of bands, at least 1\n", a.band, a.bands);
      return 1;
    }
    if (a.frames > 0) {
      Error("tavelle-render: --band renders part of one picture; it does not go with --frames\n");
      return 1;
    }
    if (a.output.depthName != nullptr) {
      Error("tavelle-render: --depth writes the whole picture's depth; it does not go with --band\n");
      return 1;
    }
    if (a.filterType < 0) {
      Error("tavelle-render: the NULL filter renders no pixels, so there are no bands to write\n");
      return 1;
    }
    // With 480 rows, --band 479 480 is the last that passes. More bands than rows would leave some
    // of them without a single row.
    if (a.band >= a.bands || a.bands > a.camera.height) {
      Error("tavelle-render: --band %d %d: band numbers run from 0 to N - 1, and N is at most the %d rows\n",
            a.band, a.bands, a.camera.height);
      return 1;
    }
  }
  return 0;
}

// The file names: model and picture, or with -o the models (and the
// list's) and a directory for their pictures.
int checkNames(RenderArgs* a) {
  BatchArgs& b = a->batch;
  // Done after all options are read, so the thumbnail replaces a --size wherever that stood.
  // checkParts compares bands with this height and therefore has to run later.
  if (b.thumbnail > 0) a->camera.width = a->camera.height = b.thumbnail;
  if (a->orbit.any() && a->camera.haveEye) {
    Error("tavelle-render: --eye and the orbit (--view, --orbit, --azimuth, --elevation, --distance) both place "
          "the eye: give one\n");
    return 1;
  }
  // One model and -o NAME with a picture's extension: NAME is its picture,
  // unless a directory of that name is there.
  PictureFormat named;
  std::error_code ec;
  // "crate.obj -o out.png" becomes the two names crate.obj and out.png, and is then handled by the
  // plain form below. The error code version of is_directory returns false for a path that does
  // not exist instead of throwing. The format found is not used; only the fact that the extension
  // is known matters.
  if (b.outDir != nullptr && b.models.size() == 1 && b.listName == nullptr && std::strcmp(b.outDir, "-") != 0 &&
      formatOfName(b.outDir, &named) && !std::filesystem::is_directory(b.outDir, ec)) {
    b.models.push_back(b.outDir);
    b.outDir = nullptr;
  }
  if (b.outDir == nullptr) {
    if (b.listName != nullptr) {
      Error("tavelle-render: --model-list names models for a directory of pictures: give -o DIR too\n");
      return 1;
    }
    if (b.models.size() > 2) {
      Error("tavelle-render: too many file names ('%s'); many models go with -o DIR\n", b.models[2]);
      return 1;
    }
    if (b.models.size() < 2) {
      Error("tavelle-render: needs a model file and an output picture (see --help)\n");
      return 1;
    }
    a->modelName = b.models[0];
    a->outName = b.models[1];
    // Emptied once both names are taken, so that models lists only the inputs of a directory run.
    // The strings themselves are in argv and outlive the list.
    b.models.clear();
    return 0;
  }
  if (b.models.empty() && b.listName == nullptr) {
    Error("tavelle-render: -o %s: name the models to render (or --model-list FILE)\n", b.outDir);
    return 1;
  }
  // Bands, a mask and standard output each stand for one single output, which a run with a picture
  // for each model cannot share.
  if (a->bands > 0 || a->output.maskName != nullptr || std::strcmp(b.outDir, "-") == 0) {
    Error("tavelle-render: -o DIR writes one picture per model: --band, --mask and standard output do not go "
          "with it\n");
    return 1;
  }
  return 0;
}

// Options that change how a picture is made, not what it shows.
bool shapesPixels(const char* option) {
  for (const char* other : {"--band", "--slab", "--frame-range", "-j", "--threads", "--no-progress", "--list-files"})
    if (std::strcmp(option, other) == 0) return false;
  return true;
}

}  // namespace

// Returns 0 when args is ready to use or help or version was asked for, and 1 after a message.
int parseRenderArgs(int argc, char** argv, RenderArgs* args) {
  bool names = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Only the first "--" acts as a marker; after it every word is a file name, a second "--"
    // included. A lone "-" counts as a name even before the marker.
    if (!names && std::strcmp(arg, "--") == 0) {
      names = true;
    } else if (!names && arg[0] == '-' && arg[1] != '\0') {
      const int first = i;
      if (!parseOption(argc, argv, &i, args)) return 1;
      // Leaves at once, before the names are checked, so that --help works without a model. Words
      // after it are not looked at.
      if (args->showHelp || args->showVersion) return 0;
      if (shapesPixels(arg))
        for (int k = first; k <= i; ++k) args->optionText.append(argv[k]).push_back('\0');
    } else {
      args->batch.models.push_back(arg);
    }
  }
  // The order matters: checkNames may replace the picture's height, which checkParts then reads.
  return checkNames(args) != 0 ? 1 : checkParts(*args);
}

namespace {
// The examples and the manual lie beside an installed program's bin/
// directory, under share/; run from the build tree it names the prefix.
void printWhereFilesAre() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path examples;
  // Goes up from the program's file past its directory: /usr/local/bin/tavelle-render gives
  // /usr/local/share/tavelle/examples. If the link cannot be read, the path stays empty and the
  // general text below is printed.
  if (!ec) examples = exe.parent_path().parent_path() / "share" / "tavelle" / "examples";
  if (!examples.empty() && std::filesystem::is_directory(examples / "models", ec)) {
    std::printf("\nThe manual: man tavelle-render. Examples (packet scenes, and the crate model\n"
                "models/crate.obj with its material and texture) are in\n  %s\n",
                examples.c_str());
  } else {
    std::printf("\nInstalled (make install PREFIX=...), the manual is man tavelle-render and the\n"
                "examples, with the crate model models/crate.obj, are in PREFIX/share/tavelle/examples.\n");
  }
}
}  // namespace

// The text is printed in pieces so that the filter list, built from the table of kinds, and the
// lighting options appear in their places. The literal pieces are printf formats, so a percent
// sign added to them must be doubled; kLightingHelp goes through fputs and is printed as it
// stands.
void printRenderHelp() {
  std::printf(
      "Usage: tavelle-render [options] model out.png\n"
      "       tavelle-render [options] model... [--model-list FILE] -o DIR\n"
      "Renders a 3D model (any format the Open Asset Import Library reads: OBJ, glTF,\n"
      "FBX, Collada, STL, PLY, 3DS, Blender, ...) to a PNG, JPEG (.jpg), PPM (.ppm,\n"
      ".pnm) or native image (.6tv) picture, in one process: import, clip and\n"
      "project, bake the lighting, render with anti-aliasing, write. JPEG and PPM\n"
      "pictures lie over the background (default black). Diffuse textures (PNG, JPEG),\n"
      "vertex colours, highlights and opacity come from the model's materials.\n"
      "\n"
      "  -s, --size W H          picture size in pixels, also as WxH (default 640 480)\n"
      "      --format FORMAT     png, jpeg, ppm or 6tv whatever the name; needed for -\n"
      "                          (the picture on standard output)\n"
      "  -q, --quality Q         JPEG quality, 1 to 100 (default 90)\n"
      "      --mask FILE         also the coverage of every pixel as a grey PNG\n"
      "      --depth FILE        also the eye depth at every pixel's centre: a 16-bit\n"
      "                          grey PNG (0 no surface, 1 the near plane to 65535 the\n"
      "                          far one, both in its text), or floats if FILE ends in\n"
      "                          .pfm; with -o, each beside its picture as NAME_depth\n"
      "      --depth-range N F   the 16-bit depth picture's levels run from eye depth N\n"
      "                          to F (default: the view's near and far planes), the\n"
      "                          same for every frame and model; beyond them 1, 65535\n");
  printFilterChoices();
  std::printf(
      "                          (default BOX4F: coverage across in 1/256 pixel, four\n"
      "                          sub-rows through each pixel's centres; mean error on\n"
      "                          edge pixels 0.42-0.62 of 255 against a 256-sample\n"
      "                          reference on three benchmark models, against 2.4-4.7\n"
      "                          for AHSV, at 1.0-1.5 times its time; BOX16F comes\n"
      "                          closest, 0.28-0.57, at 4-5 times the time of AHSV)\n"
      "      --eye X Y Z         eye position (default: the model's camera, else in\n"
      "                          front of the model, right and above, fitting it)\n"
      "      --target X Y Z      point looked at (default: the centre of the model)\n"
      "      --up X Y Z          up direction (default 0 1 0 once the model stands up)\n"
      "      --fov DEG           vertical field of view (default 45)\n"
      "      --ortho             an orthographic view: parallel lines of sight; the\n"
      "                          automatic framing (--margin, --zoom) sizes the view,\n"
      "                          else it spans what --fov spans at the target\n"
      "      --view NAME         the eye on an orbit about the target: front, back,\n"
      "                          left, right (side), top, bottom, iso\n"
      "      --azimuth DEG       degrees round the up axis from the front, to the right\n"
      "      --elevation DEG     degrees above the horizon, -90 to 90\n"
      "      --orbit AZ EL       both at once\n"
      "      --distance D        the eye's distance from the target (default: fitted)\n"
      "      --margin M          space about the fitted model, as a share of its size\n"
      "                          (default 0.05)\n"
      "      --zoom Z            the fitted eye Z times closer\n"
      "      --camera auto|model place a camera to fit the model (auto), or use the\n"
      "                          one stored in the model (model); by default the stored\n"
      "                          camera is used when it shows the model, else one placed\n"
      "      --up-axis AXIS      the model's up axis: x, y, z, -x, -y, -z (default:\n"
      "                          from the file, or its format's convention)\n"
      "  -l, --light DX DY DZ [R G B]\n"
      "                          a parallel light from that direction in view space\n"
      "                          (x right, y up, z into the screen), colour 0-255;\n"
      "                          repeat for more (up to 10 lights in all; default a\n"
      "                          white key light from 1 1 -2.5, a fill of 160 160 160\n"
      "                          from -1 0.2 -0.6 and 96 96 96 from above, 0.1 1 0.3;\n"
      "                          a smooth surface takes the first three)\n"
      "      --point-light X Y Z [R G B]\n"
      "                          a light at that point of the model's space, shining\n"
      "                          from there onto the model's centre\n"
      "      --ambient A         ambient share of the surface colour, 0 to 1, the\n"
      "                          lights taking the rest (default 0.375)\n"
      "      --model-lights      use the directional and point lights of the model\n"
      "      --shadows           the first light casts shadows (exact shadow volumes)\n"
      "      --ground [checker] [R G B [R G B]]\n"
      "                          a ground under the model that takes its shadow: one\n"
      "                          colour (default 200 200 200), or a checker of two\n");
  std::fputs(kLightingHelp, stdout);
  std::printf(
      "  -b, --background R G B [A]\n"
      "                          background colour (default transparent)\n"
      "      --crease DEG        made normals stay sharp across edges sharper than\n"
      "                          this (default 60)\n"
      "      --two-sided         light faces whose normals point away from the eye\n"
      "                          from their other side (inward normals; chosen on its\n"
      "                          own when most of the visible surface faces away)\n"
      "      --one-sided         never two-sided unless --two-sided asks\n"
      "      --flat              flat shading\n"
      "      --opaque            ignore the materials' opacity\n"
      "      --no-textures       the materials' colours without their textures\n"
      "  -j, --threads N         threads to render on (default: every core)\n"
      "      --frames N          a turntable: N pictures around the up axis (round the\n"
      "                          orbit), named out_0000.png, out_0001.png, ...\n"
      "      --frame-range A B   of the --frames turntable, only frames A to B (counted\n"
      "                          from 0); the files are those the whole run writes\n"
      "      --band I N          only slab I (from 0) of N slabs of rows of the picture\n"
      "                          (--slab I N is the same), rendering only its rows: a\n"
      "                          native slab joins the others with tavelle-stitch into\n"
      "                          the image the whole picture gives\n"
      "      --no-progress       no progress bar (it only shows on a terminal)\n"
      "  -o, --output-dir DIR    many models, one picture each into DIR (made if\n"
      "                          missing), named after the models; a summary at the end.\n"
      "                          With one model, -o out.png (a picture's extension, and\n"
      "                          no directory of that name) names its picture instead\n"
      "      --model-list FILE   more models, one name a line ('#' starts a comment)\n"
      "      --thumbnail N       N x N pictures\n"
      "      --list-files        check the options, read the model and name the files\n"
      "                          it reads (model, materials, buffers, textures), each\n"
      "                          followed by a NUL byte, instead of rendering\n"
      "  -h, --help              this text\n"
      "  -V, --version           the version\n"
      "  --                      what follows are the file names, even those that\n"
      "                          begin with -\n"
      "\n"
      "Exit codes: 0 written, 1 bad usage or out of memory, 2 model unreadable, 3 bad\n"
      "camera, 4 nothing of the model in view, 5 output not written, 6 sky image\n"
      "unreadable; other codes are the renderer's (see polyscan). With -o, that of\n"
      "the first model that failed.\n");
  printWhereFilesAre();
}
