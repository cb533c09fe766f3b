/*
 * Translates between shader names and IDs by scanning one table up to its -1 entry, so a new entry
 * must stand before that one.
 */
#include "shading/shader_names.h"

#include "runtime/error.h"
#include "runtime/lookup.h"

const ShaderName shaderNames[] = {
    {1, "flat"},   {2, "gouraud"}, {3, "phong"},   {4, "metal"},
    {5, "environment"}, {6, "shadow"}, {7, "cinterp"}, {-1, ""},
};

int16_t getShaderIDByName(const char* name) {
  if (name != nullptr)
    for (const ShaderName* s = shaderNames; s->id != -1; ++s)
      if (nameCmp(s->name, name) == 0) return s->id;
  Error("getShaderIDByName: unknown shader name (%s)\n", name != nullptr ? name : "");
  return -1;
}

const char* getShaderNameByID(int id) {
  const ShaderName* s = shaderNames;
  for (; s->id != -1; ++s)
    if (s->id == id) return s->name;
  // The scan has stopped on the end entry, whose empty name is returned instead of null.
  Error("getShaderNameByID: unknown shader ID (%d)\n", id);
  return s->name;
}
