/*
 * Warns about models that would draw as nothing or look wrongly lit, loads texture images and
 * writes them out as tables. The image list runs parallel to model.textures: a texture that fails
 * to load keeps an empty image, and the table writer skips it and leaves its name empty. Load the
 * images before building the scene, which maps texture coordinates only for textures with a width
 * and height.
 */
#include "tools/modelimport/import_checks.h"

#include "runtime/error.h"
#include "tools/modelimport/texture_image.h"

bool anythingOpaque(const Model& model) {
  for (const ModelTri& t : model.tris) {
    // Corner colours replace the material's alpha here, so one corner above 0 is enough.
    if (t.flags & kTriHasColour) {
      if (t.colour[0][3] > 0 || t.colour[1][3] > 0 || t.colour[2][3] > 0) return true;
    } else if (model.materials[static_cast<size_t>(t.material)].colour[3] > 0) {
      return true;
    }
  }
  return false;
}

void warnAboutScene(const char* program, const char* modelName, const Model& model, const Scene& scene,
                    bool twoSided) {
  if (!anythingOpaque(model))
    Error("%s: WARNING every material of '%s' is fully transparent: the picture will be empty\n", program, modelName);
  // buildScene counts all sampled points in frontFacing, the away ones included, so this asks for
  // more than half: 51 of 100 warns, 50 does not.
  if (!twoSided && scene.frontFacing > 0 && 2 * scene.backFacing > scene.frontFacing)
    Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
          "(inward normals?): try two-sided lighting\n",
          program, scene.backFacing, scene.frontFacing);
}

std::string dirOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  // For "/a.obj" the cut is 0 and substr would give an empty name instead of the root.
  return cut == 0 ? "/" : path.substr(0, cut);
}

void loadTextureImages(const char* program, Model* model, const std::string& modelDir,
                       std::vector<TextureImage>* images) {
  images->assign(model->textures.size(), TextureImage());
  for (size_t i = 0; i < model->textures.size(); ++i) {
    ModelTexture& t = model->textures[i];
    if (loadTexture(t, modelDir, &(*images)[i]) != 0) {
      Error("%s: WARNING texture '%s' left out\n", program, t.path.c_str());
      (*images)[i] = TextureImage();
      continue;
    }
    t.width = (*images)[i].width;
    t.height = (*images)[i].height;
  }
}

int writeTextureTables(const Model& model, const std::vector<TextureImage>& images, const std::string& dir,
                       const std::string& prefix, bool withDir, std::vector<std::string>* names) {
  names->assign(images.size(), std::string());
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].rgba.empty()) continue;
    const std::string file = prefix + std::to_string(i) + ".mip";
    const std::string path = dir + "/" + file;
    // The levels wrap as the first material with the texture asks.
    bool wrap[2] = {true, true};
    for (const ModelMaterial& m : model.materials)
      if (m.texture == static_cast<int>(i)) {
        wrap[0] = m.wrap[0] == TexWrap::repeat;
        wrap[1] = m.wrap[1] == TexWrap::repeat;
        break;
      }
    // Stops at the first failure; tables already written stay on disk.
    if (writeTextureTable(path.c_str(), images[i], wrap[0], wrap[1]) != 0) return 1;
    (*names)[i] = withDir ? path : file;
  }
  return 0;
}
