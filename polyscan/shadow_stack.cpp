#include "polyscan/shadow_stack.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/rt_light_list.h"

namespace {
ShadowStack gStack;

bool matches(const ShadowEntry& e, const uint8_t colour[4], int16_t light) {
  return e.light == light && e.red == colour[0] && e.green == colour[1] && e.blue == colour[2] &&
         e.alpha == colour[3];
}

ShadowEntry* findEntry(const uint8_t colour[4], int16_t light) {
  for (int32_t i = 0; i < gStack.used; ++i)
    if (matches(gStack.entries[i], colour, light)) return &gStack.entries[i];
  return nullptr;
}

// Counts are 16-bit; a sum of that many faces wraps as the counters do.
int16_t addCount(int16_t count, int32_t polarity) { return static_cast<int16_t>(count + polarity); }

// k = t^n / 256^(n-1), each step truncated: the light left after n faces of
// a shadow whose density lets t/256 through.
int32_t transmission(int32_t t, int32_t n) {
  int32_t k = t;
  for (int32_t i = 1; i < n && k != 0; ++i) k = (k * t) >> 8;
  return k;
}
}  // namespace

ShadowStack& shadowStack() { return gStack; }

void initShadowStack() {
  freeShadowStack();
  gStack.entries = static_cast<ShadowEntry*>(getBytes(sizeof(ShadowEntry) * kShadowStackStart));
  gStack.capacity = kShadowStackStart;
}

void freeShadowStack() {
  if (gStack.entries != nullptr) freeBytes(gStack.entries);
  gStack = ShadowStack{};
}

void bumpShadowStack() {
  const int32_t capacity = gStack.capacity + kShadowStackStep;
  auto* entries = static_cast<ShadowEntry*>(getBytes(static_cast<uint32_t>(sizeof(ShadowEntry) * capacity)));
  if (gStack.used > 0) std::memcpy(entries, gStack.entries, sizeof(ShadowEntry) * gStack.used);
  if (gStack.entries != nullptr) freeBytes(gStack.entries);
  gStack.entries = entries;
  gStack.capacity = capacity;
}

void clrshadow() { gStack.used = 0; }

void strAshadow(const uint8_t colour[4], int16_t light, int16_t polarity) {
  if (ShadowEntry* e = findEntry(colour, light)) {
    e->baseCount = addCount(e->baseCount, polarity);
    return;
  }
  if (gStack.used == gStack.capacity) bumpShadowStack();
  gStack.entries[gStack.used++] = ShadowEntry{colour[0], colour[1], colour[2], colour[3], light, polarity, 0};
}

void strDshadow(const uint8_t colour[4], int16_t light, int16_t polarity) {
  ShadowEntry* e = findEntry(colour, light);
  if (e == nullptr) {
    Error("strDshadow stack entry not found - %10x\n", static_cast<unsigned>(light));
    return;
  }
  e->baseCount = addCount(e->baseCount, -polarity);
}

void initshadow() {
  for (int32_t i = 0; i < gStack.used; ++i) gStack.entries[i].count = gStack.entries[i].baseCount;
}

void delshadow(const uint8_t colour[4], int16_t light, int16_t polarity) {
  ShadowEntry* e = findEntry(colour, light);
  if (e == nullptr) {
    Error("delshadow name not found - %10x\n", static_cast<unsigned>(light));
    return;
  }
  e->count = addCount(e->count, -polarity);
}

int tstshadow() {
  for (int32_t i = 0; i < gStack.used; ++i)
    if (gStack.entries[i].count > 0) return 1;
  return 0;
}

// Entries of negative count darken too: once some light is shadowed, every
// non-zero count applies by its magnitude.
void colshadow(RTLightList* lights) {
  if (lights == nullptr) return;
  for (int32_t i = 0; i < gStack.used; ++i) {
    const ShadowEntry& e = gStack.entries[i];
    if (e.count == 0) continue;
    if (e.light < 0 || e.light >= lights->rtCount) {
      if (!gStack.warnedLight)
        Error("colshadow: shadow of light %d, which the light list has not got - ignored\n", e.light);
      gStack.warnedLight = true;
      continue;
    }
    uint8_t* base = lights->rtLights[e.light].baseColour;
    if (e.alpha == 255) {
      std::memset(base, 0, 4);
      continue;
    }
    const int32_t n = e.count < 0 ? -int32_t{e.count} : int32_t{e.count};
    const int32_t k = transmission(256 - int32_t{e.alpha}, n);
    const uint16_t tint[3] = {e.red, e.green, e.blue};
    for (int c = 0; c < 3; ++c) base[c] = static_cast<uint8_t>((base[c] * int32_t{tint[c]} * k) >> 16);
  }
}

void resetlits(RTLightList* lights) {
  if (lights == nullptr) return;
  for (int16_t i = 0; i < lights->rtCount; ++i) {
    RTLight& l = lights->rtLights[i];
    std::memcpy(l.baseColour, l.lightColour, 3);  // red, green, blue only
  }
}
