#pragma once
#include "display/disp_params.h"
#include "polyscan/options.h"

struct Display;

// The whole option step: parses the command line, attaches the display,
// settles the display and output parameters and clips the window to the
// screen. Ends the program on usage errors (90) or without a display (92).
void processArgs(int argc, char** argv, CommandLine* cmd, DispParams* params, Display** display);

// The settling half alone, for a display the caller attached.
void settleDisplay(const CommandLine& cmd, Display* display, DispParams* params);
