#pragma once
#include <cstdint>

#include "scene/fix_point.h"

struct Shader;

inline constexpr int kMinPENVars = 2;
inline constexpr int kMaxPENVars = 20;
inline constexpr uint16_t PEN_MARKED = 0x8000;

// A passive edge: the polygon's values of all vertex variables along one
// edge. Two arrays of numVars values follow the head in the same pool item:
// as built, the values of vertA and vertB; once active, the values on the
// current line and their change per line. Shaders read it when they load a
// span's variables.
struct PEN {
  int16_t numVars;
  int32_t id;        // global polygon id
  Shader* shader;    // one reference
  uint16_t flags;    // PEN_MARKED
  int16_t facet[7];  // the polygon's facet record, or zeros
  Fix1616 yBottom;   // raster y of the lower end
  int16_t curOff;    // value offset of the array of current values (0 or numVars)
  int16_t stepOff;   // and of the steps
};

inline Fix1616* penValues(PEN* pen) { return reinterpret_cast<Fix1616*>(pen + 1); }
inline const Fix1616* penValues(const PEN* pen) { return reinterpret_cast<const Fix1616*>(pen + 1); }
inline Fix1616* penCur(PEN* pen) { return penValues(pen) + pen->curOff; }
inline const Fix1616* penCur(const PEN* pen) { return penValues(pen) + pen->curOff; }
inline Fix1616* penStep(PEN* pen) { return penValues(pen) + pen->stepOff; }
inline const Fix1616* penStep(const PEN* pen) { return penValues(pen) + pen->stepOff; }
