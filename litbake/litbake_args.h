#pragma once
#include <cstdint>

#include "litbake/shade_options.h"
#include "litbake/vertex_hook.h"
#include "scene/light_list.h"

inline constexpr int kMaxCmdLights = 10;

// What the command line asks for.
struct LitbakeCommand {
  ShadeOptions options;
  LightSpec lights[kMaxCmdLights];
  int16_t numLights = 0;
  const char* inName = nullptr;
  const char* outName = nullptr;
  const char* match = nullptr;  // null: every packet
  const VertexHook* vertexHook = nullptr;  // programs that bake in memory only
};

// Parses argv[1..argc-1]; bad command lines print their message and end
// through the usage routine (exit code 90).
void parseLitbakeArgs(int argc, char** argv, LitbakeCommand* cmd);

// The usage text, three lines through Error.
void printLitbakeUsage();
