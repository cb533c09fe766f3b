#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "importer/model_load.h"

// The files a render of the model reads: those the import library opened
// (the model, its materials and buffers), then each texture file the model
// names, found where the texture loader looks for it.
std::vector<std::string> modelFiles(const std::string& modelName, const Model& model,
                                    const std::vector<std::string>& opened);

// The identity of a render: a hash of the bytes of its files, in order, and
// of the options that shape its pixels. 0, or 1 after a message naming
// program when a file cannot be read.
int renderIdentity(const char* program, const std::vector<std::string>& files, const std::string& optionText,
                   uint64_t* identity);
