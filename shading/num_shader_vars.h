#pragma once
#include <cstdint>

#include "runtime/lookup.h"

// Fields per vertex, by shader ID: what the pre-shader reads (varKntTbl) and
// what it writes for the renderer (varKntTbl_psh). Fields beyond these are
// texture coordinates. Each table ends with the pair -1, -1.
inline constexpr int kVarKntEntries = 10;
extern const IIPair varKntTbl[kVarKntEntries + 1];
extern const IIPair varKntTbl_psh[kVarKntEntries + 1];

// 0 with the count stored, or 1 for an ID without an entry (callers exit 50).
int getNumShaderVars(int id, int32_t* count);
int getNumShaderVars_psh(int id, int32_t* count);
