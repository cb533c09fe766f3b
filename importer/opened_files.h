#pragma once
#include <string>
#include <vector>

namespace Assimp {
class IOSystem;
}

// The import library's file system, recording every file it opens for
// reading (each name once, as the library names it): the model and what it
// draws in (materials, buffers). The importer that takes it owns it.
Assimp::IOSystem* newRecordingFileSystem(std::vector<std::string>* opened);
