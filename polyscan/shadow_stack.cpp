/*
 * Counts the shadow faces over each light and darkens the lights accordingly. An interval starts
 * with clrshadow, and strAshadow and strDshadow then build the base counts. initshadow copies
 * these to the working counts, which delshadow lowers as faces are passed. When tstshadow reports
 * a shadow, colshadow scales the lights' base colours in place, and resetlits restores them.
 */
#include "polyscan/shadow_stack.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/rt_light_list.h"

namespace {
bool matches(const ShadowEntry& e, const uint8_t colour[4], int16_t light) {
  return e.light == light && e.red == colour[0] && e.green == colour[1] && e.blue == colour[2] &&
         e.alpha == colour[3];
}

// The density is part of the key, so one light can have several entries. strAshadow appends only
// when this finds nothing, which keeps each pair unique.
ShadowEntry* findEntry(ShadowStack& st, const uint8_t colour[4], int16_t light) {
  for (int32_t i = 0; i < st.used; ++i)
    if (matches(st.entries[i], colour, light)) return &st.entries[i];
  return nullptr;
}

// Counts are 16-bit; a sum of that many faces wraps as the counters do.
int16_t addCount(int16_t count, int32_t polarity) { return static_cast<int16_t>(count + polarity); }

// k = t^n / 256^(n-1), each step truncated: the light left after n faces of
// a shadow whose density lets t/256 through.
int32_t transmission(int32_t t, int32_t n) {
  // For t = 128, one face leaves 128, two leave 64 and three leave 32.
  int32_t k = t;
  for (int32_t i = 1; i < n && k != 0; ++i) k = (k * t) >> 8;
  return k;
}
}  // namespace

void initShadowStack(ShadowStack* stack) {
  ShadowStack& st = *stack;
  // Frees an earlier block, so the fields must hold their defaults or a previous set-up, not
  // garbage.
  freeShadowStack(stack);
  st.entries = static_cast<ShadowEntry*>(getBytes(sizeof(ShadowEntry) * kShadowStackStart));
  st.capacity = kShadowStackStart;
}

void freeShadowStack(ShadowStack* stack) {
  ShadowStack& st = *stack;
  if (st.entries != nullptr) freeBytes(st.entries);
  st = ShadowStack{};
}

// Grows by a fixed step, from 16 to 24 to 32 entries. The entries move to a new block, so pointers
// from findEntry do not survive this call.
void bumpShadowStack(ShadowStack* stack) {
  ShadowStack& st = *stack;
  const int32_t capacity = st.capacity + kShadowStackStep;
  auto* entries = static_cast<ShadowEntry*>(getBytes(static_cast<uint32_t>(sizeof(ShadowEntry) * capacity)));
  if (st.used > 0) std::memcpy(entries, st.entries, sizeof(ShadowEntry) * st.used);
  if (st.entries != nullptr) freeBytes(st.entries);
  st.entries = entries;
  st.capacity = capacity;
}

// Keeps the block and warnedLight, so later intervals reuse the memory and do not repeat the
// warning.
void clrshadow(ShadowStack* stack) { stack->used = 0; }

void strAshadow(ShadowStack* stack, const uint8_t colour[4], int16_t light, int16_t polarity) {
  ShadowStack& st = *stack;
  if (ShadowEntry* e = findEntry(st, colour, light)) {
    e->baseCount = addCount(e->baseCount, polarity);
    return;
  }
  if (st.used == st.capacity) bumpShadowStack(stack);
  // The working count stays 0 until initshadow copies the base count over.
  st.entries[st.used++] = ShadowEntry{colour[0], colour[1], colour[2], colour[3], light, polarity, 0};
}

void strDshadow(ShadowStack* stack, const uint8_t colour[4], int16_t light, int16_t polarity) {
  ShadowEntry* e = findEntry(*stack, colour, light);
  if (e == nullptr) {
    Error("strDshadow stack entry not found - %10x\n", static_cast<unsigned>(light));
    return;
  }
  // An entry that falls to 0 stays in the list and can be counted up again.
  e->baseCount = addCount(e->baseCount, -polarity);
}

// Restarts the working counts from the back-most surface; the base counts stay intact for another
// pass.
void initshadow(ShadowStack* stack) {
  ShadowStack& st = *stack;
  for (int32_t i = 0; i < st.used; ++i) st.entries[i].count = st.entries[i].baseCount;
}

void delshadow(ShadowStack* stack, const uint8_t colour[4], int16_t light, int16_t polarity) {
  ShadowEntry* e = findEntry(*stack, colour, light);
  if (e == nullptr) {
    Error("delshadow name not found - %10x\n", static_cast<unsigned>(light));
    return;
  }
  e->count = addCount(e->count, -polarity);
}

int tstshadow(const ShadowStack* stack) {
  const ShadowStack& st = *stack;
  for (int32_t i = 0; i < st.used; ++i)
    if (st.entries[i].count > 0) return 1;
  return 0;
}

// Entries of negative count darken too: once some light is shadowed, every
// non-zero count applies by its magnitude.
void colshadow(ShadowStack* stack, RTLightList* lights) {
  ShadowStack& st = *stack;
  if (lights == nullptr) return;
  for (int32_t i = 0; i < st.used; ++i) {
    const ShadowEntry& e = st.entries[i];
    if (e.count == 0) continue;
    if (e.light < 0 || e.light >= lights->rtCount) {
      if (!st.warnedLight)
        Error("%s%d, which the light list has not got - ignored\n", kUnknownShadowLight, e.light);
      st.warnedLight = true;
      continue;
    }
    uint8_t* base = lights->rtLights[e.light].baseColour;
    // Full density lets nothing through, whatever the tint or the number of faces.
    if (e.alpha == 255) {
      std::memset(base, 0, 4);
      continue;
    }
    const int32_t n = e.count < 0 ? -int32_t{e.count} : int32_t{e.count};
    const int32_t k = transmission(256 - int32_t{e.alpha}, n);
    const uint16_t tint[3] = {e.red, e.green, e.blue};
    // Base 200, tint 128 and k = 128 give 50. Further entries for the same light multiply what is
    // left.
    for (int c = 0; c < 3; ++c) base[c] = static_cast<uint8_t>((base[c] * int32_t{tint[c]} * k) >> 16);
  }
}

// Without this, the next colshadow would darken colours that are already darkened.
void resetlits(RTLightList* lights) {
  if (lights == nullptr) return;
  for (int16_t i = 0; i < lights->rtCount; ++i) {
    RTLight& l = lights->rtLights[i];
    std::memcpy(l.baseColour, l.lightColour, 3);  // red, green, blue only
  }
}
