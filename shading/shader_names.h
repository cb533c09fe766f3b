#pragma once
#include <cstdint>

// Shader IDs and names, ended by the ID -1 with the empty name. IDs 101 to
// 103 are the pre-shader's internal kinds: no name, no constructor.
struct ShaderName {
  int16_t id;
  const char* name;
};
extern const ShaderName shaderNames[];

int16_t getShaderIDByName(const char* name);  // -1 when unknown
const char* getShaderNameByID(int id);        // "" when unknown
