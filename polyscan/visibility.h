#pragma once
#include <cstdint>

#include "scene/fix_point.h"

struct Frame;
struct Span;

inline constexpr Fix1616 kNoX = 0x7fffffff;
inline constexpr int kMaxHeld = 32;

// The sweep along one scan line: the spans overlapping the sweep position,
// sorted front to back (smaller depth first).
struct SweepState {
  Span* head = nullptr;
  // Surfaces the sweep let go before their right end: too narrow to enter,
  // or ending within the removal distance. Where the background would show
  // next to a drawn span, they draw what they cover of it, so that spans
  // covering a pixel together leave no gap; they are freed once the sweep
  // has passed them.
  Span* held[kMaxHeld] = {};
  int heldCount = 0;
  bool emptiedHere = false;  // the last span left the sweep at curX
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

void bumpSpans(Frame* frame, Fix1616 x);
void firstEnter(Frame* frame, Span* span);
void enterSpan(SweepState* sweep, Span* span);
void updateRX(SweepState* sweep);
// Where b, behind a, comes in front of it: 1 when that lowers *limit.
int a_X_b(const Span* a, const Span* b, Fix1616* limit, Fix1616 x);
