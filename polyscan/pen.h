#pragma once
#include <cstdint>

#include "shading/fix_point.h"

struct BlockMgr;
struct OutputDesc;
struct Shader;
struct Skeleton;
struct Span;

inline constexpr int kMinPENVars = 2;
inline constexpr int kMaxPENVars = 20;
inline constexpr uint16_t PEN_MARKED = 0x8000;

// A passive edge: the polygon's values of all vertex variables along one
// edge. Two arrays of numVars values follow the head in the same pool item:
// as built, the values of vertA and vertB; once active, the values on the
// current line and their change per line.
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

// One pool per variable count, made on first use; PENMgr is the pool of
// the last pickPEMgr.
struct PENPools {
  BlockMgr* mgrs[kMaxPENVars + 1] = {};
  BlockMgr* PENMgr = nullptr;
  int32_t firstCount = 0;
  int32_t nextCount = 0;
};
PENPools& penPools();

void initPEMgrs(int32_t firstCount, int32_t nextCount);
// Fewer than 2 or more than 20 variables end the program with code 50.
void pickPEMgr(int n);
void freePEMgrs();

// Y-sort methods: expand an edge entry into a PEN on its first line, and
// make a PEN active on the current line.
void peysm2PE(Skeleton* skeleton, void* entry);
void enterPEN(Skeleton* skeleton, void* pen);

// Edge methods of the active list.
void bumpPEN(Skeleton* skeleton, void* pen, uint16_t* flags, Fix1616* x);
void freePEN(void* pen);
void spanPEN(Skeleton* skeleton, OutputDesc* od, Span* span, void* left, void* right);
