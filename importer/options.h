#pragma once
#include "importer/camera.h"
#include "importer/model_load.h"
#include "importer/scene_build.h"
#include "importer/scene_write.h"

struct ImportOptions {
  const char* modelName = nullptr;
  const char* outName = nullptr;
  CameraSpec camera;
  WriteOptions write;
  LoadOptions load;
  Facing facing = Facing::keep;
  const char* tablePrefix = nullptr;  // -T: texture tables are this + 0.mip, 1.mip ...
};

// 0, or 1 after a message naming the bad argument.
int parseImportArgs(int argc, char** argv, ImportOptions* options);
void printImportUsage();

// "x", "y", "z", "-x", "-y", "-z" as 1..3 / -1..-3; 0, or 1 for other text.
int parseUpAxis(const char* text, int* axis);
