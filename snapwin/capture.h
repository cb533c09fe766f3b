#pragma once
#include "display/display.h"
#include "snapwin/snap_options.h"

// Sets the display's window from the options and clips it to the screen;
// true when some of it is on the screen.
bool placeWindow(Display* display, const SnapOptions& options);

// Copies the display's window, top row first, into a new native image file
// of 6-byte runs. Failures end the program (codes 11 and 14).
void captureWindow(Display* display, const SnapOptions& options);
