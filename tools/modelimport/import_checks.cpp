/*
 * Covers the steps between building a scene and writing it. The warnings only print and leave the
 * import running, while the texture step fills a name list indexed like model.textures and returns
 * failure only when a table cannot be written.
 */
#include "tools/modelimport/import_checks.h"

#include "runtime/error.h"
#include "tools/modelimport/texture_image.h"

void warnAboutScene(const char* program, const char* modelName, const Model& model, const Scene& scene,
                    bool twoSided) {
  bool anyVisible = false;
  for (const ModelMaterial& m : model.materials) anyVisible |= m.colour[3] > 0;
  if (!anyVisible)
    Error("%s: WARNING every material of '%s' is fully transparent: the picture will be empty\n", program, modelName);
  // Warns above half of the front count: of 10 sampled points, 6 facing away warn (12 > 10) but 5
  // do not.
  if (!twoSided && scene.frontFacing > 0 && 2 * scene.backFacing > scene.frontFacing)
    Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
          "(inward normals?): try two-sided lighting\n",
          program, scene.backFacing, scene.frontFacing);
}

std::string dirOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  // "/box.obj" gives "/" here, where substr would give an empty string.
  return cut == 0 ? "/" : path.substr(0, cut);
}

int writeTextureTables(const char* program, const Model& model, const std::string& modelDir, const std::string& dir,
                       const std::string& prefix, bool withDir, std::vector<std::string>* names) {
  // Sized up front so a skipped texture keeps its slot and later indices still match: if texture 0
  // fails, texture 1 still gets index 1.
  names->assign(model.textures.size(), std::string());
  for (size_t i = 0; i < model.textures.size(); ++i) {
    TextureImage image;
    if (loadTexture(model.textures[i], modelDir, &image) != 0) {
      Error("%s: WARNING texture '%s' left out\n", program, model.textures[i].path.c_str());
      continue;
    }
    const std::string file = prefix + std::to_string(i) + ".mip";
    const std::string path = dir + "/" + file;
    if (writeTextureTable(path.c_str(), image) != 0) return 1;
    (*names)[i] = withDir ? path : file;
  }
  return 0;
}
