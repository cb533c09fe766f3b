#pragma once
#include <cstdint>
#include <vector>

#include "tools/modelimport/vec3.h"

// A model flattened to world-space triangles, with a vertex normal at
// every corner and the material each triangle uses.
struct ModelTri {
  Vec3 p[3];
  Vec3 n[3];
  int material;
};
struct ModelMaterial {
  uint8_t colour[4];  // diffuse colour, alpha from the opacity
};
struct Model {
  std::vector<ModelTri> tris;
  std::vector<ModelMaterial> materials;
  Vec3 boxMin, boxMax;  // of every triangle corner
};

// Loads any format the import library reads: triangulated, node transforms
// applied, smooth normals made where the file has none, identical vertices
// joined, points and lines dropped. 0, or 1 after a message.
int loadModel(const char* path, Model* model);
