/*
 * Reads a model through Assimp and flattens it into triangles, materials and a bounding box. The
 * importer bakes node transforms into the vertices, so the meshes are walked without the node
 * tree. Materials are copied in scene order, which keeps each mesh's material index valid as an
 * index into model->materials.
 */
#include "tools/modelimport/model_load.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <cmath>

#include "runtime/error.h"

namespace {

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The range tests come first because converting
// NaN or an out-of-range float to an integer is undefined.
uint8_t toByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

ModelMaterial materialOf(const aiMaterial* m) {
  // These defaults stand when the material is null or lacks the key: opaque grey, 204 204 204 255.
  aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f);
  if (m != nullptr) aiGetMaterialColor(m, AI_MATKEY_COLOR_DIFFUSE, &diffuse);
  float opacity = 1.0f;
  if (m != nullptr) aiGetMaterialFloat(m, AI_MATKEY_OPACITY, &opacity);
  return {{toByte(diffuse.r), toByte(diffuse.g), toByte(diffuse.b), toByte(opacity)}};
}

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void addMesh(const aiMesh* mesh, Model* model) {
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines that survived sorting
    ModelTri tri{};
    tri.material = static_cast<int>(mesh->mMaterialIndex);
    bool usable = true;
    for (int k = 0; k < 3; ++k) {
      const unsigned i = face.mIndices[k];
      // One bad corner drops the whole triangle; an infinite one would stretch the box without
      // limit.
      if (i >= mesh->mNumVertices || !finite(mesh->mVertices[i])) {
        usable = false;
        break;
      }
      const aiVector3D& p = mesh->mVertices[i];
      tri.p[k] = {p.x, p.y, p.z};
      // A corner without a usable normal keeps the zero vector from tri{}.
      if (mesh->mNormals != nullptr && finite(mesh->mNormals[i])) {
        const aiVector3D& n = mesh->mNormals[i];
        tri.n[k] = normalise({n.x, n.y, n.z});
      }
    }
    if (usable) model->tris.push_back(tri);
  }
}

void findBox(Model* model) {
  // Needs at least one triangle. Starting from a real corner, not 0, keeps the origin out of the
  // box of a distant model.
  Vec3 lo = model->tris[0].p[0], hi = lo;
  for (const ModelTri& t : model->tris)
    for (const Vec3& p : t.p) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  model->boxMin = lo;
  model->boxMax = hi;
}

}  // namespace

int loadModel(const char* path, Model* model) {
  Assimp::Importer importer;
  // Works with aiProcess_SortByPType, which splits meshes by primitive type and then discards
  // these kinds.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  // Made normals stay sharp across creases, so a box keeps its faces.
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 60.0f);
  const unsigned steps = aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices |
                         aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_ValidateDataStructure;
  // The importer owns the scene, so everything needed is copied out before this function returns.
  const aiScene* scene = importer.ReadFile(path, steps);
  if (scene == nullptr) {
    Error("loadModel: cannot load '%s': %s\n", path, importer.GetErrorString());
    return 1;
  }
  model->tris.clear();
  model->materials.clear();
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) model->materials.push_back(materialOf(scene->mMaterials[i]));
  // Guarantees that index 0 exists for the fallback below.
  if (model->materials.empty()) model->materials.push_back(materialOf(nullptr));
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) addMesh(scene->mMeshes[m], model);
  for (ModelTri& t : model->tris)
    if (t.material < 0 || t.material >= static_cast<int>(model->materials.size())) t.material = 0;
  // Must precede findBox, which reads the first triangle; by now the model's old contents are
  // gone.
  if (model->tris.empty()) {
    Error("loadModel: '%s' holds no triangles\n", path);
    return 1;
  }
  findBox(model);
  return 0;
}
