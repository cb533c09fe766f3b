/*
 * Turns the command line into a LitbakeCommand in one left-to-right pass. Words without a leading
 * dash fill the input name, output name and match in that order, switches set single options, and
 * a light option takes a fixed number of following words, given by a small table. Bad input goes
 * to usage(). The command keeps pointers into argv for its names, so argv has to outlive it.
 */
#include "litbake/litbake_args.h"

#include <cmath>
#include <cstdlib>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/version.h"

namespace {
inline constexpr int16_t kParallelKind = 0, kPointKind = 1, kSpotKind = 2;
inline constexpr int16_t kSpotTableType = 6;

// Truncated toward zero and kept modulo 256, as one byte holds it; values an
// integer cannot hold give 0 rather than undefined behaviour.
uint8_t colourByte(const char* text) {
  // "300" gives 44 and "-1" gives 255. The negated comparison also catches NaN, which fails any
  // ordering test.
  const double v = std::atof(text);
  if (!(std::fabs(v) < 2147483648.0)) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}
float value(const char* text) { return static_cast<float>(std::atof(text)); }

struct LightOption {
  char letter;
  int16_t kind;
  int values;
};
// The counts must match what lightSpec consumes: three per vector, three for the colour and one
// table name for the spot, so 3 + 3 + 3 + 1 = 10.
constexpr LightOption kLightOptions[] = {{'l', kParallelKind, 6}, {'L', kPointKind, 6}, {'D', kSpotKind, 10}};

LightSpec lightSpec(int16_t index, int16_t kind, char** v) {
  LightSpec s{};
  s.index = index;
  s.lightKind = kind;
  // Only the parts a kind has use up values: for 'L' the position is v[0..2] and the colour
  // v[3..5], while the direction stays zero.
  int at = 0;
  if (kind != kParallelKind)
    for (float& p : s.pos) p = value(v[at++]);
  if (kind != kPointKind)
    for (float& d : s.dir) d = value(v[at++]);
  for (int c = 0; c < 3; ++c) s.colour[c] = colourByte(v[at++]);
  if (kind == kSpotKind) {
    s.tableName = v[at];
    s.tableType = kSpotTableType;
  }
  return s;
}
}  // namespace

void printLitbakeUsage() {
  Error("Usage:   litbake [options] inPacFile outPacFile [match]\n");
  Error("options: [-f] [-n] [-P] [-S] [-l dx dy dz r g b] [-L x y z r g b]\n");
  Error("         [-D x y z dx dy dz r g b tableName]\n");
}

void parseLitbakeArgs(int argc, char** argv, LitbakeCommand* cmd) {
  int positional = 0;
  bool warnedLights = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') {
      const char** slot[] = {&cmd->inName, &cmd->outName, &cmd->match};
      if (positional == 3) usage();
      *slot[positional++] = arg;
      continue;
    }
    const LightOption* light = nullptr;
    for (const LightOption& o : kLightOptions)
      if (o.letter == arg[1]) light = &o;
    if (light != nullptr) {
      // Checked before lightSpec runs, since that reads its values without a bound.
      if (argc - 1 - i < light->values) {
        Error("litbake: '%s' more values expected\n", arg);
        usage();
      }
      if (cmd->numLights < kMaxCmdLights) {
        cmd->lights[cmd->numLights] = lightSpec(cmd->numLights, light->kind, &argv[i + 1]);
        ++cmd->numLights;
      } else if (!warnedLights) {
        Error("Max of (%d) lights exceeded, some ignored\n", kMaxCmdLights);
        warnedLights = true;
      }
      // Skipped even when the light was dropped, so that a value such as -1 is not taken for an
      // option.
      i += light->values;
      continue;
    }
    switch (arg[1]) {
      case 'f': cmd->options.flipNormals = 1; break;
      case 'n': cmd->options.normalize = 0; break;
      case 'P': cmd->options.allFacets = 1; break;
      case 'S': cmd->options.facetVars = 1; break;
      case '-': version("litbake", "V3.24", nullptr, nullptr, nullptr);
      default:
        Error("litbake: '%s' unknown option\n", arg);
        usage();
    }
  }
  if (positional < 2) usage();
}
