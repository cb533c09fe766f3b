#pragma once
// tavelle-render's way from a model to a picture as a call that always
// returns: the picture in memory, or the exit code the program would end
// with and its messages. Nothing in it ends the process; several calls may
// run at once on different threads.
#include <cstdint>
#include <string>
#include <vector>

#include "importer/camera.h"
#include "importer/model_load.h"

struct RenderStatus {
  int code = 0;          // 0 done, else tavelle-render's exit code for the failure
  std::string messages;  // what the call said (errors and warnings), whole lines
};

struct RenderedPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight colour, top row first
  // Set by the caller before a call: the eye depth of every pixel too
  // (as tavelle-render's --depth; 0 where there is no surface).
  bool wantDepth = false;
  std::vector<float> depth;
};

#include <functional>

// Runs body with the exits of this thread caught and its messages kept: an
// exit becomes the status's code, else body's return value is.
RenderStatus caughtCall(const std::function<int()>& body);

// Once, before the first call: the renderer's attribute types, kept for
// every call after it.
void initRenderCalls();

// options are tavelle-render's options without the file names; those that
// name files to write (--frames, --frame-range, --band) are refused.
// modelName is a model file, or a packet file (.pac) rendered as it stands.
RenderStatus renderFileCall(const std::vector<std::string>& options, const std::string& modelName,
                            RenderedPicture* picture);
// A model built in memory (its embedded textures only); name stands for it
// in messages. The model is changed as the options ask (--opaque). On a
// failure the picture is empty.
RenderStatus renderModelCall(const std::vector<std::string>& options, const std::string& name, Model* model,
                             RenderedPicture* picture);
// The camera the first picture of the model would get: eye, target, up and
// the vertical field of view.
// model: the model in memory, or null to load modelName.
RenderStatus cameraCall(const std::vector<std::string>& options, const std::string& modelName, Model* model,
                        CameraSpec* camera);
