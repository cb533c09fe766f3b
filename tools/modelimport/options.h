/*
 * Holds the importer's exit codes and the settings that the command line is parsed into.
 */
#pragma once
#include "tools/modelimport/camera.h"
#include "tools/modelimport/scene_write.h"

inline constexpr int kImportDone = 0;
inline constexpr int kImportUsage = 1;
inline constexpr int kImportBadModel = 2;
inline constexpr int kImportBadCamera = 3;
inline constexpr int kImportNothingInView = 4;
inline constexpr int kImportWriteFailed = 5;

struct ImportOptions {
  // Neither name is owned: the text pointed to must outlive the options.
  const char* modelName = nullptr;
  const char* outName = nullptr;
  CameraSpec camera;
  WriteOptions write;
};

// 0, or 1 after a message naming the bad argument.
int parseImportArgs(int argc, char** argv, ImportOptions* options);
void printImportUsage();
