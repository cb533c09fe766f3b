#include "polyscan/output_setup.h"

#include "display/disp_params.h"
#include "display/display.h"
#include "image/image.h"
#include "image/kex_image.h"
#include "polyscan/bld_scn.h"
#include "polyscan/output_desc.h"
#include "polyscan/run2disk.h"
#include "polyscan/run2disp.h"
#include "polyscan/run_build.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"

namespace {
constexpr const char* kVersionText = "V3.27";
constexpr int kBadWindowExit = 91;

// Vertices and edges hold raster y as 16.16 in a signed 32-bit word, so
// the internal raster can be at most 32767 rows tall; taller ones would
// wrap and lose every polygon.
constexpr int32_t kMaxInternalRows = 32767;

// The tallest window whose internal raster fits, for the filter type.
int32_t tallestWindow(int16_t filterType) {
  const int32_t extra = internalHeight(0, filterType);
  return (kMaxInternalRows - extra) / (internalHeight(1, filterType) - extra);
}

RunStageFn runBuilderOf(int16_t filterType) {
  switch (filterType) {
    case -1: return NULL_RTN;
    case 0: return bldRunNHNV;
    case 2: return bldRunAHSV;
    case 3: return bldRun3;
    case 4: return bldRun4;
    default: return bldRunAHNV;
  }
}

int rowSetsOf(int16_t filterType) {
  switch (filterType) {
    case 2:
    case 3: return 1;
    case 4: return 2;
    default: return 0;
  }
}

void openDiskSink(OutputDesc* od, const DispParams* params, const char* title) {
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  titleImage(image, "polyscan", kVersionText, title != nullptr ? title : "");
  image->xres = od->width;
  image->yres = od->yMax + 1;
  if (image->mth->creatImage(image, params->diskname, 0, IMG_RGBA8RUN) != 0) ourExit(11);
  if (image->mth->prepWriteImage(image, 0) != 0) ourExit(14);
  od->sinkObjs[1] = image;
  od->sinkMths[1] = run2Disk;
}
}  // namespace

void initOutputDesc(OutputDesc* od, const DispParams* params, int32_t renderFlags, Display* display,
                    const char* title) {
  const int32_t tallest = tallestWindow(params->filtertype);
  if (display->window.height > tallest) {
    Error("initOutputDesc: window height %d too tall for filter type %d (at most %d)\n", display->window.height,
          params->filtertype, tallest);
    ourExit(kBadWindowExit);
  }
  setOutputStages(od, display->window.width, display->window.height, params->filtertype, renderFlags);
  od->runMth = runBuilderOf(od->filterType);
  for (SinkFn& sink : od->sinkMths) sink = NULL_RTN;
  od->sinkObjs[0] = od->sinkObjs[1] = nullptr;
  initRunBuild();
  initRun2Disk();

  if (params->screenflag) {
    display->mths.setMode(display, DM_DISPMODE, DM_COLOR);
    display->mths.setMode(display, DM_FILTER, 0);
    takeRef(display);
    od->sinkObjs[0] = display;
    od->sinkMths[0] = run2Disp;
  }

  const int sets = rowSetsOf(od->filterType);
  for (int i = 0; i < 5 * sets; ++i) {
    od->rowBufs[i] = static_cast<int16_t*>(getBytes(2u * od->width));
  }
  // Nothing is stored before the first row.
  for (int i = 0; i < sets; ++i) {
    if (od->width > 0) od->rowBufs[5 * i][0] = 0;
  }

  if (params->diskflag) openDiskSink(od, params, title);
}

void cleanOutputDesc(OutputDesc* od) {
  finishPix(od);
  for (int16_t*& buf : od->rowBufs) {
    if (buf != nullptr) freeBytes(buf);
    buf = nullptr;
  }
  if (od->sinkObjs[1] != nullptr) {
    Image* image = static_cast<Image*>(od->sinkObjs[1]);
    const uint8_t none[4] = {};
    run2Disk(od, none, 1, 0, -1, 0);
    // Completing the file here, not in the release, lets a failed header
    // write end the program instead of passing for success.
    if (KEXfinishImage(image) != 0) ourExit(14);
    od->sinkMths[1] = NULL_RTN;
    od->sinkObjs[1] = nullptr;
    releaseRef(image);
  }
  if (od->sinkObjs[0] != nullptr) {
    Object* display = od->sinkObjs[0];
    od->sinkMths[0] = NULL_RTN;
    od->sinkObjs[0] = nullptr;
    releaseRef(display);
  }
}
