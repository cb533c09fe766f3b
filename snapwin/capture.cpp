#include "snapwin/capture.h"

#include <unistd.h>

#include <cstring>

#include "display/di_draw.h"
#include "image/image.h"
#include "image/kex_image.h"
#include "platform/temp_file.h"
#include "runtime/check_intr.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/memory.h"
#include "snapwin/snap_exit.h"

bool placeWindow(Display* display, const SnapOptions& options) {
  if (options.sizeGiven) {
    display->window.width = options.xRes;
    display->window.height = options.yRes;
  }
  if (options.offsetGiven) {
    display->window.x = options.xOff;
    display->window.y = options.yOff;
  }
  display->visible = static_cast<int16_t>(clipScreen(&display->screen, &display->window, &display->view));
  return display->visible != 0;
}

namespace {
void setAlpha(uint8_t* rgba8, int32_t count, uint8_t alpha) {
  for (uint8_t* end = rgba8 + 4 * count; rgba8 != end; rgba8 += 4) rgba8[3] = alpha;
}
}  // namespace

void captureWindow(Display* display, const SnapOptions& options) {
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  titleImage(image, "snapwin", kSnapVersion, options.title);
  // The whole window, also where it leaves the screen: those pixels are black.
  image->xres = display->window.width;
  image->yres = display->window.height;
  TempFile& output = snapState().output;
  // The file the image library would have created cannot be: its message,
  // then the reason.
  if (const int err = createTempFile(options.outName, &output); err != 0) {
    Error("creatKEXImage: Error opening '%s'\n", options.outName);
    Error("creatKEXImage: %s\n", std::strerror(err));
    ourExit(kNoImageExit);
  }
  if (image->mth->creatImage(image, tempFileName(&output), 0, IMG_RGBA8RUN) != 0) ourExit(kNoImageExit);
  if (image->mth->prepWriteImage(image, 0) != 0) ourExit(kWriteFailedExit);

  display->mths.setMode(display, DM_DISPMODE, DM_COLOR);
  // Key presses must not end the capture half-way; a keyboard break still does.
  initCheckIntr(0);

  // prepWriteImage has held the size to 16 bits.
  const int16_t width = static_cast<int16_t>(image->xres);
  const int16_t height = static_cast<int16_t>(image->yres);
  auto* row = static_cast<uint8_t*>(getLBytes(static_cast<uint32_t>(width) * 4));
  std::memset(row, 0, static_cast<size_t>(width) * 4);
  for (int16_t y = static_cast<int16_t>(height - 1); y >= 0; --y) {
    checkIntr();
    display->mths.getRow(display, 0, y, width, row);
    setAlpha(row, width, options.alpha);
    if (image->mth->rgba82fstrm(image, width, row) != 0) {
      Error("snapwin: Error at scanline %d\n", y);
      ourExit(kWriteFailedExit);
    }
  }
  freeBytes(row);
  // Complete the file here, so that a failed header write is not lost in the release.
  if (KEXfinishImage(image) != 0) {
    Error("snapwin: Error writing '%s'\n", options.outName);
    ourExit(kWriteFailedExit);
  }
  releaseRef(image);
  // Complete and closed: the capture takes its name.
  const char* failed = nullptr;
  int err = 0;
  if (!tempWriteFailure(&failed, &err)) err = commitTempFile(&output);
  if (err != 0) {
    Error("snapwin: Error writing '%s': %s\n", options.outName, std::strerror(err));
    ourExit(kWriteFailedExit);
  }
  ::close(output.fd);
  output = TempFile{};
}
