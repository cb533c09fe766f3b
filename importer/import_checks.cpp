#include "importer/import_checks.h"

#include <cstring>
#include <set>

#include "importer/texture_image.h"
#include "runtime/error.h"

bool anythingOpaque(const Model& model) {
  for (const ModelTri& t : model.tris) {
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
  if (!twoSided && scene.frontFacing > 0 && 2 * scene.backFacing > scene.frontFacing)
    Error("%s: WARNING normals face away from the eye at %d of %d sampled points of the visible surface "
          "(inward normals?): try two-sided lighting\n",
          program, scene.backFacing, scene.frontFacing);
}

std::string dirOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

void loadTextureImages(const char* program, Model* model, const std::string& modelDir,
                       std::vector<TextureImage>* images) {
  images->assign(model->textures.size(), TextureImage());
  if (model->unnamedTextures > 0)
    Error("%s: WARNING %d material(s) name a texture without a file name: left out\n", program,
          model->unnamedTextures);
  // Vertex colours are interpolated in place of a texture.
  std::vector<bool> coloured(model->textures.size(), false);
  for (const ModelTri& t : model->tris) {
    const int tex = model->materials[static_cast<size_t>(t.material)].texture;
    if (tex >= 0 && (t.flags & kTriHasColour) && (t.flags & kTriHasUV)) coloured[static_cast<size_t>(tex)] = true;
  }
  for (size_t i = 0; i < coloured.size(); ++i)
    if (coloured[i])
      Error("%s: WARNING texture '%s' left out where the model gives vertex colours, which are drawn instead\n",
            program, model->textures[i].path.c_str());
  std::set<std::string> warned;  // one warning per texture, whatever its wraps
  for (size_t i = 0; i < model->textures.size(); ++i) {
    ModelTexture& t = model->textures[i];
    // The decoders' messages become the reason of one warning line.
    std::string why;
    const MessageCapture before = captureThreadMessages(
        {[](void* arg, const char* text) { *static_cast<std::string*>(arg) += text; }, &why});
    const int failed = loadTexture(t, modelDir, &(*images)[i]);
    captureThreadMessages(before);
    if (failed != 0) {
      if (warned.insert(t.path).second) {
        std::string reason;
        for (size_t at = 0; at < why.size();) {
          size_t end = why.find('\n', at);
          if (end == std::string::npos) end = why.size();
          std::string line = why.substr(at, end - at);
          at = end + 1;
          if (line.rfind("loadTexture: ", 0) == 0) line.erase(0, 13);
          if (!line.empty()) reason += (reason.empty() ? "" : "; ") + line;
        }
        Error("%s: WARNING texture '%s' left out%s%s\n", program, t.path.c_str(), reason.empty() ? "" : ": ",
              reason.c_str());
      }
      (*images)[i] = TextureImage();
      continue;
    }
    t.width = (*images)[i].width;
    t.height = (*images)[i].height;
  }
}

// The image a table of the texture holds. A texture that repeats is the
// table; one that is clamped or mirrored along an axis is widened to twice
// its size each way, so that the table's own repeat carries the wrap at
// every level: a mirrored axis is followed by its mirror image, a clamped
// one by its last texel over the first half of the width and its first
// texel over the second (beyond which the coordinates are held), a
// repeating one by itself. Counted as the table stores them, rows bottom
// first: the texture's rows sit at the bottom of the widened image.
TextureImage tableImageOf(const TextureImage& image, const TexWrap wrap[2]) {
  if (wrap[0] == TexWrap::repeat && wrap[1] == TexWrap::repeat) return image;
  const int w = image.width, h = image.height;
  TextureImage out;
  out.width = 2 * w;
  out.height = 2 * h;
  out.rgba.resize(size_t(out.width) * out.height * 4);
  // Column x of the widened table (from the left) and row k (from the
  // bottom) to the texture's.
  auto source = [](int i, int size, TexWrap how) {
    if (i < size || how == TexWrap::repeat) return i % size;
    const int beyond = i - size;
    if (how == TexWrap::mirror) return size - 1 - beyond;
    return 2 * beyond < size ? size - 1 : 0;
  };
  for (int y = 0; y < out.height; ++y) {
    const int fromBottom = out.height - 1 - y;
    const int srcY = h - 1 - source(fromBottom, h, wrap[1]);
    for (int x = 0; x < out.width; ++x) {
      const int srcX = source(x, w, wrap[0]);
      std::memcpy(&out.rgba[(size_t(y) * out.width + size_t(x)) * 4], &image.rgba[(size_t(srcY) * w + size_t(srcX)) * 4],
                  4);
    }
  }
  return out;
}

int writeTextureTables(const Model& model, const std::vector<TextureImage>& images, const std::string& dir,
                       const std::string& prefix, bool withDir, std::vector<std::string>* names) {
  names->assign(images.size(), std::string());
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].rgba.empty()) continue;
    const std::string file = prefix + std::to_string(i) + ".mip";
    const std::string path = dir + "/" + file;
    if (writeTextureTable(path.c_str(), tableImageOf(images[i], model.textures[i].wrap)) != 0) return 1;
    (*names)[i] = withDir ? path : file;
  }
  return 0;
}
