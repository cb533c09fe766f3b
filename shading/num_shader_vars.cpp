/*
 * Both lookups share one search that reports an unknown ID and returns 1; ID 3, for example, has 6
 * fields read and 9 written.
 */
#include "shading/num_shader_vars.h"

#include "runtime/error.h"

const IIPair varKntTbl[kVarKntEntries + 1] = {
    {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 10}, {101, 6}, {102, 6}, {103, 6}, {-1, -1},
};
// Lists the same IDs as varKntTbl, so a new shader needs an entry in both and a larger
// kVarKntEntries.
const IIPair varKntTbl_psh[kVarKntEntries + 1] = {
    {1, 6}, {2, 6}, {3, 9}, {4, 7}, {5, 6}, {6, 8}, {7, 7}, {101, 6}, {102, 6}, {103, 6}, {-1, -1},
};

namespace {
// The end pair is not searched, so that ID -1 has no count either.
int lookUpCount(const IIPair* table, int id, int32_t* count) {
  if (lookUpII(table, kVarKntEntries, id, count) == 0) return 0;
  Error("getNumShaderVars: bad shaderID (%d)\n", id);
  return 1;
}
}  // namespace

int getNumShaderVars(int id, int32_t* count) { return lookUpCount(varKntTbl, id, count); }
int getNumShaderVars_psh(int id, int32_t* count) { return lookUpCount(varKntTbl_psh, id, count); }
