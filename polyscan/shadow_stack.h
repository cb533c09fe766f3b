#pragma once
#include <cstdint>

struct RTLightList;

// One (light, shadow colour) pair: the polarities of the shadow faces in
// front of the back-most surface of the interval, and in front of the
// surface being shaded now.
struct ShadowEntry {
  uint16_t red, green, blue, alpha;  // alpha is the shadow's density
  int16_t light;                     // index into the run-time light list
  int16_t baseCount;
  int16_t count;
};

// The counters of one interval, reused for every interval of the frame.
struct ShadowStack {
  ShadowEntry* entries = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  bool warnedLight = false;  // a face named a light the list has not got
};

// The start of the warning a frame prints once, at the first face that names
// a light the list has not got (bands print it once between them).
inline constexpr char kUnknownShadowLight[] = "colshadow: shadow of light ";

inline constexpr int32_t kShadowStackStart = 16;
inline constexpr int32_t kShadowStackStep = 8;

void initShadowStack(ShadowStack* stack);
void freeShadowStack(ShadowStack* stack);  // also when never set up
void bumpShadowStack(ShadowStack* stack);

// The stack calls of the visibility sweep. colour is the shadow shader's
// R, G, B, A; polarity is +1 or -1.
void clrshadow(ShadowStack* stack);
void strAshadow(ShadowStack* stack, const uint8_t colour[4], int16_t light, int16_t polarity);
void strDshadow(ShadowStack* stack, const uint8_t colour[4], int16_t light, int16_t polarity);
void initshadow(ShadowStack* stack);
void delshadow(ShadowStack* stack, const uint8_t colour[4], int16_t light, int16_t polarity);
int tstshadow(const ShadowStack* stack);

// Darkens the base colour of each light with a non-zero count, and gives
// every light its own colour back. A null list has no lights.
void colshadow(ShadowStack* stack, RTLightList* lights);
void resetlits(RTLightList* lights);
