#pragma once
// A mesh given as arrays, made into the model the importer would load from
// a file holding the same mesh.
#include <cstdint>
#include <string>
#include <vector>

#include "importer/model_load.h"

struct MeshArrays {
  std::vector<float> vertices;     // x, y, z per vertex
  std::vector<uint32_t> indices;   // the faces' corners, face after face
  std::vector<uint32_t> counts;    // corners per face (3 or more)
  std::vector<float> normals;      // x, y, z per vertex, or none
  std::vector<uint8_t> colours;    // r, g, b, a per vertex, or none
  std::vector<float> uvs;          // u, v per vertex, or none
  int32_t textureWidth = 0, textureHeight = 0;
  std::vector<uint8_t> texture;    // r, g, b, a (straight) per texel, top row first, or none
  uint8_t colour[4] = {204, 204, 204, 255};  // the material's diffuse colour and opacity
  float creaseAngle = 60.0f;
};

// 0, or 1 with why in *message (an index past the vertices, a face of
// fewer than three corners, a texture that cannot be stored), or after a
// message of the importer's (no triangle left to draw).
int meshModel(const MeshArrays& mesh, Model* model, std::string* message);

// Straight-colour RGBA rows as a PNG file. 0, or 1 with why in *message.
int writePng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba, std::string* message);
