/*
 * Wraps Assimp's default file system so that each successful open for reading leaves its name in a
 * list the caller owns, which must outlive the file system.
 */
#include "importer/opened_files.h"

#include <assimp/DefaultIOSystem.h>

#include <algorithm>

namespace {

class RecordingFileSystem : public Assimp::DefaultIOSystem {
 public:
  explicit RecordingFileSystem(std::vector<std::string>* opened) : opened_(opened) {}
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
    // Failed opens and write modes leave no entry, and the search keeps a reopened file to one.
    if (stream != nullptr && mode != nullptr && mode[0] == 'r' &&
        std::find(opened_->begin(), opened_->end(), file) == opened_->end())
      opened_->push_back(file);
    return stream;
  }

 private:
  std::vector<std::string>* opened_;
};

}  // namespace

Assimp::IOSystem* newRecordingFileSystem(std::vector<std::string>* opened) { return new RecordingFileSystem(opened); }
