#pragma once
#include <cstdint>

#include "runtime/object.h"

// Numeric type of every value of a vertex list.
inline constexpr int16_t VL_FIXED = 1;  // 16.16 fixed point in a signed 32-bit word
inline constexpr int16_t VL_FLOAT = 2;  // 32-bit IEEE float
inline constexpr int16_t VL_SHORT = 3;  // signed 16-bit integer

inline constexpr uint16_t VL_FEW_VARS = 0x1;  // set whenever numVars <= 4

// numVerts rows of numVars values each; x, y and z are slots 0, 1 and 4.
struct VertList : Object {
  int16_t varType;
  uint16_t flags;     // bits other than VL_FEW_VARS are carried through
  int16_t numVerts;   // >= 0
  int16_t numVars;    // > 0
  int16_t varSize;    // bytes per value
  uint8_t* data;      // numVerts * numVars * varSize bytes; null when numVerts is 0
  uint32_t aux[3];    // carried from file to file
  uint32_t reserved[2];
};

// Bytes per value of a known type, else 0.
int16_t varTypeSize(int16_t varType);

VertList* newVertList(int16_t numVerts, int16_t numVars, int16_t varSize, int16_t varType, uint16_t flags);
void freeVertList(Object* vl);
uint32_t getVertListSize(const VertList* vl);

// Converts the values in place (3 -> 2 widens into new storage). 0 or 1.
int convVertList(VertList* vl, int newType);

// The float times 65536, truncated toward zero, by shifting its mantissa.
// Magnitudes below 2^-16 give 0; 32768 and above do not fit and wrap.
int32_t fastFix(const float* f);
