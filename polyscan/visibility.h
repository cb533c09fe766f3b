#pragma once
#include <cstdint>
#include <vector>

#include "scene/fix_point.h"

struct Frame;
struct Span;

inline constexpr Fix1616 kNoX = 0x7fffffff;
// A surface the sweep let go before its right end, over the part of
// [lo, hi) that a draw covers.
struct HeldPart {
  Span* span;
  Fix1616 lo, hi;
};

// The sweep along one scan line: the spans overlapping the sweep position,
// sorted front to back (smaller depth first).
struct SweepState {
  Span* head = nullptr;
  // Surfaces the sweep let go before their right end, too narrow to enter
  // or ending within the removal distance, whose remaining extent holds a
  // sample point of the run builder. Each draw puts them back into the
  // depth order over what they still cover, so that coverage the sweep
  // drops for its own resolution never turns into whatever lies behind.
  // They are freed once the sweep has passed them. The tables grow only
  // when a line needs more.
  std::vector<Span*> held;
  std::vector<HeldPart> heldParts;  // scratch of one draw
  std::vector<Fix1616> cuts;        // scratch of one draw
  int32_t sampleShift = 12;  // the run builder samples x at multiples of 1 << sampleShift
  Fix1616 curX = 0;
  Fix1616 nextX = kNoX;     // smallest rx of the active spans
  bool crossings = true;    // depth crossings stop the sweep
  int32_t row = 0;          // the internal row being swept
};

// Starts the sweep of an internal row.
void startSweep(Frame* frame, int32_t row);
// Takes a span of the current line; spans arrive in order of their left ends.
void visWiz(Frame* frame, Span* span);
// Draws what is left of the line and resets the sweep.
void visFlush(Frame* frame);

// Moves the sweep to x: depths at x, the order kept, every rx up to date and
// nextX their smallest.
void bumpSpans(Frame* frame, Fix1616 x);
void firstEnter(Frame* frame, Span* span);
void enterSpan(SweepState* sweep, Span* span);
// Recomputes every stale rx and nextX in one walk.
void updateRX(SweepState* sweep);
// Where b, behind a, comes in front of it: 1 when that lowers *limit.
int a_X_b(const Span* a, const Span* b, Fix1616* limit, Fix1616 x);
