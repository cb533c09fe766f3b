#include "polyscan/process_args.h"

#include <algorithm>

#include "display/di_draw.h"
#include "display/display.h"
#include "image/picture_name.h"
#include "polyscan/driver.h"
#include "polyscan/polyscan_exit.h"
#include "runtime/at_args.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
void setWindow(ScreenDesc* w, int32_t x, int32_t y, int32_t width, int32_t height) {
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  w->xmax = x + width - 1;
  w->ymax = y + height - 1;
}

// The image file is a native image: it is not written under a name that
// promises another kind, nor to standard output, since its header is
// written last, over the start of the file.
void checkDiskName(const char* name) {
  if (isStdStreamName(name)) {
    Error("%s: a native image cannot be written to standard output ('-'); name a file\n", getPgmName());
    ourExit(kNoImageExit);
  }
  const NamedFormat named = formatNamedBy(name);
  if (named.kind != NamedKind::none && named.kind != NamedKind::native) {
    Error("%s: '%s' names a %s file, but the image is a native image; name it *.6tv (kexconv converts it to "
          "PNG)\n",
          getPgmName(), name, named.format);
    ourExit(kNoImageExit);
  }
}
// A window larger than the screen (or reaching past its edge) is drawn only
// in part; the image file still gets all of it. Shrinking draws the window
// smaller, from its own corner.
void warnIfCut(const Display& d) {
  const ScreenDesc& w = d.window;
  const int32_t step = int32_t{1} << d.shrink;
  const int32_t width = (w.width + step - 1) / step, height = (w.height + step - 1) / step;
  const int32_t onWidth = std::min(w.x + width, d.screen.width) - std::max(w.x, 0);
  const int32_t onHeight = std::min(w.y + height, d.screen.height) - std::max(w.y, 0);
  if (onWidth >= width && onHeight >= height) return;
  Error("%s: WARNING only %d x %d of the %d x %d window is on the %d x %d screen; WINDOW_REND chooses a "
        "larger screen mode\n",
        getPgmName(), std::max(onWidth, 0), std::max(onHeight, 0), width, height, d.screen.width,
        d.screen.height);
}
}  // namespace

void settleDisplay(const CommandLine& cmd, Display* display, DispParams* params) {
  if (cmd.builtInParams) {
    defaultDispParams(display, params);
  } else {
    getDispParams(display, params);
  }
  if (cmd.filterGiven) params->filtertype = cmd.filterType;
  if (cmd.noScreen) params->screenflag = 0;
  ScreenDesc* w = &display->window;
  if (cmd.offsetGiven) setWindow(w, cmd.xOff, cmd.yOff, w->width, w->height);
  if (cmd.resGiven) setWindow(w, w->x, w->y, cmd.xRes, cmd.yRes);
  if (cmd.noDisk) params->diskflag = 0;
  if (cmd.outName != nullptr) params->diskname = cmd.outName;
  if (cmd.shrinkGiven) display->shrink = static_cast<int16_t>(cmd.shrink);

  display->visible = static_cast<int16_t>(clipScreen(&display->screen, w, &display->view));
  if (!display->visible) {
    Error("%s: WARNING Specified window off screen\n", getPgmName());
    params->screenflag = 0;
  } else if (params->screenflag) {
    warnIfCut(*display);
  }
  if ((!cmd.builtInParams && params->ditherflag) || cmd.dither) {
    display->mths.setMode(display, DM_DITHER, 1);
  }
}

void processArgs(int argc, char** argv, CommandLine* cmd, DispParams* params, Display** display) {
  parseCommandLine(argc, argv, cmd);
  Display* attached = newDisplay();
  if (attached == nullptr) {
    Error("%s: Error opening display\n", getPgmName());
    ourExit(kNoDisplayExit);
  }
  takeRef(attached);
  // From here on every exit releases the display.
  driverState().display = attached;
  settleDisplay(*cmd, attached, params);
  if (params->diskflag) checkDiskName(params->diskname);
  // Without reconstruction no spans are built, as under -F.
  if (params->reconsflag == 0) cmd->renderFlags |= RF_NO_SPANS;
  *display = attached;
}
