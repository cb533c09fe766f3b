#pragma once
#include "litbake/litbake_args.h"
#include "litbake/litbake_exit.h"

// Sets up the readers and writers, bakes the input into the output in one
// filter pass and tears everything down: the exit code (0 or 93). Fatal
// failures end the program with their own codes.
int runLitbake(LitbakeCommand* cmd);

// The same over a filter the caller made (its input and output already
// open; cmd's file names are not used). The filter is freed.
struct PacketFilter;
int runLitbakeFilter(PacketFilter* filter, LitbakeCommand* cmd);

// The exit routine: leaves the process with the code.
[[noreturn]] void litbakeExit(int code);
