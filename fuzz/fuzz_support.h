#pragma once
// What every harness shares: a scratch directory of its own, the input
// written to a file there (the programs read files by name), and a guard
// that turns the program's exit into a return so that one process can run
// millions of inputs.
#include <cstddef>
#include <cstdint>
#include <string>

// Creates the process's scratch directory, makes it the working directory,
// points the virtual screen and the message channel into it (messages go to
// /dev/null unless TAVELLE_FUZZ_VERBOSE is set) and hides any "rend.env".
void initFuzzDir();

// Writes the bytes to name in the scratch directory; its absolute path.
std::string writeInput(const char* name, const uint8_t* data, size_t size);

// Runs body; an ourExit or exit inside it ends body and comes back here.
// The exit code, or -1 when body returned. Descriptors that body opened and
// left open on an exit are closed.
int runGuarded(void (*body)(void*), void* arg);

// Around a run whose exit may abandon what only its stack knew: tracking
// starts before it; afterwards, once the harness has freed what the modules
// hold, an exited run's remaining blocks are freed and tracking ends.
void startRunBytes();
void endRunBytes(bool exited);

// Whether runGuarded is running a body (for the exit wrapper).
bool inGuardedRun();
[[noreturn]] void leaveGuardedRun(int code);

// Lambdas without captures of their own, through the void* argument.
template <class F>
int runGuarded(F& f) {
  return runGuarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
}
