#pragma once
#include "runtime/dictionary.h"

// The tables a frame has loaded, by file name, so that every table file is
// read once however many attributes name it. The frame owns one; a table
// remembers the dictionary that lists it and leaves it when it is freed.
Dictionary* newTblDictionary();  // 20 and 20 entries a chunk, keys compared with strcmp
// Frees the dictionary; the tables it lists (still held elsewhere) forget it.
void freeTblDictionary(Dictionary* dict);
