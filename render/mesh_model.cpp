/*
 * Turns plain arrays into an aiMesh and passes it through addModelMesh and finishModel, and stores
 * RGBA pixels as PNG in memory or in a file. meshModel checks the corner counts and indices first,
 * because the later loops use them unchecked. A texture goes in as an embedded PNG that the
 * material refers to by its index.
 */
#include "render/mesh_model.h"

#include <assimp/mesh.h>
#include <png.h>

#include <memory>

namespace {

// Convex polygons as a fan from their first corner, as the importer splits
// a convex quad.
size_t triangleCount(const MeshArrays& mesh) {
  // Needs each count to be 3 or more, which meshModel checks first: the subtraction is unsigned,
  // so a count of 1 would wrap. Counts of 3, 4 and 5 give 1 + 2 + 3 = 6 triangles.
  size_t n = 0;
  for (uint32_t c : mesh.counts) n += c - 2;
  return n;
}

int embedPng(const MeshArrays& mesh, std::vector<uint8_t>* bytes, std::string* message) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(mesh.textureWidth);
  png.height = static_cast<png_uint_32>(mesh.textureHeight);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed, which the second call then takes as
  // the buffer's capacity.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, mesh.texture.data(), 0, nullptr) || size == 0) {
    *message = std::string("the texture cannot be stored: ") + png.message;
    png_image_free(&png);
    return 1;
  }
  bytes->resize(size);
  if (!png_image_write_to_memory(&png, bytes->data(), &size, 0, mesh.texture.data(), 0, nullptr)) {
    *message = std::string("the texture cannot be stored: ") + png.message;
    png_image_free(&png);
    return 1;
  }
  // The second call stores the written length in size, so the vector is cut to it.
  bytes->resize(size);
  return 0;
}

}  // namespace

int meshModel(const MeshArrays& mesh, Model* model, std::string* message) {
  const size_t vertices = mesh.vertices.size() / 3;
  size_t corners = 0;
  for (uint32_t c : mesh.counts) {
    if (c < 3) {
      *message = "a face has fewer than three corners";
      return 1;
    }
    corners += c;
  }
  if (corners != mesh.indices.size()) {
    *message = "the faces' corner counts do not add up to their indices";
    return 1;
  }
  for (uint32_t i : mesh.indices)
    if (i >= vertices) {
      *message = "a face names vertex " + std::to_string(i) + " of " + std::to_string(vertices);
      return 1;
    }
  if (vertices > 0xffffffffu || triangleCount(mesh) > 0xffffffffu) {
    *message = "the mesh is too large";
    return 1;
  }

  // The import library's own form of the mesh, read as it reads a file's.
  auto ai = std::make_unique<aiMesh>();
  ai->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  ai->mNumVertices = static_cast<unsigned>(vertices);
  // The aiMesh owns these new[] arrays and frees them in its destructor, on the early return below
  // too. An optional array that is given needs an entry for each vertex, as the loops index it by
  // vertex number.
  ai->mVertices = new aiVector3D[vertices];
  for (size_t v = 0; v < vertices; ++v)
    ai->mVertices[v] = aiVector3D(mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]);
  if (!mesh.normals.empty()) {
    ai->mNormals = new aiVector3D[vertices];
    for (size_t v = 0; v < vertices; ++v)
      ai->mNormals[v] = aiVector3D(mesh.normals[3 * v], mesh.normals[3 * v + 1], mesh.normals[3 * v + 2]);
  }
  if (!mesh.uvs.empty()) {
    ai->mTextureCoords[0] = new aiVector3D[vertices];
    ai->mNumUVComponents[0] = 2;
    for (size_t v = 0; v < vertices; ++v) ai->mTextureCoords[0][v] = aiVector3D(mesh.uvs[2 * v], mesh.uvs[2 * v + 1], 0);
  }
  if (!mesh.colours.empty()) {
    ai->mColors[0] = new aiColor4D[vertices];
    for (size_t v = 0; v < vertices; ++v) {
      const uint8_t* c = &mesh.colours[4 * v];
      ai->mColors[0][v] = aiColor4D(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
  }
  const size_t tris = triangleCount(mesh);
  ai->mNumFaces = static_cast<unsigned>(tris);
  ai->mFaces = new aiFace[tris];
  size_t at = 0, f = 0;
  for (uint32_t c : mesh.counts) {
    // A face of c corners gives c - 2 triangles that share its first corner: with at = 10 and c =
    // 5 they take index slots 10 11 12, 10 12 13 and 10 13 14.
    for (uint32_t k = 1; k + 1 < c; ++k, ++f) {
      aiFace& face = ai->mFaces[f];
      face.mNumIndices = 3;
      face.mIndices = new unsigned[3]{mesh.indices[at], mesh.indices[at + k], mesh.indices[at + k + 1]};
    }
    at += c;
  }

  *model = Model{};
  ModelMaterial material{};
  for (int c = 0; c < 4; ++c) material.colour[c] = mesh.colour[c];
  if (!mesh.texture.empty()) {
    // modelFiles skips names that begin with '*', so this texture is not looked for on disk.
    ModelTexture texture{"*0", {}};
    if (embedPng(mesh, &texture.embedded, message) != 0) return 1;
    model->textures.push_back(std::move(texture));
    material.texture = 0;
  }
  model->materials.push_back(material);
  model->upAxis = "default";
  addModelMesh(ai.get(), model);
  LoadOptions options;
  options.creaseAngle = mesh.creaseAngle;
  if (finishModel("mesh", options, model) != 0) return 1;  // it has said why
  return 0;
}

int writePng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba, std::string* message) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba, 0, nullptr)) {
    *message = "cannot write '" + path + "': " + png.message;
    png_image_free(&png);
    return 1;
  }
  return 0;
}
