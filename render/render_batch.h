#pragma once
#include <string>
#include <vector>

#include "render/render_args.h"

// What a batch calls: the render of one model (its failures end it through
// ourExit, caught here), the clean-up after each model, and the program's
// reading of an exit code.
struct BatchSteps {
  void (*renderOne)(const RenderArgs& args, PictureFormat picture);
  void (*afterEach)();
  int (*codeOf)(int code);
};

// The models of the command line and of the list file, in that order: 0, or
// 1 after a message (the list unreadable).
int batchModels(const BatchArgs& batch, std::vector<std::string>* models);

// The picture names in outDir for the models: each model's name without
// its directory and extension, with the extension kept ("x_obj") where two
// models would share one, and a number after that.
std::vector<std::string> batchPictureNames(const std::vector<std::string>& models, const std::string& outDir,
                                           PictureFormat picture);

// Renders every model of the batch into args.batch.outDir (made when
// missing), goes on past a model that fails, and prints a summary line on
// standard output, with a line for each failure. The exit code: 0 when all
// were written, else the code of the first model that failed.
int runBatch(const RenderArgs& args, PictureFormat picture, const BatchSteps& steps);
