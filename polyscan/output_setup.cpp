#include "polyscan/output_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "display/disp_params.h"
#include "display/display.h"
#include "display/filter_kinds.h"
#include "image/image.h"
#include "image/kex_image.h"
#include "polyscan/bld_scn.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/render_api.h"
#include "polyscan/polyscan_exit.h"
#include "polyscan/run2disk.h"
#include "polyscan/run2disp.h"
#include "polyscan/run2rows.h"
#include "polyscan/run_build.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"

namespace {
constexpr const char* kVersionText = "V3.27";

// Vertices and edges hold raster y in a signed 32-bit word: 16.16 up to
// 32767 rows, relative to an origin row up to 65535, and with fewer fraction
// bits in taller rasters, up to kMaxRasterRows. Image rows are a 16-bit
// count.
constexpr int32_t kMaxImageRows = 32767;

// The tallest window whose internal raster fits, for the filter type.
int32_t tallestWindow(const FilterKind* kind) {
  return std::min(kMaxImageRows, (kMaxRasterRows - kind->extraRows) / kind->rowsPerLine);
}

// The run builder of each filter kind, in the order of the kinds' types.
struct RunBuilderOf {
  int16_t type;
  RunStageFn build;
};
constexpr RunBuilderOf kRunBuilders[] = {
    {-1, NULL_RTN},    {0, bldRunNHNV},  {1, bldRunAHNV},  {2, bldRunAHSV},   {3, bldRun3},
    {4, bldRun4},      {5, bldRunBox4},  {6, bldRunBox16}, {7, bldRunBox4F},  {8, bldRunBox16F},
};

constexpr bool oneBuilderPerKind() {
  for (size_t i = 0; i < std::size(kRunBuilders); ++i)
    if (kRunBuilders[i].type != kFirstFilterType + int(i)) return false;
  return std::size(kRunBuilders) == kFilterKindCount;
}
static_assert(oneBuilderPerKind(), "a run builder for every filter kind, in the order of their types");

RunStageFn runBuilderOf(const FilterKind* kind) { return kRunBuilders[filterKindIndex(kind)].build; }

void openDiskSink(OutputDesc* od, const char* diskName, const char* title) {
  // Whatever ends the run early, nothing that looks like a finished picture
  // stays under the image's name.
  const int err = createTempFile(diskName, &od->diskFile);
  if (err != 0) {
    Error("creatKEXImage: Error opening '%s'\n", diskName);
    Error("creatKEXImage: %s\n", std::strerror(err));
    ourExit(kNoImageExit);
  }
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  titleImage(image, "polyscan", kVersionText, title != nullptr ? title : "");
  image->xres = od->width;
  image->yres = od->yMax + 1;
  if (image->mth->creatImage(image, tempFileName(&od->diskFile), 0, IMG_RGBA8RUN) != 0) ourExit(kNoImageExit);
  if (image->mth->prepWriteImage(image, 0) != 0) ourExit(kImageWriteExit);
  od->sinkObjs[1] = image;
  od->sinkMths[1] = run2Disk;
}

// The stages of the filter type, whose kind the caller looked up.
void initStages(OutputDesc* od, int32_t xres, int32_t yres, int16_t filterType, const FilterKind* kind,
                int32_t renderFlags) {
  const int32_t tallest = tallestWindow(kind);
  if (yres > tallest) {
    Error("initOutputDesc: window height %d too tall for filter type %d (at most %d)\n", yres, filterType, tallest);
    ourExit(kBadWindowExit);
  }
  setOutputStages(od, xres, yres, kind, renderFlags);
  od->filterType = filterType;  // as given: a type of no kind runs as AHNV
  od->runMth = runBuilderOf(kind);
  for (SinkFn& sink : od->sinkMths) sink = NULL_RTN;
  od->sinkObjs[0] = od->sinkObjs[1] = nullptr;
}
}  // namespace

void allocRowSets(OutputDesc* od) {
  const int sets = od->kind->rowSets;
  // Each set takes five buffers of one 16-bit value per pixel, so two sets fill slots 0 to 9, all
  // that rowBufs has.
  for (int i = 0; i < 5 * sets; ++i) {
    od->rowBufs[i] = static_cast<int16_t*>(getBytes(2u * od->width));
  }
  // Nothing is stored before the first row.
  for (int i = 0; i < sets; ++i) {
    if (od->width > 0) od->rowBufs[5 * i][0] = 0;
  }
  if (od->kind->wideSets > 0) {
    for (int32_t*& buf : od->wideBufs) buf = static_cast<int32_t*>(getBytes(4u * od->width));
    if (od->width > 0) od->wideBufs[0][0] = 0;
  }
}

void freeRowSets(OutputDesc* od) {
  // Null slots are skipped and freed ones are nulled, so a second call frees nothing twice.
  for (int16_t*& buf : od->rowBufs) {
    if (buf != nullptr) freeBytes(buf);
    buf = nullptr;
  }
  for (int32_t*& buf : od->wideBufs) {
    if (buf != nullptr) freeBytes(buf);
    buf = nullptr;
  }
}

void initRowOutputDesc(OutputDesc* od, const RenderOptions& options, SinkFn rowSink) {
  initStages(od, options.width, options.height, options.filterType, filterKindOf(options.filterType),
             options.renderFlags);
  od->sinkMths[0] = rowSink;
  allocRowSets(od);
  // No image file is written for part of a picture.
  const bool whole = options.rowCount == 0 || options.rowCount == options.height;
  if (options.diskName != nullptr && whole) openDiskSink(od, options.diskName, options.title);
}

void initLentOutputDesc(OutputDesc* od, const RenderOptions& options, const OutputDesc* lender, SinkFn handOff,
                        bool writesRows) {
  initStages(od, options.width, options.height, options.filterType, lender->kind, options.renderFlags);
  for (int i = 0; i < kNumSinks; ++i) {
    const SinkFn sink = lender->sinkMths[i];
    if (sink == static_cast<SinkFn>(NULL_RTN)) continue;
    od->sinkMths[i] = writesRows && sink == static_cast<SinkFn>(run2Rows) ? sink : handOff;
  }
  allocRowSets(od);
}

void initOutputDesc(OutputDesc* od, const DispParams* params, const RenderOptions& options, Display* display) {
  initStages(od, display->window.width, display->window.height, params->filtertype,
             filterKindOf(params->filtertype), options.renderFlags);

  if (params->screenflag) {
    display->mths.setMode(display, DM_DISPMODE, DM_COLOR);
    display->mths.setMode(display, DM_FILTER, 0);
    takeRef(display);
    od->sinkObjs[0] = display;
    od->sinkMths[0] = run2Disp;
  }

  allocRowSets(od);
  if (params->diskflag) openDiskSink(od, params->diskname, options.title);
}

void cleanOutputDesc(Frame* f) {
  OutputDesc* od = f->od;
  finishPix(f);
  freeRowSets(od);
  if (od->sinkObjs[1] != nullptr) {
    Image* image = static_cast<Image*>(od->sinkObjs[1]);
    const uint8_t none[4] = {};
    run2Disk(f, none, 1, 0, -1, 0);
    // Completing the file here, not in the release, lets a failed header
    // write end the program instead of passing for success.
    if (KEXfinishImage(image) != 0) ourExit(kImageWriteExit);
    const std::string finalName = tempFileFinalName(&od->diskFile);
    const int err = commitTempFile(&od->diskFile);
    if (err != 0) {
      Error("cleanOutputDesc: cannot complete '%s': %s\n", finalName.c_str(), std::strerror(err));
      ourExit(kImageWriteExit);
    }
    close(od->diskFile.fd);
    od->diskFile = TempFile{};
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
