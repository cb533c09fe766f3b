#include "polyscan/process_args.h"

#include "display/di_draw.h"
#include "display/display.h"
#include "polyscan/driver.h"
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
}  // namespace

void settleDisplay(const CommandLine& cmd, Display* display, DispParams* params) {
  if (cmd.builtInParams) {
    defaultDispParams(display, params);
  } else {
    getDispParams(display, params);
  }
  if (cmd.filterGiven) params->filtertype = cmd.filtertype;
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
    ourExit(92);
  }
  takeRef(attached);
  // From here on every exit releases the display.
  driverState().display = attached;
  settleDisplay(*cmd, attached, params);
  // Without reconstruction no spans are built, as under -F.
  if (params->reconsflag == 0) cmd->renderFlags |= RF_NO_SPANS;
  *display = attached;
}
