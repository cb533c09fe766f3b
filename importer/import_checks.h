#pragma once
#include <string>
#include <vector>

#include "importer/model_load.h"
#include "importer/scene_build.h"
#include "importer/texture_image.h"

// Whether any triangle's material (or its vertex colours) has some opacity.
bool anythingOpaque(const Model& model);

// Warnings about a model that would otherwise render wrongly without a
// word: every material fully transparent, or most of the triangles in view
// with normals turned away from the eye (inward normals). Each message
// starts with the program's name.
void warnAboutScene(const char* program, const char* modelName, const Model& model, const Scene& scene,
                    bool twoSided);

// Reads each texture of the model (images receives one per texture, empty
// for a texture that could not be read, after a warning) and records its
// size in the model, which places texture coordinates by it.
void loadTextureImages(const char* program, Model* model, const std::string& modelDir,
                       std::vector<TextureImage>* images);

// Makes each image read a mip-map table file in dir (widened where its
// texture is clamped or mirrored), named prefix + index + ".mip"; names
// receives, per texture, the name the descriptors are to carry (dir/
// prepended when withDir), or an empty string for a texture left out.
// 0, or 1 when a table file could not be written.
int writeTextureTables(const Model& model, const std::vector<TextureImage>& images, const std::string& dir,
                       const std::string& prefix, bool withDir, std::vector<std::string>* names);

// The directory part of a path, "." when it has none.
std::string dirOf(const std::string& path);
