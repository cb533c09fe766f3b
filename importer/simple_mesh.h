#pragma once
#include "importer/model_load.h"

// A reader of our own for the large, simple mesh files where the import
// library's generic reading costs most of the time and memory: PLY, binary
// (little- or big-endian) or ASCII, whose faces are all triangles and whose
// vertices carry only positions, normals and colours; STL, binary without
// colours or ASCII of one solid; OBJ of positions and triangles only. It
// gives the model the import library gives for the same file, to the bit
// (ASCII numbers through the library's own number parser); any file it
// does not take whole goes to the library. Every count is checked against
// the file's size before anything is sized by it.
enum class SimpleRead {
  loaded,    // the model is read
  failed,    // a message was given: the file cannot be read (or holds nothing to draw)
  notSimple  // not a file of this kind: the import library's to read
};
SimpleRead readSimpleMesh(const char* path, const LoadOptions& options, Model* model);
