/*
 * Lists the files a render depends on and hashes their contents together with the option text.
 * modelFiles adds only names not yet listed, and renderIdentity reads them in the order given, so
 * another order gives another hash input. File names stay out of the hash: the same bytes under
 * other names give the same identity.
 */
#include "render/model_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "importer/import_checks.h"
#include "runtime/error.h"
#include "tools/common/band_split.h"

namespace {

bool isRegularFile(const std::string& path) {
  struct stat s;
  return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// Where the texture loader finds a texture file: its path as written (from
// the model's folder when relative), else its file name in that folder.
std::string textureFile(const std::string& written, const std::string& modelDir) {
  std::string path = written;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  if (path.empty()) return "";
  const size_t cut = path.find_last_of('/');
  const std::string candidates[] = {path[0] == '/' ? path : modelDir + "/" + path,
                                    modelDir + "/" + (cut == std::string::npos ? path : path.substr(cut + 1))};
  for (const std::string& c : candidates)
    if (isRegularFile(c)) return c;
  return "";
}

}  // namespace

std::vector<std::string> modelFiles(const std::string& modelName, const Model& model,
                                    const std::vector<std::string>& opened) {
  std::vector<std::string> files = opened;
  // Names are compared as text, so two spellings of one path count as two files.
  if (std::find(files.begin(), files.end(), modelName) == files.end()) files.insert(files.begin(), modelName);
  const std::string dir = dirOf(modelName);
  for (const ModelTexture& t : model.textures) {
    if (!t.embedded.empty() || (!t.path.empty() && t.path[0] == '*')) continue;
    const std::string file = textureFile(t.path, dir);
    if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return files;
}

int renderIdentity(const char* program, const std::vector<std::string>& files, const std::string& optionText,
                   uint64_t* identity) {
  uint64_t hash = hashBytes(kHashStart, optionText.data(), optionText.size());
  std::vector<char> buffer(1 << 16);
  for (const std::string& name : files) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
      Error("%s: cannot read '%s': %s\n", program, name.c_str(), std::strerror(errno));
      return 1;
    }
    uint64_t size = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
      hash = hashBytes(hash, buffer.data(), n);
      size += n;
    }
    // fread returns 0 at the end and on an error alike, so ferror decides between them, and it has
    // to be asked before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
      Error("%s: cannot read '%s'\n", program, name.c_str());
      return 1;
    }
    // The sizes part the files, so that bytes moved from one to the next count.
    hash = hashBytes(hash, &size, sizeof size);
  }
  *identity = hash;
  return 0;
}
