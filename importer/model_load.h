#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "importer/vec3.h"

struct aiMesh;

// A model flattened to world-space triangles, with a vertex normal at
// every corner and the material each triangle uses.
inline constexpr uint8_t kTriHasUV = 0x1;      // uv holds the first texture coordinates
inline constexpr uint8_t kTriHasColour = 0x2;  // colour holds vertex colours
inline constexpr uint8_t kTriMakeNormals = 0x4;  // the file gives no usable normals: made at load
struct ModelTri {
  Vec3 p[3];
  Vec3 n[3];
  float uv[3][2];
  uint8_t colour[3][4];
  int material;
  uint8_t flags;
};
// What a texture does beyond 0..1 along u or v: repeats, holds its edge
// texels, or repeats mirrored.
enum class TexWrap : uint8_t { repeat, clamp, mirror };
struct ModelMaterial {
  uint8_t colour[4];   // diffuse colour, alpha from the opacity
  float specular = 0;  // strength of the highlight, 0 for none
  int exponent = 0;    // its sharpness
  int texture = -1;    // index into Model::textures of the diffuse texture, or -1
  bool twoSided = false;
};
// A diffuse texture as the file names it: a path next to the model, or
// "*n", the n-th texture embedded in the file, whose compressed bytes (PNG,
// JPEG) are kept here; one entry per path and wrap.
struct ModelTexture {
  std::string path;
  std::vector<uint8_t> embedded;  // compressed bytes, or with rawWidth the texels
  int rawWidth = 0, rawHeight = 0;  // texels embedded as r, g, b, a rows, top first
  TexWrap wrap[2] = {TexWrap::repeat, TexWrap::repeat};  // along u and v
  int width = 0, height = 0;  // texels of the image read; 0 until read
};
// The file's own camera, in world space.
struct ModelCamera {
  Vec3 eye, target, up;
  float fovY;  // degrees; 0 when the file gives none
};
// A light from the file, in world space: parallel (dir towards the light) or point.
struct ModelLight {
  bool point;
  Vec3 pos, dir;
  float colour[3];
};
struct Model {
  std::vector<ModelTri> tris;
  std::vector<ModelMaterial> materials;
  std::vector<ModelTexture> textures;
  std::vector<ModelCamera> cameras;
  std::vector<ModelLight> lights;
  Vec3 boxMin, boxMax;  // of every triangle corner
  int unnamedTextures = 0;  // materials naming a diffuse texture without a file name
  std::string upAxis;   // how the file's up axis was found: "file", "format", "guessed" or "default"
  int guessedUp = 0;    // with "guessed": the axis taken as up (1..3, negative for the minus axes)
  std::string upReason;  // and why
  std::vector<std::string> filesOpened;  // what the import library opened, when LoadOptions asked
};

struct LoadOptions {
  float creaseAngle = 60.0f;  // degrees: made normals stay sharp across sharper edges
  // Which world axis is up: 0 from the file or its format, else 1..3 for
  // x, y, z and -1..-3 for the negative axes. The model is turned so that
  // its up axis becomes +y.
  int upAxis = 0;
  // When set, receives the name of every file the import library opens.
  std::vector<std::string>* filesOpened = nullptr;
  // Where neither the file nor its format says which way is up: guess from
  // the plane the model stands on, then from the usual axis of formats
  // whose files mostly come z up (DXF, SMD, STL); otherwise y stays up.
  bool guessUp = false;
  // The program named at the start of messages.
  const char* program = "modelimport";
  // Large files show how their import goes when standard error is a terminal.
  bool progress = false;
};

// One mesh as arrays of floats per vertex, for readers other than the
// import library: positions, and where the file has them normals, texture
// coordinates (u, v first) and colours (r, g, b, a in 0..1, 4 a vertex).
struct VertexArrays {
  const float* vertices = nullptr;
  size_t vertexStride = 3;
  size_t numVertices = 0;
  const float* normals = nullptr;
  size_t normalStride = 3;
  const float* uv = nullptr;
  size_t uvStride = 2;
  const float* colours = nullptr;
  int material = 0;
};

// The model of a file read by such a reader, taken through the same steps
// as a file the import library reads (up axis, corners, normals made, the
// box): each triangle three vertex numbers of corners, or with corners null
// vertices 3t, 3t + 1 and 3t + 2; the mesh's material is material. 0, or 1
// after a message.
int loadVertexArrays(const char* path, const LoadOptions& options, const VertexArrays& mesh, const uint32_t* corners,
                   size_t triangles, const ModelMaterial& material, Model* model);

// Loads any format the import library reads: triangulated, node transforms
// applied, normals made where the file has none, identical vertices
// joined, points and lines dropped. 0, or 1 after a message. The library
// runs in a child process (isolated_import.h), whose crash or runaway
// costs the caller nothing but the model.
int loadModel(const char* path, Model* model);
int loadModel(const char* path, const LoadOptions& options, Model* model);
// The same in this process: what that child runs.
int loadModelInProcess(const char* path, const LoadOptions& options, Model* model);

// A model from meshes already in the import library's form, as loadModel
// takes a file's: each mesh's triangles added (its material index into
// model->materials, which the caller fills), then finishModel: normals
// made, the box found. 0, or 1 after a message when no triangle is left.
void addModelMesh(const aiMesh* mesh, Model* model);
int finishModel(const char* name, const LoadOptions& options, Model* model);
