#pragma once
#include "importer/model_load.h"

// A reader of our own for the large, simple mesh files where the import
// library's generic reading costs most of the time and memory: binary PLY
// (little- or big-endian) whose faces are all triangles and whose vertices
// carry only positions, normals and colours, and
// binary STL without colours. It gives the model the import library gives
// for the same file; any file it does not take whole goes to the library.
// Every count is checked against the file's size before anything is sized
// by it.
enum class SimpleRead {
  loaded,    // the model is read
  failed,    // a message was given: the file cannot be read (or holds nothing to draw)
  notSimple  // not a file of this kind: the import library's to read
};
SimpleRead readSimpleMesh(const char* path, const LoadOptions& options, Model* model);
